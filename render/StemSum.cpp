/*
 * Sums stems into one signal and measures it. Each stem is opened and given its own processor,
 * configured with the stem's settings or left neutral, and all are set to trim 0. Then, block by
 * block, each stem's frames are converted to float, processed and added into the sum. The sum then
 * passes through a neutral meter processor, the loudness meter and the reference peaks. The result
 * takes the first stem's file description with the longest stem's length, and any failure to open,
 * configure, rewind or read a stem ends the sum with that failure.
 */
#include "render/StemSum.h"

#include "processor/PluginProcessor.h"
#include "render/RenderInput.h"
#include "render/measure/ReferencePeaks.h"

#include <algorithm>

namespace render
{

Expected<MeasuredInput> measureSum (const std::vector<RenderOptions>& stems, bool withTheirSettings)
{
    const auto count = stems.size();
    std::vector<RenderResult> infos (count);
    std::vector<Input> inputs;
    std::vector<std::unique_ptr<DorviAudioProcessor>> processors;
    juce::int64 frames = 0;

    for (size_t i = 0; i < count; ++i)
    {
        auto opened = openInput (stems[i].input, infos[i]);

        if (auto* failure = std::get_if<Failure> (&opened))
            return *failure;

        inputs.push_back (std::move (std::get<Input> (opened)));
        processors.push_back (std::make_unique<DorviAudioProcessor>());

        // Written stems are summed as they are; inputs as the settings make them, at trim 0.
        if (auto failure = configureProcessor (*processors.back(), withTheirSettings ? stems[i] : RenderOptions {}, infos[i]))
            return *failure;

        setParameter (*processors.back()->trimParam, 0.0f);
        // The sum runs as long as its longest stem.
        frames = std::max (frames, infos[i].frames);
    }

    MeasuredInput sum;
    auto& result = sum.result;
    // Copies only the file-description part of the first stem's info (format, bits, rate,
    // channels); its length is replaced on the next line.
    static_cast<AudioFileInfo&> (result) = infos.front();
    result.frames = frames;
    const int numChannels = result.numChannels;
    const double rate = result.sampleRate;

    // The sum passes a neutral DORVI, bit for bit, for its BS.1770-4 reading.
    DorviAudioProcessor meter;
    configureProcessor (meter, {}, result);

    meter.setRateAndBufferSizeDetails (rate, kBlockSize);
    meter.prepareToPlay (rate, kBlockSize);

    for (size_t i = 0; i < count; ++i)
    {
        // Each source is put back to its first frame before the sum reads it, and its processor is
        // prepared at the sum's rate.
        if (auto failure = inputs[i].source->rewind())
            return *failure;
        processors[i]->setRateAndBufferSizeDetails (rate, kBlockSize);
        processors[i]->prepareToPlay (rate, kBlockSize);
    }

    LoudnessMeter loudness (numChannels, rate, LoudnessMeter::Figures::all);
    ReferencePeaks reference (numChannels, ReferencePeaks::Use::holdCeiling);
    // Scratch space for two channels of one block; each pointer array holds two channels.
    std::vector<int> fileSamples (static_cast<size_t> (2 * kBlockSize));
    int* fileChannels[2] { fileSamples.data(), fileSamples.data() + kBlockSize };
    std::vector<float> stemSamples (static_cast<size_t> (2 * kBlockSize)), sumSamples (static_cast<size_t> (2 * kBlockSize));
    float* stemChannels[2] { stemSamples.data(), stemSamples.data() + kBlockSize };
    float* sumChannels[2] { sumSamples.data(), sumSamples.data() + kBlockSize };
    juce::MidiBuffer midi;
    Peaks peaks;

    const auto readPeaks = [&] (const juce::AudioBuffer<float>& block, int n) {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            peaks.samplePeak = std::max (peaks.samplePeak, samplePeak (block.getReadPointer (ch), n));
            peaks.truePeak = std::max (peaks.truePeak, static_cast<double> (meter.editorPeak[ch].load()));
        }
    };

    int step = 1;

    // Blocks never cross a step boundary: stepEnd is the first boundary past position, and n stops
    // there. With a boundary 1000 frames in and blocks of 512, the blocks are 512 and 488 frames,
    // and then step moves on.
    for (juce::int64 position = 0; position < frames;)
    {
        auto stepEnd = stepBoundary (step, rate);
        while (stepEnd <= position)
            stepEnd = stepBoundary (++step, rate);

        const int n = static_cast<int> (std::min<juce::int64> ({ kBlockSize, frames - position, stepEnd - position }));
        juce::AudioBuffer<float> sumBlock (sumChannels, numChannels, n);
        sumBlock.clear();

        for (size_t i = 0; i < count; ++i)
        {
            // A stem that ends a little early adds nothing after its end, as in a mix.
            const int held = static_cast<int> (std::clamp<juce::int64> (infos[i].frames - position, 0, n));
            if (held == 0)
                continue;

            if (auto failure = inputs[i].source->read (fileChannels, held))
                return *failure;

            juce::AudioBuffer<float> stemBlock (stemChannels, numChannels, held);
            for (int ch = 0; ch < numChannels; ++ch)
                inputs[i].codec.toFloat (fileChannels[ch], stemBlock.getWritePointer (ch), held);

            // The stem is processed in place before it is added to the sum.
            processors[i]->processBlock (stemBlock, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                sumBlock.addFrom (ch, 0, stemBlock, ch, 0, held);
        }

        // The sample peak is taken from the sum itself, and the true peak from the meter's editor
        // peaks after each block.
        meter.processBlock (sumBlock, midi);
        readPeaks (sumBlock, n);
        loudness.add (sumBlock.getArrayOfReadPointers(), n);
        reference.add (sumBlock.getArrayOfReadPointers(), n);
        position += n;
        if (position == stepEnd)
            ++step;
    }

    // Silence runs through the meter after the end, so its true-peak reading also covers the sum's
    // last samples. The tail is read with a count of 0, so none of its samples count as sample
    // peaks.
    juce::AudioBuffer<float> tail (sumChannels, numChannels, kTailSamples);
    tail.clear();
    meter.processBlock (tail, midi);
    readPeaks (tail, 0);

    const auto referencePeaks = reference.finish();
    // Each reference reading is merged in through highest, with its first two fields given as
    // zero.
    for (const auto& r : referencePeaks)
        peaks = highest (peaks, { 0.0, 0.0, r.peak, r.topBand });

    loudness.finish();
    // When the meter reports that it is not measuring, the loudness is left empty.
    result.loudness = loudness.isMeasuring() ? loudness.result() : Loudness {};
    result.overall = peaks;
    // The settings reported are those of the first stem's processor.
    result.settings = settingsOf (*processors.front());
    sum.loudnessRecord = loudness.record();
    return sum;
}

} // namespace render
