// DORVI's editor inside a host's window, as a DAW shows it: the built VST3 and LV2 loaded through
// JUCE's hosting layer, the editor placed in a window this test makes, real X input through xdotool.
// A click on DORVI must leave the keyboard with the host, and the host's keys must reach it.

#include "editor/EditorLayout.h"
#include "support/NeedsDisplay.h"
#include "support/PluginLoader.h"
#include "support/RunCommand.h"
#include "support/SandboxHome.h"
#include "support/Vst3EditorHost.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The host's window: a top-level component that wants the keyboard and notes every key. */
class HostWindow : public juce::Component
{
public:
    HostWindow() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

CommandResult xdotool (const juce::StringArray& args)
{
    auto result = runCommand ("/usr/bin/xdotool", args);
    pump (200); // time for both the host and the plug-in to take the events
    return result;
}

/** The X window holding the keyboard focus (XGetInputFocus; -f: whatever window it is, not the
    nearest one a window manager would know). */
juce::String focusedWindow() { return runCommand ("/usr/bin/xdotool", { "getwindowfocus", "-f" }).out.trim(); }

class EndToEndKeyboard : public testing::Test
{
protected:
    void SetUp() override { home.setLocale ("LANG", "en_US.UTF-8"); }

    /** The built LV2, installed as a user installs it: the host finds it in ~/.lv2. */
    std::unique_ptr<juce::AudioPluginInstance> loadLv2()
    {
        const auto installed = home.dir().getChildFile (".lv2").getChildFile ("DORVI.lv2");
        installed.getParentDirectory().createDirectory();
        juce::File (DORVI_LV2_BUNDLE).createSymbolicLink (installed, true);
        lv2 = std::make_unique<juce::LV2PluginFormat>();
        return PluginLoader::load (*lv2, DORVI_LV2_URI);
    }

    void expectTheHostKeepsTheKeyboard (juce::AudioPluginInstance& instance);

    /** The built VST3, processing, with its editor in a plain X window as Ardour and REAPER make
        one (vst3Plugin, plainHost). */
    void openTheVst3InAPlainXWindow()
    {
        DORVI_NEEDS_DISPLAY();
        vst3Plugin = std::make_unique<vst3host::Plugin> (DORVI_VST3_BINARY);
        ASSERT_TRUE (vst3Plugin->ready()) << "could not set up " << DORVI_VST3_BINARY;
        ASSERT_TRUE (vst3Plugin->startProcessing (48000.0, 512));

        plainHost = std::make_unique<vst3host::EditorWindow> (*vst3Plugin->controller);
        ASSERT_TRUE (plainHost->ready()) << "the editor did not attach to the host's window";
        pump (500);
    }

    void TearDown() override
    {
        plainHost.reset(); // the editor goes before the plug-in it shows
        vst3Plugin.reset();
    }

    // The sandbox comes first: the LV2 format scans the default folders under HOME when created.
    SandboxHome home;
    juce::VST3PluginFormat vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
    std::unique_ptr<vst3host::Plugin> vst3Plugin;
    std::unique_ptr<vst3host::EditorWindow> plainHost;
};
} // namespace

TEST_F (EndToEndKeyboard, AClickInTheEditorLeavesTheKeyboardWithTheHost)
{
    DORVI_NEEDS_DISPLAY();
    auto instance = PluginLoader::load (vst3, PluginLoader::vst3Bundle());
    ASSERT_NE (instance, nullptr) << "could not load " << PluginLoader::vst3Bundle();
    expectTheHostKeepsTheKeyboard (*instance);
}

TEST_F (EndToEndKeyboard, TheLv2EditorLeavesTheKeyboardWithTheHostToo)
{
    DORVI_NEEDS_DISPLAY();
    auto instance = loadLv2();
    ASSERT_NE (instance, nullptr) << "could not instantiate " << DORVI_LV2_URI;
    expectTheHostKeepsTheKeyboard (*instance);
}

// The value box is the one place DORVI takes the keyboard. In a host whose window is a plain X
// window (Ardour's and REAPER's are), typing into it works, and Return gives the keyboard back.
TEST_F (EndToEndKeyboard, TheValueBoxTypesInAHostWindowAndGivesTheKeyboardBack)
{
    ASSERT_NO_FATAL_FAILURE (openTheVst3InAPlainXWindow());
    auto& plugin = *vst3Plugin;
    auto& host = *plainHost;
    const auto hostWindow = juce::String (static_cast<juce::int64> (host.windowId()));
    for (int i = 0; i < 25 && focusedWindow() != hostWindow; ++i)
    {
        host.takeKeyboard();
        pump (200);
    }
    ASSERT_EQ (focusedWindow(), hostWindow);

    // A click on the knob first: in this host too, the keyboard stays where it was.
    const auto layout = EditorLayout::of (host.getWidth(), host.getHeight());
    const auto knob = layout.trimKnob.getCentre();
    xdotool ({ "mousemove", "--window", hostWindow, juce::String (knob.x), juce::String (knob.y) });
    xdotool ({ "click", "1" });
    EXPECT_EQ (focusedWindow(), hostWindow) << "a click on the trim knob took the keyboard";

    const auto moveTo = [&] (juce::Point<int> p) {
        xdotool ({ "mousemove", "--window", hostWindow, juce::String (p.x), juce::String (p.y) });
    };

    // However the box closes, the keyboard goes back to the host; only Return applies the value.
    struct Closing
    {
        const char* name;
        std::function<void()> close;
        float trimDb;
    };

    const Closing closings[] {
        { "Escape",
          [&] {
              xdotool ({ "key", "Escape" });
          },
          0.0f },
        { "a click on the painted header",
          [&] {
              moveTo ({ layout.header.getX() + 40, layout.header.getCentreY() });
              xdotool ({ "click", "1" });
          },
          0.0f },
        { "Return",
          [&] {
              xdotool ({ "key", "Return" });
          },
          -3.0f },
    };

    for (const auto& c : closings)
    {
        moveTo (layout.trimValueArea.getCentre());
        xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
        xdotool ({ "type", "--delay", "50", "--", "-3" });
        c.close();
        pump (300);

        EXPECT_NEAR (20.0f * std::log10 (plugin.measureGain()), c.trimDb, 0.01f) << c.name;
        EXPECT_EQ (focusedWindow(), hostWindow) << c.name << " left the keyboard with DORVI";

        // The keyboard is the host's again: its space bar reaches it.
        host.takeKeys();
        xdotool ({ "key", "space" });
        bool heard = false;
        for (int i = 0; i < 10 && ! heard; ++i)
        {
            pump (200);
            const auto keys = host.takeKeys();
            heard = std::find (keys.begin(), keys.end(), 0x20ul /* XK_space */) != keys.end();
        }
        EXPECT_TRUE (heard) << "after " << c.name << ", the host's window heard no space";
    }
}

