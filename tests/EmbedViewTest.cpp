/*
 * Drives the strip view that the processor hands a host through its embed interface, with no
 * window involved. The fixture swaps the view's clock and modifier-key hooks for this file's
 * globals, so each test sets the time and keys itself. It then gets the interface through the VST3
 * client extensions. Every message goes through embed_message: paint messages carry an EmbedBitmap
 * plus draw information, and mouse messages carry only draw information for a 300 × 60 strip at
 * 256 dpi. The tests cover the message table, reference counting, refusal of bad bitmaps, optional
 * paints, the readout, the bar's fall, and how drags, wheel and clicks become trim changes inside
 * gestures.
 */
#include "embed/DorviEmbedImpl.h"
#include "embed/StripFace.h"
#include "support/EmbedBitmap.h"
#include "support/GestureCounter.h"
#include "support/ProcessorRunner.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
// The fake clock, in milliseconds; tests advance it to model the time between paints.
double testNow = 1000.0;
juce::ModifierKeys testMods;
double testClock() { return testNow; }
juce::ModifierKeys testModifiers() { return testMods; }

// The interface id, cast to the char-based TUID form the query functions take.
const auto* kId = reinterpret_cast<const char*> (reaper::kEmbedInterfaceId);

/** The view as REAPER holds it, asked for through the processor's VST3 extension. */
struct EmbedView : testing::Test
{
    EmbedView()
    {
        // The hooks are set before any message reaches the view, so every reading of time and keys
        // comes from the test.
        impl.clock = &testClock;
        impl.modifiers = &testModifiers;
        testNow = 1000.0;
        testMods = {};

        void* obj = nullptr;
        // A result of 0 means the query succeeded and obj holds the view with a reference for this
        // fixture, which the destructor releases.
        EXPECT_EQ (runner.processor->getVST3ClientExtensions()->queryIEditController (kId, &obj), 0);
        ui = static_cast<reaper::IReaperUIEmbedInterface*> (obj);
    }

    ~EmbedView() override { ui->release(); }

    Steinberg::TPtrInt send (int msg, const void* parm2, const void* parm3)
    {
        return ui->embed_message (msg, ptr (parm2), ptr (parm3));
    }

    Steinberg::TPtrInt mouse (int msg, float x, float y, int wheel = 0)
    {
        // Coordinates are rounded because the draw information carries integers; the strip size
        // and dpi match the layout that kKnobX and kKnobY assume.
        const auto info = drawInfo (300, 60, 256, juce::roundToInt (x), juce::roundToInt (y), 0, wheel);
        return send (msg, nullptr, &info);
    }

    Steinberg::TPtrInt paint (EmbedBitmap& bitmap, int flags = 0, int dpi = 256)
    {
        // The draw information describes the bitmap's own size, so each bitmap gets the layout for
        // its dimensions.
        const auto info = drawInfo (bitmap.width, bitmap.height, dpi, 0, 0, flags);
        return send (reaper::message::paint, &bitmap, &info);
    }

    float trim() const { return runner.processor->trimParam->get(); }

    ProcessorRunner runner;
    // A reference into the processor's embed object, used to read and set the view's internal
    // state directly.
    DorviEmbed::Impl& impl = *runner.processor->embed->impl;
    reaper::IReaperUIEmbedInterface* ui = nullptr;
};

// In the 300 × 60 wide strip: knob (2, 2, 56, 56), line 1 from y 2, line 2 from y 27.76,
// bar from y 53.52, the text column from x 62.
constexpr float kKnobX = 30.0f, kKnobY = 30.0f;
} // namespace

