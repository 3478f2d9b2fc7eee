#pragma once

#include "dsp/Gain.h"
#include "dsp/TruePeak.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class DorviEmbed;

/** The plug-in: five parameters, the gain stage on the first one or two channels, true-peak
    metering of the output, and the state chunk the host keeps in its projects.

    The meter values are the only data shared with the views outside the parameters. The audio
    thread only ever raises them; each view lowers its own per-channel peaks with an exchange
    against 0, and either view may reset the shared maximum.
*/
// JUCE 8 asks the processor for its VST3 extensions; JUCE 7's wrapper finds them only by casting
// the processor, so there the processor is the extension and forwards to the REAPER view.
#define DORVI_PROCESSOR_IS_VST3_EXTENSIONS (JUCE_MAJOR_VERSION < 8)

// clang-format off
class DorviAudioProcessor : public juce::AudioProcessor
#if DORVI_PROCESSOR_IS_VST3_EXTENSIONS
                          , public juce::VST3ClientExtensions
#endif
{
    // clang-format on
public:
    DorviAudioProcessor();
    ~DorviAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation for callers that must know whether the chunk was ours and applied
        (the render command refuses a state file that is not). */
    bool restoreState (const void* data, int sizeInBytes);

#if DORVI_PROCESSOR_IS_VST3_EXTENSIONS
    juce::VST3ClientExtensions* getVST3ClientExtensions();
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override;
#else
    juce::VST3ClientExtensions* getVST3ClientExtensions() override;
#endif

    juce::AudioProcessorValueTreeState apvts;

    juce::AudioParameterFloat* trimParam = nullptr;
    juce::AudioParameterBool* invLParam = nullptr;
    juce::AudioParameterBool* invRParam = nullptr;
    juce::AudioParameterBool* monoParam = nullptr;
    juce::AudioParameterFloat* balanceParam = nullptr;

    dorvi::Gain gain;
    // The first block after prepareToPlay starts at the parameters as the host left them: an LV2
    // host sets its ports before that run, and nothing was playing to fade from.
    bool startAtParameters = false;
    dorvi::TruePeak truePeak[2];

    std::atomic<float> editorPeak[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> embedPeak[2] { { 0.0f }, { 0.0f } };
    std::unique_ptr<DorviEmbed> embed;
    std::atomic<float> peakMax { 0.0f };

    /** The processor the last createPluginFilter call on this thread made, handed over once (null
        after). A format wrapper that creates the processor inside its own code (JUCE's LV2 client)
        finds it this way. */
    static DorviAudioProcessor* takeCreatedOnThisThread() noexcept;

    /** Tests only: runs on the audio thread between a channel's measurement and its raises, where
        a reader on another thread may act at any time; empty otherwise. */
    std::function<void (int channel)> betweenMeasureAndRaise;

private:
    void pushParametersToGain() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorviAudioProcessor)
};
