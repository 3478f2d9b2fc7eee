// DORVI in the real DAW: Ardour, started on a session with DORVI's LV2 and VST3 on a stereo and a
// mono track, driven with xdotool as a person drives it (on a display with a window manager), its
// transport read through its OSC surface. The hosts the other suites build are simulations; this
// one is what Linux users mix in.

#include "editor/EditorLayout.h"
#include "support/ArdourSession.h"
#include "support/SurfacePixels.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using Format = ArdourSession::Format;

const char* formatName (Format f) { return f == Format::lv2 ? "LV2" : "VST3"; }

/** One Ardour for the whole suite: starting it costs seconds, and every check leaves it as it found it. */
class Ardour : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // DORVI.vst3, three folders above the binary built inside it.
        const auto vst3 = juce::File (DORVI_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        session = std::make_unique<ArdourSession> (vst3, juce::File (DORVI_LV2_BUNDLE));
    }

    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (session->started()) << session->failure();
        session->stopTransport();
    }

    /** A click on Ardour's own window (its editor canvas), as a user returns to the DAW. */
    static void clickArdour()
    {
        const auto main = session->mainWindow();
        ASSERT_TRUE (main.exists());
        main.click ({ 600, 250 });
    }

    /** The space bar starts Ardour's transport, and stops it again. */
    static void expectTheSpaceBarWorks (const std::string& after)
    {
        const auto main = session->mainWindow();
        main.key ("space");
        const bool started = session->waitUntilRolling (true);
        main.key ("space");
        const bool stopped = session->waitUntilRolling (false);

        EXPECT_TRUE (started) << "the space bar did not start the transport after " << after;
        EXPECT_TRUE (stopped) << "the space bar did not stop the transport after " << after;

        if (started && ! stopped)
            clickArdour(); // leave it stopped for the next check
        if (started && ! stopped)
            main.key ("space");
    }

    static inline std::unique_ptr<ArdourSession> session;
    const EditorLayout layout = EditorLayout::of (500, 300);
};
} // namespace

TEST_F (Ardour, BothFormatsOpenTheirEditorsOnBothTracks)
{
    for (const char* track : { "Stereo", "Mono" })
        for (const auto format : { Format::lv2, Format::vst3 })
        {
            const auto window = session->pluginWindow (track, format);
            EXPECT_TRUE (window.exists()) << track << ", " << formatName (format);
            EXPECT_TRUE (session->editorIn (window).exists()) << "no DORVI editor in " << track << ", " << formatName (format);
        }
}

// Ardour's shortcuts are its users' hands on the transport: no gesture on DORVI may take them.
TEST_F (Ardour, TheSpaceBarWorksAfterEveryGestureOnDorviInBothFormats)
{
    struct Gesture
    {
        const char* name;
        std::function<void (const RealWindow&)> perform;
    };

    const auto valueStrip = layout.trimValueArea.getCentre();
    const Gesture gestures[] {
        { "a click on the trim knob", [&] (const RealWindow& e) { e.click (layout.trimKnob.getCentre()); } },
        { "a second click on the trim knob", [&] (const RealWindow& e) { e.click (layout.trimKnob.getCentre()); } },
        { "a drag of the trim knob",
          [&] (const RealWindow& e) { e.drag (layout.trimKnob.getCentre(), layout.trimKnob.getCentre().translated (0, -30)); } },
        { "two clicks on Ø L",
          [&] (const RealWindow& e) {
              e.click (layout.invLButton.getCentre());
              e.click (layout.invLButton.getCentre());
          } },
        { "a click on the meter", [&] (const RealWindow& e) { e.click (layout.meterArea.getCentre()); } },
        { "the value box closed with Return",
          [&] (const RealWindow& e) {
              e.click (valueStrip, 2);
              e.type ("-3");
              e.key ("Return");
          } },
        { "the value box closed with Escape",
          [&] (const RealWindow& e) {
              e.click (valueStrip, 2);
              e.key ("Escape");
          } },
    };

    for (const auto format : { Format::lv2, Format::vst3 })
    {
        const auto editor = session->editorIn (session->pluginWindow ("Stereo", format));
        ASSERT_TRUE (editor.exists());
        clickArdour();

        for (int round = 1; round <= 3; ++round)
            for (const auto& gesture : gestures)
            {
                gesture.perform (editor);
                expectTheSpaceBarWorks (std::string (gesture.name) + " in the " + formatName (format) + "'s editor, round "
                                        + std::to_string (round));
            }
    }
}

