#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/** Shared by the fuzz targets: JUCE started once, a HOME that is not the user's, and the check
    that every parameter is still in its range. */
namespace fuzz
{

inline void startJuce()
{
    // Never shut down: the fuzzer leaves through exit(), past the order of static destructors.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    static const auto home = [] {
        auto dir = juce::File::createTempFile ("dorvi-fuzz-home");
        dir.createDirectory();
        ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    juce::ignoreUnused (home);
}

inline void checkParameters (const DorviAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float value = param->getValue();
        if (! (std::isfinite (value) && value >= 0.0f && value <= 1.0f))
        {
            std::fprintf (stderr, "parameter %s out of range: %g\n", param->getName (100).toRawUTF8(),
                          static_cast<double> (value));
            std::abort();
        }
    }

    const auto trim = p.trimParam->get();
    const auto balance = p.balanceParam->get();
    if (! (trim >= -24.0f && trim <= 24.0f && balance >= -100.0f && balance <= 100.0f))
        std::abort();
}

/** One processor for the whole run, never destroyed, for the same reason. */
inline DorviAudioProcessor& processor()
{
    static auto* p = new DorviAudioProcessor();
    return *p;
}

} // namespace fuzz
