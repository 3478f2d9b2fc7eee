/*
 * Tests the meter values the processor raises after each block. editorPeak and embedPeak each hold
 * one true peak per channel, each taken or reset by its own reader, and peakMax holds the largest
 * peak of the first two channels. A block only ever raises a value, so a reader lowers one by
 * putting 0 in it, and the next block sets whatever it measures. The last two tests check two
 * things. PrunedPeak must leave every value as a full measurement and a plain raise would,
 * whatever a reader does in between. The processor must also match, bit for bit, a model that
 * measures every block on the reference path.
 */
#include "processor/PrunedPeak.h"
#include "support/Music.h"
#include "support/ProcessorRunner.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{
// A new detector holds no earlier samples, like a fresh processor's detector at its first block,
// so the two measure a first block alike.
float truePeakOf (const std::vector<float>& x)
{
    dorvi::TruePeak detector;
    return detector.process (x.data(), static_cast<int> (x.size()));
}

juce::AudioBuffer<float> twoChannels (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> b (2, static_cast<int> (left.size()));
    b.copyFrom (0, 0, left.data(), b.getNumSamples());
    b.copyFrom (1, 0, right.data(), b.getNumSamples());
    return b;
}
} // namespace

TEST (MeterValues, StereoBlockRaisesEveryViewAndTheSharedMaximum)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;
    // Both end in silence, so a silent block after them measures nothing.
    auto left = signals::noise (512, 0.5f, 1);
    auto right = signals::noise (512, 0.8f, 2);
    std::fill (left.end() - 16, left.end(), 0.0f);
    std::fill (right.end() - 16, right.end(), 0.0f);
    // The right channel is louder, so peakMax must equal its peak and not the left's.
    const float tpL = truePeakOf (left), tpR = truePeakOf (right);
    ASSERT_LT (tpL, tpR);

    auto buffer = twoChannels (left, right);
    runner.process (buffer);

    EXPECT_EQ (p.editorPeak[0].load(), tpL);
    EXPECT_EQ (p.editorPeak[1].load(), tpR);
    EXPECT_EQ (p.embedPeak[0].load(), tpL);
    EXPECT_EQ (p.embedPeak[1].load(), tpR);
    EXPECT_EQ (p.peakMax.load(), tpR);

    // The editor takes its left peak; the embedded view's copy is untouched.
    EXPECT_EQ (p.editorPeak[0].exchange (0.0f), tpL);
    auto silence = twoChannels (signals::constant (512, 0.0f), signals::constant (512, 0.0f));
    runner.process (silence);
    // Silence raises nothing: the taken slot stays 0, while embedPeak and peakMax keep what the
    // first block set.
    EXPECT_EQ (p.editorPeak[0].load(), 0.0f);
    EXPECT_EQ (p.embedPeak[0].load(), tpL);
    EXPECT_EQ (p.peakMax.load(), tpR);
}

TEST (MeterValues, MonoLayoutMeasuresChannelZeroOnly)
{
    ProcessorRunner runner (1);
    auto& p = *runner.processor;
    // A preset value on channel 1 shows whether a one-channel block leaves that slot alone.
    p.editorPeak[1].store (0.125f);

    const auto x = signals::noise (256, 0.3f);
    auto buffer = ProcessorRunner::buffer (1, x);
    runner.process (buffer);

    EXPECT_EQ (p.editorPeak[0].load(), truePeakOf (x));
    EXPECT_EQ (p.editorPeak[1].load(), 0.125f);
    EXPECT_EQ (p.embedPeak[1].load(), 0.0f);
    EXPECT_EQ (p.peakMax.load(), truePeakOf (x));
}