// Typing in the value box reaches DORVI in the real host too, whether the plug-in's window was
// active before the double-click or not, and the host has its keyboard back afterwards. Ardour
// saves the VST3's parameters in its session, so the value is read there.
TEST_F (Ardour, TheValueBoxTakesTypingAndGivesTheKeyboardBack)
{
    const auto editor = session->editorIn (session->pluginWindow ("Stereo", Format::vst3));
    ASSERT_TRUE (editor.exists());

    const auto trimInTheSession = [] {
        const auto saved = session->savedSession();
        if (saved == nullptr)
            return -1.0;
        for (auto* route : saved->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("id") == "90002")
                    if (auto* trim = processor->getChildByAttribute ("name", "Trim"))
                        return trim->getDoubleAttribute ("value");
        return -1.0;
    };

    struct Case
    {
        const char* before;
        std::function<void()> prepare;
        const char* typed;
        double normalised;
    };

    const Case cases[] {
        { "with Ardour's own window active", [] { clickArdour(); }, "-3", (-3.0 + 24.0) / 48.0 },
        { "with the plug-in's window active", [&] { editor.click (layout.header.getCentre()); }, "6,5", (6.5 + 24.0) / 48.0 },
    };

    for (const auto& c : cases)
    {
        c.prepare();
        juce::Thread::sleep (500);
        editor.click (layout.trimValueArea.getCentre(), 2);
        editor.type (c.typed);
        editor.key ("Return");
        expectTheSpaceBarWorks (std::string ("typing and Return in the VST3's value box ") + c.before);
        EXPECT_NEAR (trimInTheSession(), c.normalised, 1e-6) << "the typed trim did not arrive " << c.before;
    }
}

namespace
{
// What Ardour holds for a processor of the Stereo track, as it saves it.
std::unique_ptr<juce::XmlElement> savedProcessor (const ArdourSession& session, Format format)
{
    auto saved = session.savedSession();
    const juce::String id = format == Format::lv2 ? "90001" : "90002";
    if (saved != nullptr)
        for (auto* route : saved->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("id") == id)
                    return std::make_unique<juce::XmlElement> (*processor);
    return nullptr;
}

/** A control of a processor as saved: its value (the host's 0..1 for the VST3, the port's own
    units for the LV2), or NaN when it is not there. */
double controlValue (const juce::XmlElement& processor, const char* name)
{
    for (auto* c : processor.getChildWithTagNameIterator ("Controllable"))
        if (c->getStringAttribute ("name") == name)
            return c->getDoubleAttribute ("value");
    return std::nan ("");
}

/** The values of the points on a control's automation lane, in time order. */
std::vector<double> automationValues (const juce::XmlElement& processor, const char* name)
{
    juce::String parameter;
    for (auto* c : processor.getChildWithTagNameIterator ("Controllable"))
        if (c->getStringAttribute ("name") == name)
            parameter = "parameter-" + c->getStringAttribute ("parameter");

    std::vector<double> values;
    if (const auto* automation = processor.getChildByName ("Automation"))
        for (auto* list : automation->getChildWithTagNameIterator ("AutomationList"))
            if (list->getStringAttribute ("automation-id") == parameter)
                if (const auto* events = list->getChildByName ("events"))
                    for (const auto& line : juce::StringArray::fromLines (events->getAllSubText()))
                        if (line.trim().isNotEmpty())
                            values.push_back (line.trim().fromLastOccurrenceOf (" ", false, false).getDoubleValue());
    return values;
}
} // namespace

