/*
 * Tests the trim value box end to end: it opens over the trim value with the text selected, Return
 * parses and applies the text, and Escape, focus loss, a press elsewhere or a drag all close it
 * without applying anything. The ValueBox fixture puts the editor in a real window. It waits until
 * the window and then the editor hold the keyboard focus, and it sets the trim to −3.5 so that
 * every test starts from a known value. Helpers send pointer and key events through the window's
 * peer with a synthetic clock and pump the message loop after each event. The last test checks
 * parseTypedTrim on its own, without a window.
 */
#include "support/EditorRunner.h"
#include "support/GestureCounter.h"
#include "support/NeedsDisplay.h"

#include <gtest/gtest.h>

namespace
{
// Builds strings from UTF-8 bytes because the expected texts hold the U+2212 minus, which is not
// an ASCII character.
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

/** The editor in a real window, so the value box can take the keyboard focus. */
struct ValueBox : testing::Test
{
    void SetUp() override
    {
        DORVI_NEEDS_DISPLAY();
        e.addToDesktop (0);
        e.setVisible (true);
        // −3.5 is the value the tests compare against to show that nothing was applied.
        ProcessorRunner::set (r.processor().trimParam, -3.5f);

        // Components take the keyboard focus only inside the window that has the display's
        // focus; with no window manager, that follows the real pointer.
        juce::Desktop::setMousePosition (e.getScreenBounds().getCentre());
        e.getPeer()->grabFocus();
        // Up to 50 pumps of 20 ms each, about one second, and it stops as soon as the peer reports
        // the focus.
        for (int i = 0; i < 50 && ! e.getPeer()->isFocused(); ++i)
            pump();
        ASSERT_TRUE (e.getPeer()->isFocused()) << "the window never got the display's focus";

        // The display's own focus events for the window arrive later (much later on a loaded
        // machine); JUCE acts on them by moving the focus inside the window, which would close
        // a box opened meanwhile. They must be over before a test starts: wait for their
        // effect, then a little more for any that follow.
        for (int i = 0; i < 250 && ! e.hasKeyboardFocus (true); ++i)
            pump();
        ASSERT_TRUE (e.hasKeyboardFocus (true)) << "the window's focus never reached the editor";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    // Takes the window off the desktop again, so the next test's fixture does not start with a
    // second window.
    ~ValueBox() override { e.removeFromDesktop(); }

    // Replaces the whole text and sends the change notification. It does not close the box; only
    // press or key does that.
    void type (const juce::String& text) { e.valueEditor.setText (text, true); }

    // The box answers Return, Escape and focus loss through posted messages.
    void press (int key)
    {
        // Goes straight to the box's keyPressed and skips the peer's dispatch, so the key reaches
        // the box even if it does not hold the focus.
        e.valueEditor.keyPressed (juce::KeyPress (key));
        pump();
    }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    // Pointer and keys through the window's peer, as the windowing system delivers them:
    // JUCE's own dispatch decides who gets the press, the focus and the double-click.
    void pointer (juce::Point<float> at, bool down)
    {
        // Each event is stamped 40 ms after the previous one, so events in one click sequence fall
        // well inside JUCE's double-click interval.
        clock += 40;
        e.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                       down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                       juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                       clock);
    }

    void click (juce::Point<float> at, int times = 1)
    {
        clock += 1000; // never the second click of an earlier one
        // A release first moves the pointer to the point with no button down, so the press lands
        // on whatever component lies under it. For example, times = 2 gives up, down, up, down, up
        // at 40 ms steps, which JUCE counts as a double-click.
        pointer (at, false);

        for (int i = 0; i < times; ++i)
        {
            pointer (at, true);
            pointer (at, false);
        }

        pump();
    }

    // The pointer moves to the target with the button still held and only then lets go, so the
    // component that got the press sees a real drag of from → to.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        clock += 1000;
        pointer (from, false);
        pointer (from, true);
        pointer (to, true);
        pointer (to, false);
        pump();
    }

    void key (int code)
    {
        // Unlike press, this goes through the peer, so the key reaches whichever component JUCE
        // considers focused; the tests rely on this to see where a later Return lands.
        e.getPeer()->handleKeyPress (juce::KeyPress (code));
        pump();
    }

    // The centre is in the component's parent coordinates, and the tests pass it to the peer
    // unchanged as a window point.
    juce::Point<float> centreOf (const juce::Component& c) const { return c.getBounds().getCentre().toFloat(); }