TEST (MeterValues, ResetMaximumFollowsTheNextBlockAndSurvivesPrepare)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    auto loud = ProcessorRunner::buffer (2, signals::noise (256, 0.9f));
    runner.process (loud);
    const float loudPeak = p.peakMax.load();

    // Preparing again, even at another rate and block size, must keep the held maximum.
    p.prepareToPlay (96000.0, 128);
    EXPECT_EQ (p.peakMax.load(), loudPeak);

    // Storing 0 is how a reset lowers the maximum. The next block then sets exactly its own peak,
    // which is below the loud one.
    p.peakMax.store (0.0f);
    const auto quiet = signals::noise (256, 0.2f, 5);
    auto buffer = ProcessorRunner::buffer (2, quiet);
    runner.process (buffer);
    EXPECT_EQ (p.peakMax.load(), truePeakOf (quiet));
    EXPECT_LT (p.peakMax.load(), loudPeak);
}

TEST (MeterValues, ThirdChannelIsNotMeasured)
{
    ProcessorRunner runner;
    auto buffer = ProcessorRunner::buffer (3, signals::constant (64, 0.0f));
    // One loud sample on the third channel leaves the maximum at 0, so only two channels are
    // metered.
    buffer.setSample (2, 10, 0.9f);
    runner.process (buffer);
    EXPECT_EQ (runner.processor->peakMax.load(), 0.0f);
}

TEST (MeterValues, NonFiniteOutputShowsAsAHugeFiniteOver)
{
    ProcessorRunner runner;
    auto buffer = ProcessorRunner::buffer (2, signals::constant (64, 0.0f));
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    runner.process (buffer);
    // A NaN on the left shows as this large finite value, while the right stays at 0.
    EXPECT_EQ (runner.processor->editorPeak[0].load(), 972168.0f);
    EXPECT_EQ (runner.processor->editorPeak[1].load(), 0.0f);
}

TEST (MeterValues, EmptyBlockChangesNoValue)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;
    const float held[] { 0.25f, 0.5f, 0.125f, 0.75f, 0.875f };

    p.editorPeak[0].store (held[0]);
    p.editorPeak[1].store (held[1]);
    p.embedPeak[0].store (held[2]);
    p.embedPeak[1].store (held[3]);
    p.peakMax.store (held[4]);

    // A block of zero samples: each held value, all of them distinct, must come through unchanged,
    // so any mix-up between them would show.
    juce::AudioBuffer<float> empty (2, 0);
    runner.process (empty);

    EXPECT_EQ (p.editorPeak[0].load(), held[0]);
    EXPECT_EQ (p.editorPeak[1].load(), held[1]);
    EXPECT_EQ (p.embedPeak[0].load(), held[2]);
    EXPECT_EQ (p.embedPeak[1].load(), held[3]);
    EXPECT_EQ (p.peakMax.load(), held[4]);
}

