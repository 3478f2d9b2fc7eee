/*
 * Opens an input audio file and prepares the processor for a render. openInput checks that the
 * file can be read and opens it through openAudioSource. It copies the file's description into the
 * caller's RenderResult and refuses channel counts, sample rates and integer bit depths the render
 * does not handle. configureProcessor then sets a mono bus layout for a mono file, loads a state
 * file if one is given and lays the command-line settings over it; it reads result.numChannels, so
 * openInput must fill the result first.
 */
#include "render/RenderInput.h"

#include "processor/PluginProcessor.h"
#include "render/StateFile.h"

#include <cmath>

namespace render
{

// Checked in this order so a folder is reported as a folder rather than as missing; an empty
// optional means the file passed all three checks.
Outcome checkReadable (const juce::File& file)
{
    if (file.isDirectory())
        return fileFailure (quoted (file) + " is a folder, not a file");

    if (! file.existsAsFile())
        return fileFailure ("cannot read " + quoted (file) + ": no such file");

    if (! file.hasReadAccess())
        return fileFailure ("cannot read " + quoted (file) + ": permission denied");

    return std::nullopt;
}

// The host-facing setter takes a normalised value, so the plain value is first mapped through the
// parameter's own range.
void setParameter (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

Expected<Input> openInput (const juce::File& file, RenderResult& result)
{
    if (auto failure = checkReadable (file))
        return *failure;

    auto opened = openAudioSource (file);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    Input in { std::move (std::get<std::unique_ptr<AudioSource>> (opened)), {} };
    // Assigns only the AudioFileInfo part of the result, leaving its other fields as they were.
    static_cast<AudioFileInfo&> (result) = in.source->info();

    if (result.numChannels < 1 || result.numChannels > 2)
        return fileFailure (quoted (file) + " has " + juce::String (result.numChannels)
                            + " channels; only mono and stereo files are supported");

    // Written as a negated comparison so that a NaN rate, which fails every comparison, is refused
    // too.
    if (! (result.sampleRate > 0.0) || ! std::isfinite (result.sampleRate))
        return fileFailure (quoted (file) + " gives no valid sample rate");

    in.codec = { result.floatingPoint, result.bitsPerSample };

    // Floating-point files skip this check; integer depths must lie from 8 to 32 bits.
    if (! in.codec.floatingPoint && (in.codec.bits < 8 || in.codec.bits > 32))
        return fileFailure (quoted (file) + " has " + juce::String (in.codec.bits) + "-bit samples, which are not supported");

    return in;
}

/** The state, then the settings given on the command line over it. */
Outcome configureProcessor (DorviAudioProcessor& processor, const RenderOptions& options, const RenderResult& result)
{
    // Only a mono file changes the layout, and it does so before any state is loaded.
    if (result.numChannels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    if (options.stateIn)
    {
        if (auto failure = checkReadable (*options.stateIn))
            return failure;

        if (auto failure = loadStateFile (processor, *options.stateIn))
            return failure;
    }

    // Each setting is applied only when it was given, so otherwise the loaded state's value, or
    // the default, survives; the booleans become 1 or 0.
    if (options.trimDb)
        setParameter (*processor.trimParam, *options.trimDb);
    if (options.invertLeft)
        setParameter (*processor.invLParam, *options.invertLeft ? 1.0f : 0.0f);
    if (options.invertRight)
        setParameter (*processor.invRParam, *options.invertRight ? 1.0f : 0.0f);
    if (options.mono)
        setParameter (*processor.monoParam, *options.mono ? 1.0f : 0.0f);
    if (options.balance)
        setParameter (*processor.balanceParam, *options.balance);

    return std::nullopt;
}

Settings settingsOf (const DorviAudioProcessor& p)
{
    return { p.trimParam->get(), p.invLParam->get(), p.invRParam->get(), p.monoParam->get(), p.balanceParam->get() };
}

} // namespace render