TEST_F (EmbedView, MessageTable)
{
    EXPECT_EQ (send (reaper::message::isSupported, nullptr, nullptr), 1u);

    reaper::SizeHints hints {};
    // With somewhere to write, the hints come back filled and the answer is 1; with a null pointer
    // the answer is 0.
    EXPECT_EQ (send (reaper::message::getSizeHints, nullptr, &hints), 1u);
    EXPECT_EQ (hints.preferredAspect, 0x00030000);
    EXPECT_EQ (hints.minimumAspect, 0x00008000);
    EXPECT_EQ (hints.minWidth, 40);
    EXPECT_EQ (hints.minHeight, 20);
    EXPECT_EQ (hints.maxWidth, 400);
    EXPECT_EQ (hints.maxHeight, 200);
    EXPECT_EQ (send (reaper::message::getSizeHints, nullptr, nullptr), 0u);

    // Messages the view does not handle, and an unknown id, all answer 0.
    for (int msg : { reaper::message::create, reaper::message::destroy, reaper::message::setCursor,
                     reaper::message::rightButtonDown, 0x7777 })
        EXPECT_EQ (send (msg, nullptr, nullptr), 0u) << msg;

    // Mouse messages without draw information have no coordinates and answer 0.
    for (int msg : { reaper::message::mouseMove, reaper::message::leftButtonDown, reaper::message::leftButtonUp,
                     reaper::message::leftButtonDoubleClick, reaper::message::mouseWheel })
        EXPECT_EQ (send (msg, nullptr, nullptr), 0u) << "no draw information, message " << msg;
}

TEST_F (EmbedView, ReferenceCountingNeverDeletesAndAnswersOnlyItsOwnId)
{
    // The count was 2 before this call: the fixture's reference and one more.
    EXPECT_EQ (ui->addRef(), 3u);
    EXPECT_EQ (ui->release(), 2u);
    EXPECT_EQ (ui->release(), 1u);
    EXPECT_EQ (ui->release(), 0u);
    // Dropping the count to 0 does not delete the view, so it still answers.
    EXPECT_EQ (ui->embed_message (reaper::message::isSupported, 0, 0), 1u) << "still alive at a count of 0";
    // Restores the fixture's reference for its destructor to release.
    ui->addRef();

    // obj starts non-null so the test can see a failing query clear it.
    void* obj = this;
    const Steinberg::TUID other { 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char> (0xC0), 0, 0, 0, 0, 0, 0, 0x46 };
    // An unknown id gets -1, both from the view and from the extensions.
    EXPECT_EQ (ui->queryInterface (other, &obj), -1);
    EXPECT_EQ (obj, nullptr);
    EXPECT_EQ (runner.processor->getVST3ClientExtensions()->queryIEditController (other, &obj), -1);
    EXPECT_EQ (obj, nullptr);

    // Asking for the view's own id returns the same pointer and takes a reference, which the next
    // line releases.
    EXPECT_EQ (ui->queryInterface (kId, &obj), 0);
    EXPECT_EQ (obj, ui);
    ui->release();
}

TEST_F (EmbedView, EmptyBitmapsAndMissingPointersPaintNothing)
{
    // Bitmaps with a width of 0 and a height of 0.
    EmbedBitmap empty (0, 10, 4, false);
    EmbedBitmap flat (10, 0, 10, false);
    const auto info = drawInfo (10, 10);

    EXPECT_EQ (paint (empty), 0u);
    EXPECT_EQ (paint (flat), 0u);
    // A null bitmap and null draw information each answer 0.
    EXPECT_EQ (send (reaper::message::paint, nullptr, &info), 0u);

    EmbedBitmap fine (10, 10, 10, false);
    EXPECT_EQ (send (reaper::message::paint, &fine, nullptr), 0u);
    for (auto p : empty.pixels)
        EXPECT_EQ (p, EmbedBitmap::kSentinel);
    for (auto p : fine.pixels)
        ASSERT_EQ (p, EmbedBitmap::kSentinel);
    // lastPaintMs stays 0 because no paint got far enough to advance the meter.
    EXPECT_EQ (impl.lastPaintMs, 0.0) << "nothing was painted, so the meter did not move";
}

