/*
 * Splits one VST3 process call into consecutive stretches that begin at each automation point's
 * sample offset, and calls the inner processor once per stretch. collectStarts gives the sorted
 * starts, pointsIn turns each stretch's points into single points at offset 0, and MovedBuses
 * shifts the channel pointers to each stretch's first sample. All working storage is fixed-size
 * and on the stack.
 */
#include "embed/Vst3PointOffsets.h"

#include <algorithm>
#include <array>

namespace dorvi::vst3
{
using namespace Steinberg;

namespace
{
    // Capacities of the fixed arrays below; nothing here grows at run time.
    constexpr int kMaxStretches = 256;
    constexpr int kMaxParameters = 64;
    constexpr int kMaxBuses = 4;
    constexpr int kMaxChannels = 8;

/** FUnknown for objects that live on the stack of one process call. */
#define DORVI_STACK_FUNKNOWN                                            \
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override \
    {                                                                   \
        *obj = nullptr;                                                 \
        return kNoInterface;                                            \
    }                                                                   \
    uint32 PLUGIN_API addRef() override { return 1; }                   \
    uint32 PLUGIN_API release() override { return 1; }

    /** One parameter's value for a stretch, at its first sample. */
    struct StretchPoint final : Vst::IParamValueQueue
    {
        Vst::ParamID id = 0;
        Vst::ParamValue value = 0;

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        // Each queue holds exactly one point, at offset 0, so the change applies from the
        // stretch's first sample.
        int32 PLUGIN_API getPointCount() override { return 1; }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            offset = 0;
            v = value;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        DORVI_STACK_FUNKNOWN
    };

    struct StretchChanges final : Vst::IParameterChanges
    {
        // Only the first count entries are valid; the array is reused for every stretch.
        std::array<StretchPoint, kMaxParameters> points;
        int32 count = 0;

        int32 PLUGIN_API getParameterCount() override { return count; }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < count ? &points[static_cast<size_t> (index)] : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

        DORVI_STACK_FUNKNOWN
    };

#undef DORVI_STACK_FUNKNOWN

    // Keeps offsets inside the block: in a 512-sample block, 600 becomes 511 and −5 becomes 0.
    // Callers reach this only with numSamples above 1.
    int32 clampOffset (int32 offset, int32 numSamples) { return std::clamp (offset, 0, numSamples - 1); }

    /** The sorted starts of the stretches: 0 and each point's offset inside the block. */
    int collectStarts (Vst::IParameterChanges& changes, int32 numSamples, std::array<int32, kMaxStretches>& starts)
    {
        // Offset 0 is always a start, so the first stretch begins at the block's first sample.
        int count = 1;
        starts[0] = 0;

        for (int32 q = 0; q < changes.getParameterCount(); ++q)
        {
            auto* queue = changes.getParameterData (q);
            for (int32 p = 0; queue != nullptr && p < queue->getPointCount(); ++p)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0;
                if (queue->getPoint (p, offset, value) != kResultOk)
                    continue;

                offset = clampOffset (offset, numSamples);
                auto* end = starts.begin() + count;
                // Inserts into the sorted prefix, dropping duplicates and adding nothing once the
                // array is full. Points at 100, 0, 300 and 100 give the starts 0, 100 and 300.
                auto* at = std::lower_bound (starts.begin(), end, offset);
                if ((at != end && *at == offset) || count == kMaxStretches)
                    continue;

                // Shifts the tail one slot right to open the insertion place; because count is
                // below kMaxStretches here, end + 1 stays inside the array.
                std::move_backward (at, end, end + 1);
                *at = offset;
                ++count;
            }
        }

        return count;
    }

