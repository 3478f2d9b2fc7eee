#include "render/RenderPass.h"

#include "processor/PluginProcessor.h"

namespace render
{

namespace
{
    // Files shorter than this finish before a progress bar would tell anything.
    constexpr double kProgressSeconds = 5.0;

    /** One pass of the whole file through the processor: its buffers, sized once, and its meters. */
    class Pass
    {
    public:
        Pass (DorviAudioProcessor& p, const Input& input, Output* output, const RenderResult& info,
              LoudnessMeter::Figures figures, ReferencePeaks::Use referenceUse)
            : processor (p), in (input), out (output), numChannels (info.numChannels), rate (info.sampleRate),
              keepCurves (figures == LoudnessMeter::Figures::allWithCurve), loudness (numChannels, rate, figures),
              reference (numChannels, referenceUse), writtenSamples (bufferSize()), fileSamples (bufferSize()),
              floatSamples (bufferSize()), buffer (channelsOf (floatSamples, floatChannels), numChannels, kBlockSize)
        {
            channelsOf (writtenSamples, writtenChannels);
            channelsOf (fileSamples, channelSamples);
        }

        /** The processor as a fresh instance with its parameters already in place, so the file
            starts without a fade. */
        Outcome start()
        {
            for (auto* meter : { &processor.editorPeak[0], &processor.editorPeak[1], &processor.embedPeak[0],
                                 &processor.embedPeak[1], &processor.peakMax })
                meter->store (0.0f);

            if (auto failure = in.source->rewind())
                return failure;

            processor.setRateAndBufferSizeDetails (rate, kBlockSize);
            processor.prepareToPlay (rate, kBlockSize);
            return std::nullopt;
        }

        /** The next n frames: read, processed, measured and written if there is an output. */
        Outcome block (int n)
        {
            if (auto failure = in.source->read (channelSamples, n))
                return failure;

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
                in.codec.toFloat (channelSamples[ch], block.getWritePointer (ch), n);

            processor.processBlock (block, midi);
            measurePeaks (block, n);
            loudness.add (block.getArrayOfReadPointers(), n);

            if (out == nullptr)
            {
                reference.add (block.getArrayOfReadPointers(), n);
                return std::nullopt;
            }

            return write (block, n);
        }

        /** The true-peak curve takes the REAPER strip's meter value at each 100 ms step: the
            other two stay untouched for the figures. */
        void endCurveStep()
        {
            if (keepCurves)
                m.curves.truePeak.push_back (
                    std::max (processor.embedPeak[0].exchange (0.0f), processor.embedPeak[1].exchange (0.0f)));
        }

        /** Samples of silence after the end, so the last samples' interpolated values are judged too. */
        void runTail()
        {
            juce::AudioBuffer<float> tail (buffer.getArrayOfWritePointers(), numChannels, kTailSamples);
            tail.clear();
            processor.processBlock (tail, midi);
            measurePeaks (tail, 0);
        }

        Measurement finish()
        {
            processor.releaseResources();
            collectPeaks();

            loudness.finish();
            m.loudness = loudness.result();
            m.loudnessRecord = loudness.record();

            if (keepCurves)
                m.curves.shortTermLufs = loudness.shortTermCurve();

            if (! loudness.isMeasuring())
                m.loudness = {};

            return std::move (m);
        }

    private:
        size_t bufferSize() const { return static_cast<size_t> (numChannels * kBlockSize); }

        template <typename T>
        T* const* channelsOf (std::vector<T>& samples, T* (&channels)[2]) const
        {
            channels[0] = samples.data();
            channels[1] = samples.data() + (numChannels - 1) * kBlockSize;
            return channels;
        }

        void measurePeaks (const juce::AudioBuffer<float>& block, int n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& peaks = m.channels[ch];
                blockPeak[ch] = samplePeak (block.getReadPointer (ch), n);
                peaks.samplePeak = std::max (peaks.samplePeak, blockPeak[ch]);
                // Read, never taken: a value left in place lets the meter skip what cannot raise it.
                peaks.truePeak = std::max (peaks.truePeak, static_cast<double> (processor.editorPeak[ch].load()));
            }
        }

        Outcome write (const juce::AudioBuffer<float>& block, int n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                m.clippedSamples += in.codec.fromFloat (block.getReadPointer (ch), channelSamples[ch], n, blockPeak[ch]);

            // The second opinion judges the file as written: integers as they will be read back.
            if (in.codec.floatingPoint)
                reference.add (block.getArrayOfReadPointers(), n);
            else
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    in.codec.toFloat (channelSamples[ch], writtenChannels[ch], n);

                reference.add (writtenChannels, n);
            }

            return out->sink->write (channelSamples, n);
        }

        void collectPeaks()
        {
            const auto referencePeaks = reference.finish();

            for (int ch = 0; ch < numChannels; ++ch)
            {
                m.channels[ch].referencePeak = referencePeaks[static_cast<size_t> (ch)].peak;
                m.channels[ch].topBand = referencePeaks[static_cast<size_t> (ch)].topBand;
                m.overall = highest (m.overall, m.channels[ch]);
            }
        }

        DorviAudioProcessor& processor;
        const Input& in;
        Output* out;
        const int numChannels;
        const double rate;
        const bool keepCurves;
        Measurement m;
        LoudnessMeter loudness;
        ReferencePeaks reference;

        // Plain vectors under the buffers: GCC 12 sees a use after free in JUCE 8's inlined
        // HeapBlock here that is not there.
        std::vector<float> writtenSamples;
        std::vector<int> fileSamples;
        std::vector<float> floatSamples;
        float* writtenChannels[2] {};
        int* channelSamples[2] {};
        float* floatChannels[2] {};
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double blockPeak[2] {};
    };
} // namespace

Expected<Measurement> runBlocks (DorviAudioProcessor& processor, const Input& in, Output* out, const RenderResult& info,
                                 LoudnessMeter::Figures figures, ReferencePeaks::Use referenceUse,
                                 const std::function<void (double)>& progress)
{
    const double rate = info.sampleRate;
    Pass pass (processor, in, out, info, figures, referenceUse);

    if (auto failure = pass.start())
        return *failure;

    int step = 1;
    double lastProgress = -1.0;
    const bool showProgress = progress && static_cast<double> (info.frames) > kProgressSeconds * rate;

    for (juce::int64 position = 0; position < info.frames;)
    {
        auto stepEnd = stepBoundary (step, rate);

        for (; stepEnd <= position; stepEnd = stepBoundary (++step, rate))
            pass.endCurveStep();

        const int n = static_cast<int> (std::min<juce::int64> ({ kBlockSize, info.frames - position, stepEnd - position }));

        if (auto failure = pass.block (n))
            return *failure;

        position += n;

        if (position == stepEnd)
            pass.endCurveStep(), ++step;

        const double done = static_cast<double> (position) / static_cast<double> (info.frames);
        if (showProgress && done - lastProgress >= 0.005)
        {
            progress (done);
            lastProgress = done;
        }
    }

    pass.runTail();

    // The last, partial step (with the tail's interpolated values) when the file ends inside one.
    if (info.frames > stepBoundary (step - 1, rate))
        pass.endCurveStep();

    return pass.finish();
}

} // namespace render