TEST (MeterValues, ARaiseFromAPeakMeasuredAboveAFloorLeavesWhatTheFullPeakWould)
{
    // A reader may lower any value between the floor's load and the raise (before), or while
    // the raise is under way (during: from inside the full measurement, between a value's
    // load and its compare-and-exchange). Every outcome must equal a raise of the full peak.
    struct Case
    {
        const char* name;
        float full; // the block's true peak
        bool measuredIsFloor; // a pruned result at the floor instead of 0
        std::function<void (std::atomic<float>*)> before, during;
    };

    const auto nothing = [] (std::atomic<float>*) {};
    const Case cases[] {
        { "no reader", 0.5f, false, nothing, nothing },
        { "peak above the floor", 0.85f, false, nothing, nothing },
        { "editor read", 0.5f, false, [] (std::atomic<float>* v) { v[0].exchange (0.0f); }, nothing },
        { "maximum reset", 0.5f, true, [] (std::atomic<float>* v) { v[2].store (0.0f); }, nothing },
        { "lowered between peak and floor", 0.5f, false, [] (std::atomic<float>* v) { v[1].store (0.6f); }, nothing },
        { "lowered under the peak", 0.5f, true, [] (std::atomic<float>* v) { v[1].store (0.3f); }, nothing },
        { "all read and reset", 0.5f, false,
          [] (std::atomic<float>* v) {
              v[0].exchange (0.0f);
              v[1].exchange (0.0f);
              v[2].store (0.0f);
          },
          nothing },
        { "reset during the raise", 0.5f, false, [] (std::atomic<float>* v) { v[0].exchange (0.0f); },
          [] (std::atomic<float>* v) { v[2].store (0.0f); } },
        { "raised by hand during the raise", 0.5f, false, [] (std::atomic<float>* v) { v[0].exchange (0.0f); },
          [] (std::atomic<float>* v) { v[0].store (0.7f); } },
    };

    for (const auto& c : cases)
    {
        // Two identical sets of held values: one is raised through PrunedPeak, the other by a
        // plain compare-and-exchange raise of the full peak.
        std::atomic<float> pruned[3] { { 0.8f }, { 0.9f }, { 0.95f } };
        std::atomic<float> full[3] { { 0.8f }, { 0.9f }, { 0.95f } };
        // The floor is the lowest held value, here 0.8; a peak at or below it can raise nothing
        // unless a reader lowers a value.
        const float floor = std::min ({ pruned[0].load(), pruned[1].load(), pruned[2].load() });
        // Example: a full peak of 0.85 is above 0.8, so measured is 0.85. A full peak of 0.5 is
        // not, so measured is 0, or 0.8 in the cases marked measuredIsFloor.
        const float measured = c.full > floor ? c.full : (c.measuredIsFloor ? floor : 0.0f);
        int measurements = 0;

        // The full measurement counts its calls, runs the during action on both sets, and then
        // returns the block's true peak.
        PrunedPeak peak (floor, measured, [&]() noexcept {
            ++measurements;
            c.during (pruned);
            c.during (full);
            return c.full;
        });

        c.before (pruned);
        c.before (full);

        for (auto& v : pruned)
            peak.raise (v);

        // The same readers' actions around a raise of the full peak, as the processor made it
        // before it measured above floors.
        if (measurements > 0)
            c.during (full);
        // The reference raise: compare_exchange_weak reloads seen when it fails, so the loop ends
        // once the value is at least c.full.
        for (auto& v : full)
            for (auto seen = v.load(); c.full > seen && ! v.compare_exchange_weak (seen, c.full);)
                ;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (pruned[i].load(), full[i].load()) << c.name << ", value " << i;
        // PrunedPeak may measure in full at most once per block, however many values it raises.
        EXPECT_LE (measurements, 1) << c.name;
    }
}