    /** Each parameter's last point in [start, end), given at the stretch's first sample. */
    void pointsIn (Vst::IParameterChanges& changes, int32 start, int32 end, int32 numSamples, StretchChanges& out)
    {
        // Rebuilt from scratch for each stretch, so no value from an earlier stretch carries over.
        out.count = 0;

        for (int32 q = 0; q < changes.getParameterCount() && out.count < kMaxParameters; ++q)
        {
            auto* queue = changes.getParameterData (q);
            if (queue == nullptr)
                continue;

            bool found = false;
            Vst::ParamValue last = 0;
            for (int32 p = 0; p < queue->getPointCount(); ++p)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0;
                if (queue->getPoint (p, offset, value) != kResultOk)
                    continue;

                offset = clampOffset (offset, numSamples);
                // Offsets are clamped the same way as the starts, so a point moved to an edge
                // lands in the stretch that begins there. For a queue with points at 120 and 250
                // and a stretch [100, 300), 250's value wins because it comes later in the queue.
                if (offset >= start && offset < end)
                {
                    found = true;
                    last = value;
                }
            }

            if (found)
            {
                auto& point = out.points[static_cast<size_t> (out.count++)];
                point.id = queue->getParameterId();
                point.value = last;
            }
        }
    }

    /** The buses' channel pointers moved `start` samples on. */
    struct MovedBuses
    {
        // buses holds copies of the host's bus structs; channels holds the shifted pointers the
        // copies are pointed at.
        std::array<Vst::AudioBusBuffers, kMaxBuses> buses {};
        std::array<std::array<void*, kMaxChannels>, kMaxBuses> channels {};

        // Checks that the host's buses fit the fixed arrays; a negative count, a null array with a
        // nonzero count, or too many channels all fail.
        bool fits (const Vst::AudioBusBuffers* from, int32 count) const
        {
            if (count < 0 || count > kMaxBuses || (count > 0 && from == nullptr))
                return false;
            for (int32 b = 0; b < count; ++b)
                if (from[b].numChannels < 0 || from[b].numChannels > kMaxChannels)
                    return false;
            return true;
        }

        Vst::AudioBusBuffers* move (const Vst::AudioBusBuffers* from, int32 count, int32 start, bool is64)
        {
            if (count == 0)
                return nullptr;

            for (size_t b = 0; b < static_cast<size_t> (count); ++b)
            {
                // Copying the bus keeps its channel count and silence flags; only the channel
                // pointer array is replaced, and null channel pointers stay null.
                buses[b] = from[b];
                for (size_t c = 0; c < static_cast<size_t> (from[b].numChannels); ++c)
                {
                    if (is64)
                        channels[b][c] = from[b].channelBuffers64[c] != nullptr ? from[b].channelBuffers64[c] + start : nullptr;
                    else
                        channels[b][c] = from[b].channelBuffers32[c] != nullptr ? from[b].channelBuffers32[c] + start : nullptr;
                }

                if (is64)
                    buses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**> (channels[b].data());
                else
                    buses[b].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (channels[b].data());
            }

            return buses.data();
        }
    };
} // namespace

tresult processAtPointOffsets (Vst::IAudioProcessor& inner, Vst::ProcessData& data) noexcept
{
    // Without parameter changes, or with a single sample, there is no offset to split at.
    if (data.inputParameterChanges == nullptr || data.numSamples <= 1)
        return inner.process (data);

    auto& changes = *data.inputParameterChanges;
    std::array<int32, kMaxStretches> starts {};
    const int stretches = collectStarts (changes, data.numSamples, starts);

    MovedBuses inputs, outputs;
    // A single start means every point lies at offset 0, or there are none, so the whole block
    // goes through in one call; so does a block whose buses exceed the fixed arrays.
    if (stretches == 1 || ! inputs.fits (data.inputs, data.numInputs) || ! outputs.fits (data.outputs, data.numOutputs))
        return inner.process (data);

    // The sample size decides whether the 32-bit or the 64-bit channel pointers are shifted.
    const bool is64 = data.symbolicSampleSize == Vst::kSample64;
    tresult result = kResultOk;
    std::array<uint64, kMaxBuses> silent {};
    // Starts with all bits set, so the first AND keeps exactly the first stretch's flags.
    silent.fill (~uint64 { 0 });
    StretchChanges stretchChanges;
    Vst::ProcessContext context {};

    for (int i = 0; i < stretches; ++i)
    {
        const int32 start = starts[static_cast<size_t> (i)];
        // The last stretch runs to the block's end: starts 0, 100 and 300 in 512 samples give
        // lengths of 100, 200 and 212.
        const int32 end = i + 1 < stretches ? starts[static_cast<size_t> (i + 1)] : data.numSamples;
        pointsIn (changes, start, end, data.numSamples, stretchChanges);

        Vst::ProcessData stretch = data;
        stretch.numSamples = end - start;
        stretch.inputs = inputs.move (data.inputs, data.numInputs, start, is64);
        stretch.outputs = outputs.move (data.outputs, data.numOutputs, start, is64);
        stretch.inputParameterChanges = &stretchChanges;
        // Events go with the first stretch only, so none is delivered twice.
        stretch.inputEvents = i == 0 ? data.inputEvents : nullptr;

        if (data.processContext != nullptr)
        {
            context = *data.processContext;
            // Each stretch reports the host time of its own first sample.
            context.projectTimeSamples += start;
            context.continousTimeSamples += start;
            stretch.processContext = &context;
        }

        const auto r = inner.process (stretch);
        // Later stretches still run after a failure; the first result that is not OK is the one
        // returned.
        if (r != kResultOk && result == kResultOk)
            result = r;

        // An output is silent only where every stretch of it was.
        for (size_t b = 0; b < static_cast<size_t> (data.numOutputs); ++b)
            silent[b] &= stretch.outputs[b].silenceFlags;
    }

    // Writes the combined flags back to the host's buses, which the stretches' bus copies did not
    // touch.
    for (size_t b = 0; b < static_cast<size_t> (data.numOutputs); ++b)
        data.outputs[b].silenceFlags = silent[b];

    return result;
}

} // namespace dorvi::vst3