// A change made in DORVI's own window is a change of Ardour's control: its generic controls show
// it, and its session keeps it. The LV2's controls are its ports, which the window writes.
TEST_F (Ardour, AChangeInEitherFormatsWindowReachesArdoursControls)
{
    struct Case
    {
        Format format;
        double trim; // 7,25 dB as each format's control holds it
    };

    for (const auto& c : { Case { Format::lv2, 7.25 }, Case { Format::vst3, (7.25 + 24.0) / 48.0 } })
    {
        const auto editor = session->editorIn (session->pluginWindow ("Stereo", c.format));
        ASSERT_TRUE (editor.exists());
        editor.click (layout.trimValueArea.getCentre(), 2);
        editor.type ("7,25");
        editor.key ("Return");
        editor.click (layout.invLButton.getCentre());
        editor.click (layout.monoButton.getCentre());

        const auto saved = savedProcessor (*session, c.format);
        ASSERT_NE (saved, nullptr);
        EXPECT_NEAR (controlValue (*saved, "Trim"), c.trim, 1e-6) << formatName (c.format);
        EXPECT_DOUBLE_EQ (controlValue (*saved, "Polarity L"), 1.0) << formatName (c.format);
        EXPECT_DOUBLE_EQ (controlValue (*saved, "Mono"), 1.0) << formatName (c.format);
    }
}

// The session opens with the trim's lane of every DORVI in Touch: a drag in DORVI's window while
// the transport rolls is recorded, inside the gesture, and the trim stays where the drag left it
// when the transport stops.
TEST_F (Ardour, ADragInEitherFormatsWindowIsRecordedAsAutomationAndKept)
{
    for (const auto format : { Format::lv2, Format::vst3 })
    {
        const auto editor = session->editorIn (session->pluginWindow ("Stereo", format));
        ASSERT_TRUE (editor.exists());

        const auto before = savedProcessor (*session, format);
        ASSERT_NE (before, nullptr);
        const double trimBefore = controlValue (*before, "Trim");

        session->startTransport();
        ASSERT_TRUE (session->waitUntilRolling (true)) << formatName (format);
        editor.drag (layout.trimKnob.getCentre(), layout.trimKnob.getCentre().translated (0, -60));
        juce::Thread::sleep (300);
        session->stopTransport();

        const auto after = savedProcessor (*session, format);
        ASSERT_NE (after, nullptr);
        const auto recorded = automationValues (*after, "Trim");
        const double trimAfter = controlValue (*after, "Trim");

        ASSERT_GE (recorded.size(), 2u) << "the drag in the " << formatName (format) << "'s window was not recorded";
        EXPECT_GT (*std::max_element (recorded.begin(), recorded.end()), trimBefore) << formatName (format);
        EXPECT_GT (trimAfter, trimBefore) << "the trim went back when the transport stopped, " << formatName (format);
    }
}

// One click on EN / ES in the LV2's window switches the VST3's window too: the two formats are two
// binaries, each with its own copy of the language, and the settings file is what they share.
TEST_F (Ardour, TheLanguageSwitchReachesTheOtherFormatsWindow)
{
    const auto lv2 = session->editorIn (session->pluginWindow ("Stereo", Format::lv2));
    const auto vst3 = session->editorIn (session->pluginWindow ("Stereo", Format::vst3));
    ASSERT_TRUE (lv2.exists() && vst3.exists());

    // The VST3's language button, as painted: it reads EN or ES.
    const auto button = [&] { return vst3.capture().getClippedImage (layout.langButton); };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto waitFor = [&] (auto&& condition) {
        for (int i = 0; i < 25; ++i, juce::Thread::sleep (200))
            if (condition())
                return true;
        return false;
    };

    const auto english = button();
    ASSERT_TRUE (english.isValid());

    lv2.click (layout.langButton.getCentre());
    EXPECT_TRUE (session->dorviSettingsFile().loadFileAsString().contains ("val=\"0\""));
    EXPECT_TRUE (waitFor ([&] { return ! same (button(), english); })) << "the VST3's window stayed in English";

    lv2.click (layout.langButton.getCentre());
    EXPECT_TRUE (session->dorviSettingsFile().loadFileAsString().contains ("val=\"1\""));
    EXPECT_TRUE (waitFor ([&] { return same (button(), english); })) << "the VST3's window did not come back to English";
}

