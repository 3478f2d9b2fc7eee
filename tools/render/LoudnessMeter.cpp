#include "tools/render/LoudnessMeter.h"

#include <ebur128.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace render
{

namespace
{
    constexpr double kStepSeconds = 0.1;
    constexpr int kMomentarySteps = 4; // 400 ms
    constexpr int kShortTermSteps = 30; // 3 s

    /** One of libebur128's readings: none where it fails or reads silence (−inf). */
    template <typename Reading>
    std::optional<double> read (Reading reading, ebur128_state* state)
    {
        double value = 0.0;

        if (reading (state, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    void keepLarger (std::optional<double>& maximum, std::optional<double> value)
    {
        if (value && (! maximum || *value > *maximum))
            maximum = value;
    }
} // namespace

/** libebur128's state, which its header declares as an unnamed struct. */
struct LoudnessMeter::Library
{
    explicit Library (ebur128_state* s) : state (s) {}
    ~Library() { ebur128_destroy (&state); }

    ebur128_state* state;
};

long long stepBoundary (int step, double sampleRate) { return std::llround (step * kStepSeconds * sampleRate); }

LoudnessMeter::LoudnessMeter (int channels, double rate, bool curveWanted)
    : numChannels (channels), sampleRate (rate), keepCurve (curveWanted)
{
    // libebur128 takes whole hertz; a rate it cannot represent is not measured rather than
    // measured at a neighbouring rate.
    if (rate >= 1.0 && rate <= 4.0e6 && std::floor (rate) == rate)
        if (auto* state = ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (rate),
                                        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA))
            library = std::make_unique<Library> (state);

    nextStep = stepBoundary (1, sampleRate);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* const* channels, int numFrames)
{
    if (library == nullptr || numFrames <= 0)
        return;

    // Never across a step boundary: the figures are read exactly there.
    jassert (framesSeen + numFrames <= nextStep);

    interleaved.resize (static_cast<size_t> (numFrames * numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            interleaved[static_cast<size_t> (i * numChannels + ch)] = channels[ch][i];

    ebur128_add_frames_float (library->state, interleaved.data(), static_cast<size_t> (numFrames));
    framesSeen += numFrames;

    if (framesSeen == nextStep)
        step();
}

void LoudnessMeter::step()
{
    ++steps;
    nextStep = stepBoundary (steps + 1, sampleRate);

    if (steps >= kMomentarySteps)
    {
        keepLarger (maxMomentary, read (ebur128_loudness_momentary, library->state));
    }

    std::optional<double> shortTerm;

    if (steps >= kShortTermSteps)
    {
        shortTerm = read (ebur128_loudness_shortterm, library->state);
        keepLarger (maxShortTerm, shortTerm);
    }

    if (keepCurve)
        curve.push_back (shortTerm ? std::optional<float> (static_cast<float> (*shortTerm)) : std::nullopt);
}

Loudness LoudnessMeter::result() const
{
    Loudness l;

    if (library == nullptr)
        return l;

    l.integratedLufs = read (ebur128_loudness_global, library->state);
    l.maxMomentaryLufs = maxMomentary;
    l.maxShortTermLufs = maxShortTerm;

    // The range is a spread of short-term values: none without a whole short-term window of a
    // signal that has a loudness at all.
    if (l.integratedLufs && steps >= kShortTermSteps)
    {
        l.rangeLu = read (ebur128_loudness_range, library->state);
    }

    return l;
}

} // namespace render
