// DORVI's LV2 in MusE (Debian's), which hosts no VST3: the window MusE opens with the song,
// clicked and typed into with xdotool, the song saved with Ctrl+S, read back, and opened again.

#include "editor/EditorLayout.h"
#include "support/MuseSession.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
const EditorLayout layout = EditorLayout::of (500, 300);

struct Expected
{
    const char* name;
    double value;
};

const Expected kChanged[] { { "Trim", 7.25 }, { "Polarity L", 1.0 }, { "Polarity R", 0.0 }, { "Mono", 1.0 }, { "Balance", 0.0 } };

/** Whether a switch shows on: its light, in the accent colour, in DORVI's picture. */
bool showsOn (const RealWindow& editor, juce::Rectangle<int> button)
{
    const auto shot = editor.capture();
    for (int y = button.getY(); y < button.getBottom(); ++y)
        for (int x = button.getX(); x < button.getRight(); ++x)
            if (shot.isValid() && shot.getPixelAt (x, y).getARGB() == ui::palette::accent.getARGB())
                return true;
    return false;
}

/** Clicks a switch until DORVI shows it on. For a moment after MusE shows its window, a click on
    its lower part reaches no window at all (the X server finds only the root there, and DORVI
    never hears it), as a user sees a first click do nothing. Each click is one the window hears
    or none: a switch heard twice would be off again. */
bool switchOn (const RealWindow& editor, juce::Rectangle<int> button)
{
    for (int attempt = 0; attempt < 10 && ! showsOn (editor, button); ++attempt)
    {
        editor.click (button.getCentre());
        for (int i = 0; i < 30 && ! showsOn (editor, button); ++i)
            juce::Thread::sleep (100);
    }
    return showsOn (editor, button);
}

void expectSaved (const juce::File& song, const char* when)
{
    for (const auto& e : kChanged)
        EXPECT_NEAR (MuseSession::savedParameter (song, e.name), e.value, 1e-6) << e.name << ", " << when;
}
} // namespace

// The switches and the value box work from DORVI's window in MusE (its window holds the
// keyboard; DORVI's box takes it while open), MusE saves what they set, and the song opens again
// with them (MusE keeps DORVI's state padded with zeros).
TEST (Muse, ChangesInDorvisWindowAreSavedAndTheSongOpensWithThem)
{
    juce::File saved;
    {
        MuseSession muse (juce::File (DORVI_LV2_BUNDLE));
        ASSERT_TRUE (muse.started()) << muse.failure();

        const auto editor = muse.editor();
        ASSERT_TRUE (switchOn (editor, layout.monoButton)) << "MONO never came on; the windows:\n" << namedWindows();
        ASSERT_TRUE (switchOn (editor, layout.invLButton)) << "Ø L never came on; the windows:\n" << namedWindows();
        editor.click (layout.trimValueArea.getCentre(), 2);
        editor.type ("7,25");
        editor.key ("Return");

        const auto song = muse.save();
        ASSERT_TRUE (song.existsAsFile()) << "Ctrl+S saved nothing; the windows:\n" << namedWindows();
        expectSaved (song, "saved");

        saved = juce::File::createTempFile (".med");
        ASSERT_TRUE (song.copyFileTo (saved));
    }

    MuseSession again (juce::File (DORVI_LV2_BUNDLE), saved);
    ASSERT_TRUE (again.started()) << again.failure();
    const auto song = again.save();
    saved.deleteFile();
    ASSERT_TRUE (song.existsAsFile()) << "Ctrl+S saved nothing after the song was opened again; the windows:\n" << namedWindows();
    expectSaved (song, "after opening the saved song");
}
