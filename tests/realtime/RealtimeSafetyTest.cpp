/*
 * Checks that processBlock, and the inline display's look after each run, neither allocate on the
 * heap nor take a mutex while a realtime::Watch is active. This holds after each change in
 * kChanges and for several pairings of bus and buffer channel counts. Each change is applied
 * outside the watch, so only what the audio thread does afterwards is counted. A last test checks
 * that the counter does see one allocation and one lock.
 */
#include "embed/InlineDisplay.h"
#include "realtime/AllocationAndLockCounter.h"
#include "support/ProcessorRunner.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct Change
{
    const char* name;
    std::function<void (DorviAudioProcessor&)> apply;
};

// Parameter changes, a state restore and a new prepareToPlay, each of which processBlock must then
// catch up with.
const Change kChanges[] {
    { "nothing", [] (DorviAudioProcessor&) {} },
    { "trim", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.trimParam, -9.5f); } },
    { "polarity L", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.invLParam, 1.0f); } },
    { "polarity R", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.invRParam, 1.0f); } },
    { "mono", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.monoParam, 1.0f); } },
    { "balance", [] (DorviAudioProcessor& p) { ProcessorRunner::set (p.balanceParam, 45.0f); } },
    { "all at once",
      [] (DorviAudioProcessor& p) {
          ProcessorRunner::set (p.trimParam, 12.0f);
          ProcessorRunner::set (p.invLParam, 0.0f);
          ProcessorRunner::set (p.monoParam, 0.0f);
          ProcessorRunner::set (p.balanceParam, -100.0f);
      } },
    { "state restore",
      [] (DorviAudioProcessor& p) {
          juce::MemoryBlock state;
          p.getStateInformation (state);
          ProcessorRunner::set (p.trimParam, 3.0f);
          p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
      } },
    { "prepare", [] (DorviAudioProcessor& p) { p.prepareToPlay (96000.0, 64); } },
};

// Buffers may have fewer or more channels than the bus declares.
struct Layout
{
    const char* name;
    int busChannels, bufferChannels;
};

// clang-format off
    const Layout kLayouts[] { { "stereo", 2, 2 }, { "mono", 1, 1 }, { "stereo bus, one-channel buffer", 2, 1 },
                              { "stereo bus, three-channel buffer", 2, 3 } };
// clang-format on
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    for (const auto& layout : kLayouts)
    {
        // A fresh processor for each layout keeps the layouts apart.
        ProcessorRunner runner (layout.busChannels);
        auto& p = *runner.processor;
        auto buffer = ProcessorRunner::buffer (layout.bufferChannels, signals::noise (512));
        juce::MidiBuffer midi;

        for (const auto& change : kChanges)
        {
            change.apply (p);

            int allocations = 0, locks = 0;
            {
                realtime::Watch watch;
                // Four blocks, so work that processBlock puts off until later blocks is counted
                // too.
                for (int block = 0; block < 4; ++block)
                    p.processBlock (buffer, midi);
                // The counters are read inside the scope, before the Watch's destructor stops the
                // watching.
                allocations = realtime::allocations;
                locks = realtime::locks;
            }

            EXPECT_EQ (allocations, 0) << layout.name << ", after " << change.name;
            EXPECT_EQ (locks, 0) << layout.name << ", after " << change.name;
        }
    }
}

// What the LV2 adds to each run for Ardour's inline display: the look at the meter values and
// the host's queue_draw. Pictures are drawn outside the watch, on the host's GUI thread.
TEST (RealtimeSafety, TheInlineDisplaysLookAfterEachRunNeitherAllocatesNorLocks)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;
    int asked = 0;
    // The callback counts how many times the display asked the host to draw.
    InlineDisplay display (p, { &asked, [] (void* count) { ++*static_cast<int*> (count); } }, 48000.0);
    auto buffer = ProcessorRunner::buffer (2, signals::noise (512));
    juce::MidiBuffer midi;

    for (const auto& change : kChanges)
    {
        change.apply (p);
        // Drawing happens outside the watch.
        display.render (120, 60);

        int allocations = 0, locks = 0;
        const int before = asked;
        {
            realtime::Watch watch;
            for (int block = 0; block < 8; ++block)
            {
                p.processBlock (buffer, midi);
                // afterRun is given the number of frames each block just ran.
                display.afterRun (512);
            }
            allocations = realtime::allocations;
            locks = realtime::locks;
        }

        // More draw requests than before show that afterRun did look at the meter.
        EXPECT_GT (asked, before) << "the meter moved, after " << change.name;
        EXPECT_EQ (allocations, 0) << "after " << change.name;
        EXPECT_EQ (locks, 0) << "after " << change.name;
    }
}

TEST (RealtimeSafety, TheCounterSeesAllocationsAndLocks)
{
    int allocations = 0, locks = 0;
    {
        realtime::Watch watch;
        static int* volatile sink = nullptr; // keeps the compiler from eliding the pair
        sink = new int (3);
        delete sink;
        // On POSIX a juce::CriticalSection locks a pthread mutex, so the ScopedLock passes through
        // the interposed pthread_mutex_lock.
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
        allocations = realtime::allocations;
        locks = realtime::locks;
    }

    // The delete is not counted, so the new adds exactly one allocation.
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (locks, 1);
}