// DORVI's face in the mixer strip (Ardour's inline display for LV2): found in the mixer by its
// background colour, which nothing of Ardour's own paints; the signal (a swelling sweep) moves
// its bars. The plug-in windows are set aside meanwhile, as a user would to see the mixer.
TEST_F (Ardour, TheMixerStripShowsDorvisTruePeakAndItMoves)
{
    const auto main = session->mainWindow();
    ASSERT_TRUE (main.exists());

    std::vector<RealWindow> pluginWindows;
    for (const char* track : { "Stereo", "Mono" })
        for (const auto format : { Format::lv2, Format::vst3 })
            pluginWindows.push_back (session->pluginWindow (track, format));

    const struct Aside
    {
        const std::vector<RealWindow>& windows;
        ~Aside()
        {
            for (const auto& w : windows)
                w.restore();
            session->action ("Common/show-editor");
        }
    } aside { pluginWindows };

    for (const auto& w : pluginWindows)
        w.minimise();
    ASSERT_TRUE (session->action ("Common/show-mixer"));

    // The displays: runs of columns holding DORVI's background, each with the rows it spans.
    const auto findDisplays = [] (const juce::Image& shot) {
        std::vector<juce::Rectangle<int>> found;
        juce::Rectangle<int> current;
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            int top = -1, bottom = -1;
            for (int y = 0; y < shot.getHeight(); ++y)
                if (shot.getPixelAt (x, y).getARGB() == ui::palette::background.getARGB())
                    bottom = y, top = top < 0 ? y : top;

            if (top >= 0 && bottom - top >= 10)
                current = current.isEmpty() ? juce::Rectangle<int> (x, top, 1, bottom - top + 1)
                                            : current.getUnion ({ x, top, 1, bottom - top + 1 });
            else if (! current.isEmpty())
                found.push_back (std::exchange (current, {}));
        }

        // A strip's picture has half its width for height, within Ardour's limit: anything else
        // in the same colour (a sliver of an editor on its way to the task bar, say) is not one.
        found.erase (std::remove_if (found.begin(), found.end(),
                                     [] (auto r) {
                                         return r.getWidth() < 40 || r.getWidth() > 400
                                                || std::abs (r.getHeight() - juce::jmin ((r.getWidth() + 1) / 2, 112)) > 2;
                                     }),
                     found.end());
        return found;
    };

    std::vector<juce::Image> shots;
    std::vector<juce::Rectangle<int>> displays;
    for (int i = 0; i < 25 && displays.empty(); ++i, juce::Thread::sleep (200))
    {
        shots = { main.capture() };
        displays = findDisplays (shots[0]);
    }

    ASSERT_FALSE (displays.empty()) << "no DORVI inline display in Ardour's mixer";
    const auto again = findDisplays (main.capture());
    EXPECT_TRUE (! again.empty() && again.front() == displays.front()) << "the display moved";
    const auto display = displays.front(); // the stereo track's LV2, the first strip's first plug-in

    for (int i = 0; i < 6; ++i)
    {
        juce::Thread::sleep (400);
        shots.push_back (main.capture());
    }

    const auto bars = [&] (const juce::Image& shot) {
        int n = 0;
        for (int y = display.getY(); y < display.getBottom(); ++y)
            for (int x = display.getX(); x < display.getRight(); ++x)
                n += shot.getPixelAt (x, y).getARGB() == ui::palette::accent.getARGB() ? 1 : 0;
        return n;
    };
    const auto picture = [&] (const juce::Image& shot) { return shot.getClippedImage (display).createCopy(); };

    int lit = 0, changes = 0;
    for (size_t i = 0; i < shots.size(); ++i)
    {
        lit += bars (shots[i]) > 0 ? 1 : 0;
        if (i > 0)
            changes += differingPixels (picture (shots[i - 1]), picture (shots[i])) > 0 ? 1 : 0;
    }

    EXPECT_GE (lit, 4) << "the bars stayed dark with a signal playing";
    EXPECT_GE (changes, 3) << "the display did not follow the signal";

    // The picture of the README, when asked for.
    if (const auto* path = std::getenv ("DORVI_ARDOUR_SCREENSHOT"))
    {
        const auto& last = shots.back();
        const auto area =
            juce::Rectangle<int> (display.getX() - 12, 88, 240, last.getHeight() - 88).getIntersection (last.getBounds());
        juce::File (path).deleteFile();
        juce::FileOutputStream out ((juce::File (path)));
        juce::PNGImageFormat().writeImageToStream (last.getClippedImage (area), out);
    }
}