// A host may put the keyboard on the plug-in's own window (jalv does when its window is
// focused; another DORVI's value box may have left it there). The box must still take typing,
// and give the keyboard back to the host's window, never to a window of DORVI's.
TEST_F (EndToEndKeyboard, TheValueBoxTypesWhenTheHostFocusedDorvisOwnWindow)
{
    ASSERT_NO_FATAL_FAILURE (openTheVst3InAPlainXWindow());
    auto& plugin = *vst3Plugin;
    auto& host = *plainHost;
    const auto hostWindow = juce::String (static_cast<juce::int64> (host.windowId()));
    const auto children = runCommand ("/usr/bin/xwininfo", { "-children", "-id", hostWindow }).out;
    const auto dorviWindow = juce::String (children.fromFirstOccurrenceOf ("child:", false, false)
                                               .fromFirstOccurrenceOf ("0x", true, false)
                                               .upToFirstOccurrenceOf (" ", false, false)
                                               .getHexValue64());
    ASSERT_NE (dorviWindow, "0") << children;

    for (int i = 0; i < 25 && focusedWindow() != dorviWindow; ++i)
        xdotool ({ "windowfocus", dorviWindow });
    ASSERT_EQ (focusedWindow(), dorviWindow);

    const auto layout = EditorLayout::of (host.getWidth(), host.getHeight());
    const auto strip = layout.trimValueArea.getCentre();
    xdotool ({ "mousemove", "--window", hostWindow, juce::String (strip.x), juce::String (strip.y) });
    xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
    xdotool ({ "type", "--delay", "50", "--", "-3" });
    xdotool ({ "key", "Return" });
    pump (300);

    EXPECT_NEAR (20.0f * std::log10 (plugin.measureGain()), -3.0f, 0.01f) << "the box took no typing";
    EXPECT_EQ (focusedWindow(), hostWindow) << "the keyboard did not go back to the host's window";
}

void EndToEndKeyboard::expectTheHostKeepsTheKeyboard (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);

    HostWindow host;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    host.setSize (editor->getWidth(), editor->getHeight());
    host.addAndMakeVisible (*editor);
    host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    host.setVisible (true);
    pump (500);

    const auto hostWindow =
        juce::String (static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (host.getPeer()->getNativeHandle())));
    // The host's window takes the keyboard, as a DAW's has it; a loaded machine may take a while
    // to map the window first.
    for (int i = 0; i < 25 && focusedWindow() != hostWindow; ++i)
        xdotool ({ "windowfocus", hostWindow });
    host.grabKeyboardFocus();
    pump (200);
    ASSERT_EQ (focusedWindow(), hostWindow);

    const auto layout = EditorLayout::of (editor->getWidth(), editor->getHeight());
    const auto at = [&] (juce::Point<int> p) {
        return juce::StringArray { "mousemove", "--window", hostWindow, juce::String (p.x), juce::String (p.y) };
    };

    // A click and a drag on the trim knob, a click on a switch and on the meter: the keyboard
    // stays where it was.
    struct Action
    {
        const char* name;
        std::function<void()> run;
    };

    const auto knob = layout.trimKnob.getCentre();
    const Action actions[] {
        { "click on the trim knob",
          [&] {
              xdotool (at (knob));
              xdotool ({ "click", "1" });
          } },
        { "drag on the trim knob",
          [&] {
              xdotool (at (knob));
              xdotool ({ "mousedown", "1" });
              xdotool (at (knob.translated (0, -20)));
              xdotool ({ "mouseup", "1" });
          } },
        { "click on the polarity switch",
          [&] {
              xdotool (at (layout.invLButton.getCentre()));
              xdotool ({ "click", "1" });
          } },
        { "click on the meter",
          [&] {
              xdotool (at (layout.meterArea.getCentre()));
              xdotool ({ "click", "1" });
          } },
        { "click on the language button",
          [&] {
              xdotool (at (layout.langButton.getCentre()));
              xdotool ({ "click", "1" });
          } },
    };

    for (const auto& a : actions)
    {
        a.run();
        EXPECT_EQ (focusedWindow(), hostWindow) << a.name;
    }

    // The host's own shortcut still reaches it.
    host.keys.clear();
    xdotool ({ "key", "space" });
    for (int i = 0; i < 10 && ! host.keys.contains (juce::KeyPress (juce::KeyPress::spaceKey)); ++i)
        pump (200);
    EXPECT_TRUE (host.keys.contains (juce::KeyPress (juce::KeyPress::spaceKey))) << "the host's window heard no space";

    host.removeChildComponent (editor.get());
    editor.reset();
    pump (100);
    instance.releaseResources();
}
