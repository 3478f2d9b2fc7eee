#include "support/EditorRunner.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

namespace
{
    juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    /** The editor in a real window, so the value box can take the keyboard focus. */
    struct ValueBox : testing::Test
    {
        ValueBox()
        {
            e.addToDesktop (0);
            e.setVisible (true);
            ProcessorRunner::set (r.processor().trimParam, -3.5f);
        }

        ~ValueBox() override { e.removeFromDesktop(); }

        void type (const juce::String& text) { e.valueEditor.setText (text, true); }

        // The box answers Return, Escape and focus loss through posted messages.
        void press (int key)
        {
            e.valueEditor.keyPressed (juce::KeyPress (key));
            pump();
        }

        static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

        EditorRunner r;
        DorviEditor& e = *r.editor;
    };
} // namespace

TEST_F (ValueBox, OpensOverTheTrimValueWithTheValueSelected)
{
    e.openValueEditor();

    EXPECT_TRUE (e.valueEditor.isVisible());
    EXPECT_EQ (e.valueEditor.getBounds(), juce::Rectangle<int> (61, 196, 110, 24));
    EXPECT_EQ (e.valueEditor.getText(), u ("−3,50"));
    EXPECT_TRUE (e.valueEditor.hasKeyboardFocus (false));
    EXPECT_EQ (e.valueEditor.getHighlightedRegion(), juce::Range<int> (0, e.valueEditor.getText().length()));
}

TEST_F (ValueBox, ReturnParsesCommaMinusAndUnitsAndLimitsTheRange)
{
    struct Case
    {
        const char* typed;
        float expected; // NaN: nothing applied
    };

    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "−6,25", -6.25f }, { "3.5", 3.5f },  { "3,5", 3.5f },   { "+6 dB", 6.0f }, { "100", 24.0f },
        { "−99", -24.0f },   { " 12 ", 12.0f }, { "", none },     { "abc", none },   { "−", none },
        { "-", none },       { "inf", none },   { "nan1", none }, { "1e999", 24.0f },
        { ",64e9666666666", 24.0f }, { "-5e-99999999999", 0.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorRunner::set (r.processor().trimParam, -3.5f);
        GestureCounter gestures (*r.processor().trimParam);

        e.openValueEditor();
        type (u (c.typed));
        press (juce::KeyPress::returnKey);

        const bool applies = ! std::isnan (c.expected);
        EXPECT_EQ (r.processor().trimParam->get(), applies ? c.expected : -3.5f) << c.typed;
        EXPECT_FALSE (e.valueEditor.isVisible()) << c.typed;
        EXPECT_EQ (gestures.begins, applies ? 1 : 0) << c.typed;
        EXPECT_EQ (gestures.ends, applies ? 1 : 0) << c.typed;
        EXPECT_EQ (gestures.changes, gestures.changesInsideGesture) << c.typed;
    }
}

TEST_F (ValueBox, EscapeAndFocusLossApplyNothing)
{
    GestureCounter gestures (*r.processor().trimParam);

    e.openValueEditor();
    type ("12");
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (e.valueEditor.isVisible());

    e.openValueEditor();
    type ("12");
    e.langButton.setWantsKeyboardFocus (true);
    e.langButton.grabKeyboardFocus();
    pump();
    EXPECT_FALSE (e.valueEditor.isVisible());

    EXPECT_EQ (r.processor().trimParam->get(), -3.5f);
    EXPECT_EQ (gestures.changes, 0);
    EXPECT_EQ (gestures.begins, 0);
}

TEST_F (ValueBox, DoubleClickOnTheKnobOrTheValueStripOpensIt)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    e.trimKnob.mouseDoubleClick (::press (e.trimKnob, { 60.0f, 60.0f }, left, 2));
    EXPECT_TRUE (e.valueEditor.isVisible());
    EXPECT_EQ (r.processor().trimParam->get(), -3.5f);
    press (juce::KeyPress::escapeKey);

    struct Case
    {
        juce::Point<float> at;
        int clicks;
        bool opens;
    };

    const Case cases[] { { { 20.0f, 200.0f }, 1, false }, { { 20.0f, 200.0f }, 2, true }, { { 216.0f, 219.0f }, 2, true },
                         { { 217.0f, 200.0f }, 2, false }, { { 100.0f, 220.0f }, 2, false }, { { 10.0f, 150.0f }, 2, false } };

    for (const auto& c : cases)
    {
        e.body.mouseDown (::press (e.body, c.at, left, c.clicks));
        EXPECT_EQ (e.valueEditor.isVisible(), c.opens) << c.at.toString() << " x" << c.clicks;
        e.valueEditor.setVisible (false);
    }
}

TEST_F (ValueBox, SwitchesFollowTheirParametersBothWays)
{
    GestureCounter gestures (*r.processor().monoParam);
    e.monoButton.triggerClick();
    pump();

    EXPECT_TRUE (r.processor().monoParam->get());
    EXPECT_TRUE (e.monoButton.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    ProcessorRunner::set (r.processor().monoParam, 0.0f);
    pump();
    EXPECT_FALSE (e.monoButton.getToggleState());
}
