#include "support/EditorRunner.h"

#include <gtest/gtest.h>

// Leaks are reported by JUCE's leak detector when the process ends; ctest fails the test on it.
TEST (EditorLifecycle, OpenAndCloseRepeatedlyWithParameterChangesInBetween)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setSize (400 + 30 * i, (400 + 30 * i) * 3 / 5);
        dynamic_cast<DorviEditor&> (*editor).timerCallback();
        editor->createComponentSnapshot (editor->getLocalBounds());
        editor.reset();

        // Changes land while no editor exists, then while the next one attaches.
        ProcessorRunner::set (p.trimParam, static_cast<float> (i % 48) - 24.0f);
        ProcessorRunner::set (p.invLParam, static_cast<float> (i % 2));
        ProcessorRunner::set (p.balanceParam, static_cast<float> (i * 10 - 100));
    }

    DorviEditor last (p);
    EXPECT_EQ (last.trimKnob.getValue(), static_cast<double> (p.trimParam->get()));
    EXPECT_EQ (last.invLButton.getToggleState(), p.invLParam->get());
    EXPECT_EQ (last.balanceKnob.getValue(), static_cast<double> (p.balanceParam->get()));
}
