/*
 * Checks that MeterHit calls onClick once for every press, whatever the button, modifiers or click
 * count, so a double-click calls it twice.
 */
#include "support/EditorRunner.h"

#include <gtest/gtest.h>

TEST (MeterHit, EveryPressCallsOnClick)
{
    MeterHit hit;
    hit.setBounds (0, 0, 100, 100);
    int calls = 0;
    hit.onClick = [&] { ++calls; };

    const juce::ModifierKeys presses[] { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                         juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::ctrlModifier };
    for (auto mods : presses)
        hit.mouseDown (press (hit, { 10.0f, 10.0f }, mods));
    EXPECT_EQ (calls, 3);

    // A double-click is two presses.
    hit.mouseDown (press (hit, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1));
    hit.mouseDown (press (hit, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (calls, 5);

    // A MeterHit with no onClick set must take a press without calling anything.
    MeterHit silent;
    silent.mouseDown (press (silent, { 1.0f, 1.0f }));
}