TEST_F (EmbedView, BitmapWhoseRowsAreNarrowerThanItsWidthPaintsNothing)
{
    // Spans of 0, a negative span and spans short of the 300-pixel width all promise fewer pixels
    // per row than a row needs.
    for (const int span : { 0, -300, 1, 299 })
    {
        SCOPED_TRACE (testing::Message() << "row span " << span);
        EmbedBitmap bitmap (300, 60, span, false);
        // Room for the whole picture, so a write past what the span promises shows here
        // instead of damaging the heap.
        bitmap.pixels.assign (300 * 60, EmbedBitmap::kSentinel);

        EXPECT_EQ (paint (bitmap), 0u);
        for (auto p : bitmap.pixels)
            ASSERT_EQ (p, EmbedBitmap::kSentinel);
    }
}

TEST_F (EmbedView, OptionalPaintIsSkippedWhenNothingChanged)
{
    EmbedBitmap bitmap (120, 40, 120, false);
    // The first optional paint draws, since nothing has been shown yet.
    EXPECT_EQ (paint (bitmap, reaper::kOptionalPaint), 1u);

    testNow += 50.0;
    std::fill (bitmap.pixels.begin(), bitmap.pixels.end(), EmbedBitmap::kSentinel);
    // 50 ms later, with no peak and no parameter change, the optional paint answers 0.
    EXPECT_EQ (paint (bitmap, reaper::kOptionalPaint), 0u);
    EXPECT_EQ (bitmap.pixels[0], EmbedBitmap::kSentinel) << "a skipped paint writes nothing";

    // A paint without the optional flag draws regardless.
    EXPECT_EQ (paint (bitmap), 1u);
    EXPECT_NE (bitmap.pixels[0], EmbedBitmap::kSentinel);

    // A change of the trim makes the optional paint draw again.
    ProcessorRunner::set (runner.processor->trimParam, 1.0f);
    EXPECT_EQ (paint (bitmap, reaper::kOptionalPaint), 1u);
}