TEST (MeterValues, EqualTheFullMeasurementAfterEveryBlockWhateverTheReadersDo)
{
    // The processor beside a model that measures every block in full (the reference path) and
    // raises as defined; both meet the same readers between blocks: an editor taking its values
    // now and then, a REAPER strip, a reset of the maximum.
    struct Model
    {
        // Measures each channel in full on the reference path, lets between act, and only then
        // raises that channel's editor and strip values and the shared maximum.
        void measure (const juce::AudioBuffer<float>& b, const std::function<void (int)>& between)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
            {
                const float p =
                    detector[ch].processWith (dorvi::TruePeak::Path::reference, b.getReadPointer (ch), b.getNumSamples());
                between (ch);
                for (auto* v : { &editorPeak[ch], &embedPeak[ch], &peakMax })
                    for (auto seen = v->load(); p > seen && ! v->compare_exchange_weak (seen, p);)
                        ;
            }
        }

        // One detector per channel, kept for the whole run rather than made anew for each block.
        dorvi::TruePeak detector[2];
        std::atomic<float> editorPeak[2] { { 0.0f }, { 0.0f } }, embedPeak[2] { { 0.0f }, { 0.0f } }, peakMax { 0.0f };
    };

    std::vector<std::pair<std::vector<float>, std::vector<float>>> material {
        { signals::noise (20000, 0.5f, 8), signals::noise (20000, 0.5f, 9) },
    };
    for (const char* file : music::kFiles)
    {
        material.emplace_back (music::channel (file, 0, 5.0, 2.0), music::channel (file, 1, 5.0, 2.0));
        // An empty channel means the file could not be read, so the test stops and reports it.
        ASSERT_FALSE (material.back().first.empty()) << music::kMissing;
    }

    // A fixed seed makes the block sizes and reader actions the same on every run.
    std::mt19937 rng (42);

    for (const auto& [left, right] : material)
    {
        // Each material runs twice, at trims of 0 and 6 dB, each time with a fresh processor and
        // model.
        for (const float trimDb : { 0.0f, 6.0f })
        {
            ProcessorRunner runner;
            auto& p = *runner.processor;
            ProcessorRunner::set (p.trimParam, trimDb);
            Model model;

            for (size_t start = 0; start < left.size();)
            {
                // Blocks of 1 to 600 samples, with the last one cut to what remains.
                const int n = static_cast<int> (std::min<size_t> (left.size() - start, 1 + rng() % 600));
                juce::AudioBuffer<float> buffer (2, n);
                buffer.copyFrom (0, 0, left.data() + start, n);
                buffer.copyFrom (1, 0, right.data() + start, n);

                // Now and then a reader acts between a channel's measurement and its raises.
                const auto midBlock = rng() % 6;
                const auto midChannel = static_cast<int> (rng() % 2);
                const auto actMidBlock = [&] (std::atomic<float>* editor, std::atomic<float>* strip, std::atomic<float>& maximum,
                                              int ch) {
                    if (ch != midChannel)
                        return;
                    if (midBlock == 0)
                        editor[ch].exchange (0.0f);
                    if (midBlock == 1)
                        strip[ch].exchange (0.0f);
                    if (midBlock == 2)
                        maximum.store (0.0f);
                };
                // Set anew for each block, so the processor meets the same mid-block action as the
                // model, on the same channel.
                p.betweenMeasureAndRaise = [&] (int ch) { actMidBlock (p.editorPeak, p.embedPeak, p.peakMax, ch); };
                runner.process (buffer);
                // The model measures the buffer after process has run on it, so both meter the
                // samples the processor left there.
                model.measure (buffer, [&] (int ch) { actMidBlock (model.editorPeak, model.embedPeak, model.peakMax, ch); });
                start += static_cast<size_t> (n);

                // Compared bit for bit, so values that compare equal as floats, such as 0 and -0,
                // must still match exactly.
                const auto same = [] (const std::atomic<float>& a, const std::atomic<float>& b) {
                    const float x = a.load(), y = b.load();
                    return std::memcmp (&x, &y, sizeof x) == 0;
                };
                for (int ch = 0; ch < 2; ++ch)
                {
                    ASSERT_TRUE (same (p.editorPeak[ch], model.editorPeak[ch])) << "editor " << ch << " at " << start;
                    ASSERT_TRUE (same (p.embedPeak[ch], model.embedPeak[ch])) << "strip " << ch << " at " << start;
                }
                ASSERT_TRUE (same (p.peakMax, model.peakMax)) << "maximum at " << start;

                // A reader value of 0 to 2 (3 in 8) takes both editor peaks, 3 takes both strip
                // peaks, 4 resets the maximum, and 5 to 7 do nothing. The processor and the model
                // get the same action.
                const auto reader = rng() % 8;
                for (int ch = 0; ch < 2; ++ch)
                {
                    if (reader < 3) // the editor's 30 Hz tick
                    {
                        p.editorPeak[ch].exchange (0.0f);
                        model.editorPeak[ch].exchange (0.0f);
                    }
                    if (reader == 3)
                    {
                        p.embedPeak[ch].exchange (0.0f);
                        model.embedPeak[ch].exchange (0.0f);
                    }
                }
                if (reader == 4)
                {
                    p.peakMax.store (0.0f);
                    model.peakMax.store (0.0f);
                }
            }
        }
    }
}