    EditorRunner r;
    // Members are initialised in the order they are declared, so r must stay above e or the
    // reference would read an editor that does not exist yet.
    DorviEditor& e = *r.editor;
    juce::int64 clock = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (ValueBox, OpensOverTheTrimValueWithTheValueSelected)
{
    e.openValueEditor();

    EXPECT_TRUE (e.valueEditor.isVisible());
    // The expected text shows the trim with two decimals, a comma and the U+2212 minus. The whole
    // text is selected, so typing replaces it.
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

    // NaN marks the cases where the trim must stay at −3.5 and no gesture may begin.
    const float none = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const Case cases[] {
        { "−6,25", -6.25f }, { "3.5", 3.5f },  { "3,5", 3.5f },   { "+6 dB", 6.0f }, { "100", 24.0f },
        { "−99", -24.0f },   { " 12 ", 12.0f }, { "", none },     { "abc", none },   { "−", none },
        { "-", none },       { "inf", none },   { "nan1", none }, { "1e999", 24.0f },
        { ",64e9666666666", 24.0f }, { "-5e-99999999999", 0.0f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // The trim is reset before each case, so a value applied by the previous case cannot hide
        // a case that applies nothing.
        ProcessorRunner::set (r.processor().trimParam, -3.5f);
        GestureCounter gestures (*r.processor().trimParam);

        e.openValueEditor();
        type (u (c.typed));
        // Expected results: "100" is limited to 24 and "−99" to −24. "1e999" overflows yet still
        // lands on 24, and "-5e-99999999999" comes out as 0. Empty text, a lone minus of either
        // kind, "inf" and "nan1" leave −3.5.
        press (juce::KeyPress::returnKey);

        const bool applies = ! std::isnan (c.expected);
        EXPECT_EQ (r.processor().trimParam->get(), applies ? c.expected : -3.5f) << c.typed;
        EXPECT_FALSE (e.valueEditor.isVisible()) << c.typed;
        // An applied value is exactly one begin/end pair around the change. Text that applies
        // nothing opens no gesture at all.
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
    // The focus is moved to a button so the box loses it the way it would if the user tabbed away.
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

    // A double-click sent straight to the knob opens the box but must not move the trim.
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

    // Each point is tried with the click count shown. The first two cases share a point and differ
    // only in the count, so the single click shows that one press does not open the box. The rest
    // are points near the value strip that must or must not open it.
    const Case cases[] { { { 20.0f, 200.0f }, 1, false },  { { 20.0f, 200.0f }, 2, true },   { { 216.0f, 219.0f }, 2, true },
                         { { 217.0f, 200.0f }, 2, false }, { { 100.0f, 220.0f }, 2, false }, { { 10.0f, 150.0f }, 2, false } };

    for (const auto& c : cases)
    {
        click (c.at, c.clicks);
        EXPECT_EQ (e.valueEditor.isVisible(), c.opens) << c.at.toString() << " x" << c.clicks;
        // Closing after each case makes the next case's visibility depend on its own clicks alone.
        e.closeValueEditor();
    }

    // This double-click goes through the window's dispatch, unlike the direct mouseDoubleClick
    // above, so it also checks that the opened box ends up with the focus.
    click (centreOf (e.trimKnob), 2);
    EXPECT_TRUE (e.valueEditor.isVisible()) << "a double-click on the knob, through the window";
    EXPECT_TRUE (e.valueEditor.hasKeyboardFocus (true));
}

TEST_F (ValueBox, PressAnywhereElseClosesItAndLeavesTheFocusOnTheEditor)
{
    struct Case
    {
        const char* where;
        juce::Point<float> at;
        juce::Component* focusAfter;
    };

    // A press on a knob, a painted area or the meter leaves the focus on the editor itself. The
    // polarity switch takes the focus for itself.
    const Case cases[] {
        { "trim knob", centreOf (e.trimKnob), &e },
        { "balance knob", centreOf (e.balanceKnob), &e },
        { "painted header", { 150.0f, 24.0f }, &e },
        { "painted footer", { 250.0f, 290.0f }, &e },
        { "trim caption", { 116.0f, 66.0f }, &e },
        { "meter column", centreOf (e.meterHit), &e },
        { "polarity switch", centreOf (e.invLButton), &e.invLButton },
    };

    // The language is recorded at the start, so a Return that reaches the language switch shows up
    // as a change.
    const bool english = isUiEnglish();

    for (const auto& c : cases)
    {
        ProcessorRunner::set (r.processor().trimParam, -3.5f);
        r.processor().peakMax.store (0.5f);
        e.openValueEditor();
        type ("12");

        click (c.at);
        EXPECT_FALSE (e.valueEditor.isVisible()) << c.where;
        EXPECT_TRUE (c.focusAfter->hasKeyboardFocus (false)) << c.where;

        if (c.focusAfter == &e)
        {
            // Nothing may be waiting for the Return that closed boxes used to apply.
            key (juce::KeyPress::returnKey);
            EXPECT_EQ (r.processor().trimParam->get(), -3.5f) << c.where;
            EXPECT_EQ (isUiEnglish(), english) << c.where;
        }

        // The polarity case clicks the switch on, so it is turned off again before the next case.
        e.invLButton.setToggleState (false, juce::sendNotificationSync);
    }

    EXPECT_FALSE (r.runner.home.settingsFile().exists()) << "the language was never toggled";
}

TEST_F (ValueBox, DraggingTheTrimWhileItIsOpenClosesItAndTheDragCounts)
{
    e.openValueEditor();
    type ("12");

    const auto knob = centreOf (e.trimKnob);
    // A drag of 50 px up raises the trim. The result must lie strictly between −3.5 and the typed
    // 12, which shows the drag moved it and the text did not.
    drag (knob, knob.translated (0.0f, -50.0f));

    EXPECT_FALSE (e.valueEditor.isVisible());
    const float dragged = r.processor().trimParam->get();
    EXPECT_GT (dragged, -3.5f);
    EXPECT_LT (dragged, 12.0f);

    // The box is closed, so this Return must not apply the "12" still held in its text.
    key (juce::KeyPress::returnKey);
    EXPECT_EQ (r.processor().trimParam->get(), dragged) << "the stale text was applied";
}

TEST_F (ValueBox, ReturnAndEscapeLeaveTheFocusOnTheEditorSoTheNextReturnDoesNothing)
{
    const bool english = isUiEnglish();

    for (const int closingKey : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::escapeKey })
    {
        ProcessorRunner::set (r.processor().trimParam, -3.5f);
        // Here the box is opened the way a user opens it, by double-clicking the middle of the
        // value strip, not by calling openValueEditor.
        click (e.valueBoxArea().getCentre().toFloat(), 2);
        ASSERT_TRUE (e.valueEditor.isVisible()) << "before closing it with " << closingKey;
        type ("6");

        key (closingKey);
        EXPECT_FALSE (e.valueEditor.isVisible()) << closingKey;
        EXPECT_TRUE (e.hasKeyboardFocus (false)) << closingKey;
        // Return applies the typed 6; Escape keeps −3.5.
        EXPECT_EQ (r.processor().trimParam->get(), closingKey == juce::KeyPress::returnKey ? 6.0f : -3.5f);

        const float before = r.processor().trimParam->get();
        // Two more Returns reach the editor and must change neither the trim nor the language.
        key (juce::KeyPress::returnKey);
        key (juce::KeyPress::returnKey);
        EXPECT_EQ (isUiEnglish(), english) << "a Return after the box switched the language";
        EXPECT_EQ (r.processor().trimParam->get(), before);
    }

    EXPECT_FALSE (r.runner.home.settingsFile().exists());
}

TEST_F (ValueBox, SwitchesFollowTheirParametersBothWays)
{
    GestureCounter gestures (*r.processor().monoParam);
    // The click must reach the parameter as one full gesture.
    e.monoButton.triggerClick();
    pump();

    EXPECT_TRUE (r.processor().monoParam->get());
    EXPECT_TRUE (e.monoButton.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // Setting the parameter from outside must turn the button's toggle state off again.
    ProcessorRunner::set (r.processor().monoParam, 0.0f);
    pump();
    EXPECT_FALSE (e.monoButton.getToggleState());
}

TEST (ValueBoxText, TypedTrimIsLimitedToTheTrimRangeByItself)
{
    // The parameter clamps too, but the parse must not rely on it: anything it returns is in range.
    struct Case
    {
        const char* typed;
        std::optional<float> value;
    };

    // parseTypedTrim returns nullopt for text it cannot read, otherwise a value already limited to
    // −24…24. For example, "24,01" gives 24 and "−25" with the U+2212 minus gives −24.
    const Case cases[] {
        { "-3", -3.0f },
        { "24", 24.0f },
        { "24,01", 24.0f },
        { "30", 24.0f },
        { "-30", -24.0f },
        { "\xe2\x88\x92"
          "25",
          -24.0f },
        { "1e9", 24.0f },
        { "-1e999", -24.0f },
        { "loud", std::nullopt },
        { "nan1", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DorviEditor::parseTypedTrim (u (c.typed)), c.value) << c.typed;
}