TEST_F (EmbedView, ReadoutShowsTheHeldMaximum)
{
    // 1.2 linear is 20·log10(1.2) ≈ 1.58 dB, shown to one decimal with a comma.
    EXPECT_EQ (StripFace::readoutText (1.2f), juce::String::fromUTF8 ("1,6"));
    EXPECT_EQ (StripFace::readoutText (0.0f), juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e"));
    // 1.0e-5 is −100 dB and gets the same text as silence.
    EXPECT_EQ (StripFace::readoutText (1.0e-5f), juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e"));

    // The readout's colour, line 2 of a wide strip: warning above 0 dBTP, muted otherwise. The
    // text colour (white) is a candidate too, so a readout in the wrong colour cannot pass.
    enum
    {
        warning,
        muted,
        text
    };
    auto line2Colour = [this] (float maxLinear) {
        runner.processor->peakMax.store (maxLinear);
        EmbedBitmap bitmap (300, 60, 300, false);
        paint (bitmap);
        return textColourIn (bitmap, { 62, 29, 236, 24 }, ui::palette::background,
                             { ui::palette::warning, ui::palette::textMuted, ui::palette::text });
    };

    EXPECT_EQ (line2Colour (1.2f), warning);
    EXPECT_EQ (line2Colour (0.0f), muted);
}

TEST_F (EmbedView, BarJumpsToAPeakAndFallsTwentyDbPerSecond)
{
    EmbedBitmap bitmap (300, 60, 300, false);
    // Only channel 1 is fed.
    runner.processor->embedPeak[1].store (0.5f);
    paint (bitmap);
    // 0.5 linear is 20·log10(0.5) = −6.0206 dB, shown at once.
    EXPECT_NEAR (impl.shownDb, -6.0206f, 1e-3f);
    // The paint empties the embed peak, while the editor's slot for that channel stays 0: the view
    // reads only its own slot.
    EXPECT_EQ (runner.processor->embedPeak[1].load(), 0.0f) << "the view takes its peak";
    EXPECT_EQ (runner.processor->editorPeak[1].load(), 0.0f);

    testNow += 100.0;
    paint (bitmap);
    // 100 ms at 20 dB per second is 2 dB: −6.02 → −8.02.
    EXPECT_NEAR (impl.shownDb, -8.0206f, 1e-3f);

    testNow += 3900.0; // a long pause falls by 20 dB at most
    paint (bitmap);
    // At that rate 3.9 s would be 78 dB, but the fall is capped at 20 dB: −8.02 → −28.02.
    EXPECT_NEAR (impl.shownDb, -28.0206f, 1e-3f);
}

TEST_F (EmbedView, DragSetsTheTrimInsideOneGesture)
{
    struct Case
    {
        bool shift;
        float expected;
    };

    for (const auto& c : { Case { false, 24.0f }, Case { true, 2.4f } })
    {
        ProcessorRunner::set (runner.processor->trimParam, 0.0f);
        // Counts begin, end and change notifications on the trim parameter from here on.
        GestureCounter gestures (*runner.processor->trimParam);
        // The view reads testMods through the modifiers hook on each mouse message.
        testMods = c.shift ? juce::ModifierKeys::shiftModifier : 0;

        // (30, 30) is the centre of the knob at (2, 2, 56, 56), so the press starts a drag.
        EXPECT_EQ (mouse (reaper::message::leftButtonDown, kKnobX, kKnobY), reaper::kHandledRepaint);
        EXPECT_EQ (mouse (reaper::message::mouseMove, kKnobX, kKnobY - 50.0f), reaper::kHandledRepaint);
        // 100 units up from 0 dB ends at +24 without Shift, and at a tenth of that, 2.4, with
        // Shift.
        EXPECT_EQ (mouse (reaper::message::mouseMove, kKnobX, kKnobY - 100.0f), reaper::kHandledRepaint);
        EXPECT_EQ (gestures.ends, 0) << "the gesture stays open while dragging";
        EXPECT_EQ (mouse (reaper::message::leftButtonUp, kKnobX, kKnobY - 100.0f), reaper::kHandledRepaint);

        EXPECT_NEAR (trim(), c.expected, 0.005f) << (c.shift ? "with Shift" : "plain");
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        // Every change falls between the single begin and end.
        EXPECT_EQ (gestures.changes, gestures.changesInsideGesture);
    }

    // With no drag in progress, a move or a release does nothing and answers 0.
    EXPECT_EQ (mouse (reaper::message::mouseMove, kKnobX, 0.0f), 0u) << "no drag, nothing to do";
    EXPECT_EQ (mouse (reaper::message::leftButtonUp, kKnobX, 0.0f), 0u);
}

TEST_F (EmbedView, WheelStepsTheTrim)
{
    struct Case
    {
        int amount;
        bool shift;
        float expected;
    };

    // 120 wheel units step 0.5 dB, or 0.1 with Shift, and the step scales with the amount: −240
    // gives −1 and 60 gives 0.25.
    const Case cases[] { { 120, false, 0.5f }, { 120, true, 0.1f }, { -240, false, -1.0f }, { 60, false, 0.25f } };

    for (const auto& c : cases)
    {
        ProcessorRunner::set (runner.processor->trimParam, 0.0f);
        GestureCounter gestures (*runner.processor->trimParam);
        testMods = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        // (200, 10) is in the text column, off the knob, yet the wheel still steps the trim.
        EXPECT_EQ (mouse (reaper::message::mouseWheel, 200.0f, 10.0f, c.amount), reaper::kHandledRepaint);
        EXPECT_NEAR (trim(), c.expected, 0.005f) << c.amount;
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }

    ProcessorRunner::set (runner.processor->trimParam, 23.9f);
    // 1200 units would add 5 dB to 23.9, but the trim stops at the top, 24.
    mouse (reaper::message::mouseWheel, 0.0f, 0.0f, 1200);
    EXPECT_EQ (trim(), 24.0f);
}

TEST_F (EmbedView, AltClickAndDoubleClickReturnToZeroInOneGestureEach)
{
    struct Case
    {
        int msg;
        juce::ModifierKeys mods;
    };

    for (const auto& c : { Case { reaper::message::leftButtonDown, juce::ModifierKeys::altModifier },
                           Case { reaper::message::leftButtonDoubleClick, {} } })
    {
        ProcessorRunner::set (runner.processor->trimParam, 7.0f);
        GestureCounter gestures (*runner.processor->trimParam);
        testMods = c.mods;
        // Alt on a press and a double-click each set 0 dB at once within one gesture, without
        // starting a drag.
        EXPECT_EQ (mouse (c.msg, kKnobX, kKnobY), reaper::kHandledRepaint);
        EXPECT_EQ (trim(), 0.0f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_FALSE (impl.dragging);
    }

    // A double-click outside the knob is not handled.
    EXPECT_EQ (mouse (reaper::message::leftButtonDoubleClick, 200.0f, 10.0f), 0u) << "double-click off the knob";
}

TEST_F (EmbedView, ClicksOnReadoutOrBarResetTheMaximum)
{
    struct Case
    {
        const char* where;
        float x, y;
        bool resets;
    };

    // clang-format off
    const Case cases[] { { "readout", 150.0f, 40.0f, true }, { "bar", 150.0f, 56.0f, true }, { "value line", 150.0f, 10.0f, false },
                         { "margin", 1.0f, 59.0f, false } };
    // clang-format on

    for (const auto& c : cases)
    {
        // Each case starts from a held maximum of 0.7, so a reset shows as 0.
        runner.processor->peakMax.store (0.7f);
        const auto result = mouse (reaper::message::leftButtonDown, c.x, c.y);
        EXPECT_EQ (result, c.resets ? reaper::kHandledRepaint : 0u) << c.where;
        EXPECT_EQ (runner.processor->peakMax.load(), c.resets ? 0.0f : 0.7f) << c.where;
        // A reset click never starts a drag.
        EXPECT_FALSE (impl.dragging);
    }
}

TEST_F (EmbedView, PaintsIntoFlippedAndUprightBitmapsWithinTheirRows)
{
    for (bool flipped : { false, true })
    {
        SCOPED_TRACE (flipped ? "flipped" : "upright");

        // The bar (bottom 4.48 units) shows −6 dB in accent, then a level above 0 dB in warning.
        impl.shownDb = -100.0f;
        runner.processor->embedPeak[0].store (0.5f);
        // A row span of 333 leaves 33 padding pixels after each 300-pixel row; paddingUntouched
        // checks that none of them is written, upright or flipped.
        EmbedBitmap bitmap (300, 60, 333, flipped);
        ASSERT_EQ (paint (bitmap), 1u);

        // Corners and edges stay background; y 57 lies inside the bar, which spans 53.52 to 58.
        EXPECT_EQ (bitmap.at (0, 0).getARGB(), ui::palette::background.getARGB());
        EXPECT_EQ (bitmap.at (299, 30).getARGB(), ui::palette::background.getARGB());
        // At −6 dB the fill reaches past x 70 but not as far as x 290.
        EXPECT_EQ (bitmap.at (70, 57).getARGB(), ui::palette::accent.getARGB());
        EXPECT_EQ (bitmap.at (290, 57).getARGB(), ui::palette::control.getARGB()) << "above the level";
        EXPECT_TRUE (bitmap.paddingUntouched());

        // 1.5 linear is about +3.5 dB, above 0 dB, so the fill at x 70 turns warning.
        runner.processor->embedPeak[0].store (1.5f);
        testNow += 10.0;
        ASSERT_EQ (paint (bitmap), 1u);
        EXPECT_EQ (bitmap.at (70, 57).getARGB(), ui::palette::warning.getARGB());
        EXPECT_TRUE (bitmap.paddingUntouched());
    }
}
