/*
 * Two stress tests run a processor from several threads at once and then check that nothing was
 * left corrupted. The first test drives audio blocks, parameter automation and state save/restore
 * on worker threads. Meanwhile the test thread acts as the message thread, driving the editor and
 * the REAPER embed strip. The second test feeds audio and trim automation while the test thread
 * renders the inline display at changing widths. Every worker loops on an atomic flag. Each flag
 * is cleared and its thread joined before the shared state is checked.
 */
#include "editor/DorviEditor.h"
#include "embed/DorviEmbedImpl.h"
#include "embed/InlineDisplay.h"
#include "support/EmbedBitmap.h"
#include "support/ProcessorRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
/** How long the threads run: a few seconds by default, longer with DORVI_STRESS_SECONDS. */
double stressSeconds()
{
    // A value that does not parse as a number gives 0 from getDoubleValue, so the timed loops end
    // at once.
    const char* value = std::getenv ("DORVI_STRESS_SECONDS");
    return value != nullptr ? juce::String (value).getDoubleValue() : 3.0;
}

bool inRange (const juce::RangedAudioParameter& p, float plain)
{
    // The plain value must be finite and lie within the parameter's normalisable range, end points
    // included.
    return std::isfinite (plain) && plain >= p.getNormalisableRange().start && plain <= p.getNormalisableRange().end;
}
} // namespace

// Audio, automation, state save/restore and the views, all at once, as a host does them.
TEST (ConcurrencyStress, AudioAutomationStateAndViewsTogether)
{
    ProcessorRunner runner (2, 48000.0);
    auto& p = *runner.processor;
    // Separate flags let automation and state saving stop first while audio keeps running for the
    // final restore check.
    std::atomic<bool> running { true }, automating { true }, saving { true };

    std::thread audio ([&] {
        std::mt19937 rng (1);
        juce::AudioBuffer<float> storage (2, 4096);
        juce::MidiBuffer midi;
        while (running)
        {
            // Block sizes range from 1 to 4096, so the processor sees single samples as well as
            // full blocks.
            const int n = std::uniform_int_distribution<int> (1, 4096) (rng);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    storage.setSample (ch, i, std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng));

            // This buffer refers to the channels of storage without owning them, so no memory is
            // allocated for each block.
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            p.processBlock (block, midi);
        }
    });

    std::thread automation ([&] {
        std::mt19937 rng (2);
        // Values are normalised 0 to 1, and each change is bracketed by begin/end gesture calls,
        // as a host sends them.
        juce::RangedAudioParameter* params[] { p.trimParam, p.invLParam, p.invRParam, p.monoParam, p.balanceParam };
        while (automating)
        {
            auto* param = params[rng() % 5];
            param->beginChangeGesture();
            param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            param->endChangeGesture();
        }
    });

    std::thread state ([&] {
        while (saving)
        {
            juce::MemoryBlock chunk;
            p.getStateInformation (chunk);
            // Restoring the chunk just saved races with the audio and automation threads changing
            // the same parameters.
            p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        }
    });

    // This thread plays the message thread: the editor, its meter, and the REAPER strip.
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        auto& e = dynamic_cast<DorviEditor&> (*editor);
        void* obj = nullptr;
        // The interface pointer comes back through obj; it is used as the strip until the release
        // at the end of this scope.
        p.getVST3ClientExtensions()->queryIEditController (reinterpret_cast<const char*> (reaper::kEmbedInterfaceId), &obj);
        auto* strip = static_cast<reaper::IReaperUIEmbedInterface*> (obj);
        EmbedBitmap bitmap (120, 40, 128, true);
        std::mt19937 rng (3);
        const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            e.timerCallback();
            if (rng() % 8 == 0)
                e.meterHit.onClick();

            const auto info = drawInfo (120, 40, 256, static_cast<int> (rng() % 120), static_cast<int> (rng() % 40),
                                        static_cast<int> (rng() % 2), static_cast<int> (rng() % 241) - 120);
            // Each pass paints with freshly randomised draw info and then sends one of the five
            // mouse messages with that same info.
            strip->embed_message (reaper::message::paint, ptr (&bitmap), ptr (&info));
            const int mouse[] { reaper::message::leftButtonDown, reaper::message::mouseMove, reaper::message::leftButtonUp,
                                reaper::message::leftButtonDoubleClick, reaper::message::mouseWheel };
            strip->embed_message (mouse[rng() % 5], 0, ptr (&info));

            // Runs pending message-thread callbacks for about 1 ms so asynchronous updates from
            // the other threads get delivered.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        strip->embed_message (reaper::message::leftButtonUp, 0, ptr (&bitmap)); // close any drag
        // The strip is released inside the scope, before the editor is destroyed.
        strip->release();
    }

    automating = false;
    // Automation and state stop here so only the audio thread can still change the state around
    // the final save and restore.
    automation.join();
    saving = false;
    state.join();

    // The host's last restore, while the audio still runs, is what it reads back afterwards.
    ProcessorRunner::set (p.trimParam, -4.25f);
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    ProcessorRunner::set (p.trimParam, 9.0f);
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    // Lets the audio thread run some blocks after the restore, so the read-back shows whether
    // processing undid the restored trim.
    juce::Thread::sleep (20);
    running = false;
    audio.join();

    juce::MemoryBlock readBack;
    p.getStateInformation (readBack);
    // The restore set the trim back from 9 to -4.25, so the state read back must match the saved
    // chunk byte for byte.
    EXPECT_EQ (readBack, chunk);

    for (auto* param :
         { static_cast<juce::RangedAudioParameter*> (p.trimParam), static_cast<juce::RangedAudioParameter*> (p.balanceParam) })
        EXPECT_TRUE (inRange (*param, param->convertFrom0to1 (param->getValue()))) << param->getParameterID();

    for (int ch = 0; ch < 2; ++ch)
    {
        // Peaks written by the audio thread must stay finite and non-negative after every
        // interleaving.
        EXPECT_TRUE (std::isfinite (p.editorPeak[ch].load()) && p.editorPeak[ch].load() >= 0.0f);
        EXPECT_TRUE (std::isfinite (p.embedPeak[ch].load()) && p.embedPeak[ch].load() >= 0.0f);
    }
    EXPECT_TRUE (std::isfinite (p.peakMax.load()) && p.peakMax.load() >= 0.0f);
}

