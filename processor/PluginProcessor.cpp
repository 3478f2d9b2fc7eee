#include "processor/PluginProcessor.h"

#include "editor/DorviEditor.h"
#include "embed/DorviEmbed.h"
#include "processor/GlobalSettings.h"
#include "processor/NumberText.h"
#include "processor/PrunedPeak.h"
#include "processor/TrimRange.h"
#include "processor/XmlTextCheck.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "trim", 1 }, "Trim", juce::NormalisableRange<float> (-kTrimLimitDb, kTrimLimitDb, 0.01f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));

    // The language is asked just before each switch is named; later toggles do not rename.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "invL", 1 },
                                                            isUiEnglish() ? "Polarity L" : "Polaridad L", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "invR", 1 },
                                                            isUiEnglish() ? "Polarity R" : "Polaridad R", false));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mono", 1 }, "Mono", false));

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "balance", 1 }, "Balance",
                                                             juce::NormalisableRange<float> (-100.0f, 100.0f, 1.0f, 1.0f), 0.0f));

    return layout;
}

} // namespace

DorviAudioProcessor::DorviAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "DORVI", createParameterLayout())
{
    trimParam = dynamic_cast<juce::AudioParameterFloat*> (apvts.getParameter ("trim"));
    invLParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("invL"));
    invRParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("invR"));
    monoParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("mono"));
    balanceParam = dynamic_cast<juce::AudioParameterFloat*> (apvts.getParameter ("balance"));

    embed = std::make_unique<DorviEmbed> (*this);
}

DorviAudioProcessor::~DorviAudioProcessor()
{
    // The REAPER view reads the parameters and meters: it goes first.
    embed.reset();
}

const juce::String DorviAudioProcessor::getName() const { return "DORVI"; }

void DorviAudioProcessor::pushParametersToGain() noexcept
{
    gain.setTrimDb (trimParam->get());
    gain.setInvert (invLParam->get(), invRParam->get());
    gain.setMono (monoParam->get());
    gain.setBalance (balanceParam->get());
}

void DorviAudioProcessor::prepareToPlay (double sampleRate, int)
{
    pushParametersToGain();
    gain.prepare (sampleRate, getTotalNumInputChannels());
    startAtParameters = true;

    for (auto& detector : truePeak)
        detector.reset();
}

void DorviAudioProcessor::releaseResources() {}

void DorviAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    const int numSamples = buffer.getNumSamples();

    pushParametersToGain();

    if (std::exchange (startAtParameters, false))
        gain.prepare (gain.getSampleRate(), gain.getNumChannels());

    gain.process (buffer.getWritePointer (0), numChannels >= 2 ? buffer.getWritePointer (1) : nullptr, numSamples);

    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        // Most blocks cannot raise any value a view holds: only a peak above the lowest of them
        // needs the full measurement.
        const float* samples = buffer.getReadPointer (ch);
        const float floor = std::min ({ editorPeak[ch].load(), embedPeak[ch].load(), peakMax.load() });
        dorvi::TruePeak before = truePeak[ch];
        const float measured = truePeak[ch].processAbove (samples, numSamples, floor);

        // Called at most once, so the copy taken before the block can be consumed.
        PrunedPeak peak (floor, measured,
                         [&before, samples, numSamples]() noexcept { return before.process (samples, numSamples); });

        if (betweenMeasureAndRaise)
            betweenMeasureAndRaise (ch);

        peak.raise (editorPeak[ch]);
        peak.raise (embedPeak[ch]);
        peak.raise (peakMax);
    }
}

bool DorviAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

double DorviAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool DorviAudioProcessor::acceptsMidi() const { return false; }
bool DorviAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* DorviAudioProcessor::createEditor() { return new DorviEditor (*this); }

bool DorviAudioProcessor::hasEditor() const { return true; }

int DorviAudioProcessor::getNumPrograms() { return 1; }
int DorviAudioProcessor::getCurrentProgram() { return 0; }
void DorviAudioProcessor::setCurrentProgram (int) {}
const juce::String DorviAudioProcessor::getProgramName (int) { return {}; }
void DorviAudioProcessor::changeProgramName (int, const juce::String&) {}

void DorviAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// The chunk's text is checked before JUCE's XML reader sees it (see isSafeXmlText).
bool hasReadableText (const void* data, int sizeInBytes)
{
    if (sizeInBytes < 9)
        return true; // too short: getXmlFromBinary refuses it without reading the text

    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    return length <= 0 || isSafeXmlText (bytes + 8, juce::jmin (sizeInBytes - 8, length));
}
} // namespace

void DorviAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our chunk is ignored without a word; the parameters stay as they are.
    restoreState (data, sizeInBytes);
}

bool DorviAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // JUCE's reader would dereference a null chunk whatever size it is said to have.
    if (data == nullptr || ! hasReadableText (data, sizeInBytes))
        return false;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    // The root is matched without regard to case; compared here rather than with hasTagName,
    // which asserts on a match that differs in case, so a debug host would log it.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return false;

    // Checked on the value tree, which holds what the parameters will read: the tree takes a
    // value from any child whose id names a parameter, whatever its tag, and a repeated
    // attribute stays in it behind the first. A value that reads as NaN or infinite would
    // reach the audio as such: it counts as absent, so the parameter takes its default.
    auto tree = juce::ValueTree::fromXml (*xml);

    for (auto child : tree)
    {
        if (! child.hasProperty ("value") || apvts.getParameter (child.getProperty ("id").toString()) == nullptr)
            continue;

        const auto text = withBoundedExponent (child.getProperty ("value").toString());

        while (child.hasProperty ("value"))
            child.removeProperty ("value", nullptr);

        if (std::isfinite (text.getDoubleValue()))
            child.setProperty ("value", text, nullptr);
    }

    apvts.replaceState (tree);
    return true;
}

juce::VST3ClientExtensions* DorviAudioProcessor::getVST3ClientExtensions() { return embed->extensions(); }

#if DORVI_PROCESSOR_IS_VST3_EXTENSIONS
int32_t DorviAudioProcessor::queryIEditController (const Steinberg::TUID interfaceId, void** obj)
{
    return getVST3ClientExtensions()->queryIEditController (interfaceId, obj);
}
#endif

namespace
{
thread_local DorviAudioProcessor* createdOnThisThread = nullptr;
} // namespace

DorviAudioProcessor* DorviAudioProcessor::takeCreatedOnThisThread() noexcept
{
    return std::exchange (createdOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new DorviAudioProcessor();
    createdOnThisThread = processor;
    return processor;
}
