/*
 * Exercises the editor's ::Knob by calling its mouse handlers directly. Each test gets a fresh
 * fixture with the knob at 24 in a 0..48 range, 120 pixels square inside a 200-pixel parent, and
 * drag() sends one press, move and release straight up or down. The modifier constants all carry
 * the left button, so the events read as left-button presses, with shift or alt added. The last
 * test builds the whole editor and checks that alt-click and double-click reach the processor's
 * parameters.
 */
#include "support/EditorRunner.h"

#include <gtest/gtest.h>

namespace knob_test
{
/** A knob over 0..48 in its own parent, as the Body holds the editor's knobs. The suite takes
    the class's name, so the class itself is ::Knob here. */
struct Knob : testing::Test
{
    Knob()
    {
        parent.setBounds (0, 0, 200, 200);
        parent.addAndMakeVisible (knob);
        // Event positions here are in the knob's own coordinates, so (60, 60) lies inside its
        // 120-pixel square.
        knob.setBounds (40, 40, 120, 120);
        // The range is set before the value, so 24 is not clamped to whatever range the slider
        // held before.
        knob.setRange (0.0, 48.0);
        knob.setValue (24.0);
    }

    // A positive upwards moves the mouse up the screen: 250 puts the end at y = -190. Every event
    // carries the press point as its mouse-down position, so the drag is measured from there.
    void drag (juce::ModifierKeys mods, float upwards)
    {
        const juce::Point<float> start (60.0f, 60.0f), end (60.0f, 60.0f - upwards);
        knob.mouseDown (mouseEvent (knob, start, mods, start));
        knob.mouseDrag (mouseEvent (knob, end, mods, start));
        knob.mouseUp (mouseEvent (knob, end, mods, start));
    }

    juce::Component parent;
    ::Knob knob;
};

const auto kLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto kShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto kAlt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

TEST_F (Knob, IsAnInvisibleRotaryWithA270DegreeSweep)
{
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getAlpha(), 0.0f);
    const auto rotary = knob.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
}

TEST_F (Knob, DragCoversTheRangeIn250UnitsAndShiftMakesItTenTimesFiner)
{
    // From 24, 250 pixels up would add 48 and pass the top, so the value stops at 48.
    drag (kLeft, 250.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 48.0);

    knob.setValue (0.0);
    drag (kShift, 250.0f);
    EXPECT_NEAR (knob.getValue(), 4.8, 1e-9);

    knob.setValue (24.0);
    // 125 pixels down is half the 250-pixel span, which is 24 units, so 24 lands exactly on 0.
    drag (kLeft, -125.0f);
    EXPECT_NEAR (knob.getValue(), 0.0, 1e-9);
}

TEST_F (Knob, AltClickSetsItsValueWithoutADrag)
{
    knob.altClickValue = 12.0;
    knob.mouseDown (press (knob, { 60.0f, 60.0f }, kAlt));
    EXPECT_DOUBLE_EQ (knob.getValue(), 12.0);

    // The press began no drag: moving afterwards changes nothing.
    knob.mouseDrag (mouseEvent (knob, { 60.0f, 0.0f }, kAlt, { 60.0f, 60.0f }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 12.0);
}

TEST_F (Knob, DisabledKnobIgnoresDragsAltClicksAndDoubleClicks)
{
    knob.setDoubleClickReturnValue (true, 0.0);
    // Disabling the parent disables the knob as well, so every input below must leave the value at
    // 24.
    parent.setEnabled (false);

    drag (kLeft, 100.0f);
    knob.mouseDown (press (knob, { 60.0f, 60.0f }, kAlt));
    knob.mouseDoubleClick (press (knob, { 60.0f, 60.0f }, kLeft, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 24.0);
}

TEST_F (Knob, DoubleClickCallsTheActionInsteadOfReturningToAValue)
{
    knob.setDoubleClickReturnValue (true, 0.0);
    int calls = 0;
    knob.onDoubleClick = [&] { ++calls; };

    knob.mouseDoubleClick (press (knob, { 60.0f, 60.0f }, kLeft, 2));
    EXPECT_EQ (calls, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 24.0);

    // With the action cleared, a double-click falls back to the return value set above, which is
    // 0.
    knob.onDoubleClick = nullptr;
    knob.mouseDoubleClick (press (knob, { 60.0f, 60.0f }, kLeft, 2));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
}

TEST_F (Knob, OnTheEditorAltClickAndDoubleClickReachTheParameters)
{
    EditorRunner r;
    auto& e = *r.editor;
    ProcessorRunner::set (r.processor().trimParam, 7.5f);
    ProcessorRunner::set (r.processor().balanceParam, -40.0f);

    e.trimKnob.mouseDown (press (e.trimKnob, { 60.0f, 60.0f }, kAlt));
    EXPECT_EQ (r.processor().trimParam->get(), 0.0f);

    e.balanceKnob.mouseDoubleClick (press (e.balanceKnob, { 36.0f, 36.0f }, kLeft, 2));
    EXPECT_EQ (r.processor().balanceParam->get(), 0.0f);

    // Balance is moved off 0 again, so the alt-click's 0 cannot be left over from the
    // double-click.
    ProcessorRunner::set (r.processor().balanceParam, 30.0f);
    e.balanceKnob.mouseDown (press (e.balanceKnob, { 36.0f, 36.0f }, kAlt));
    EXPECT_EQ (r.processor().balanceParam->get(), 0.0f);
}
} // namespace knob_test