// Ardour's inline display: the audio side's look after each run, the host's GUI thread drawing
// at changing widths, and automation, all at once.
TEST (ConcurrencyStress, InlineDisplayDrawnWhileTheAudioRuns)
{
    ProcessorRunner runner (2, 48000.0);
    auto& p = *runner.processor;
    std::atomic<int> asked { 0 };
    // Each time the display asks for a redraw, the callback adds one to asked; the test checks at
    // the end that it was called.
    InlineDisplay display (p, { &asked, [] (void* count) { ++*static_cast<std::atomic<int>*> (count); } }, 48000.0);
    std::atomic<bool> running { true };

    std::thread audio ([&] {
        std::mt19937 rng (4);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        while (running)
        {
            // Levels up to 1.5 push some blocks above full scale.
            const float level = std::uniform_real_distribution<float> (0.0f, 1.5f) (rng);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, std::uniform_real_distribution<float> (-level, level) (rng));
            p.processBlock (block, midi);
            // Called after each 512-sample block, as the host does after a run.
            display.afterRun (512);
        }
    });

    std::thread automation ([&] {
        std::mt19937 rng (5);
        while (running)
            ProcessorRunner::set (p.trimParam, std::uniform_real_distribution<float> (-24.0f, 24.0f) (rng));
    });

    std::mt19937 rng (6);
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Widths range from 60 to 300 with a height of 112; the surface returned may be no taller
        // than asked.
        const auto* surface = display.render (60 + rng() % 241, 112);
        ASSERT_NE (surface, nullptr);
        EXPECT_LE (surface->height, 112);
        if (rng() % 16 == 0)
            p.peakMax.store (0.0f);
    }

    running = false;
    audio.join();
    automation.join();
    // At least one redraw request must have reached the host callback.
    EXPECT_GT (asked.load(), 0);
}
