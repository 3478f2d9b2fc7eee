// DORVI's LV2 in Qtractor (Debian's), where there is no VST3: its window opened as a user opens
// it, clicked and typed into with xdotool, the session saved with Ctrl+S and read back.

#include "editor/EditorLayout.h"
#include "support/QtractorSession.h"

#include <gtest/gtest.h>

namespace
{
const EditorLayout layout = EditorLayout::of (500, 300);

std::unique_ptr<QtractorSession> startQtractor()
{
    return std::make_unique<QtractorSession> (juce::File (DORVI_LV2_BUNDLE), juce::File (DORVI_SEQUENCER_STAND_IN));
}
} // namespace

// Ø L, MONO and a typed trim in DORVI's window are changes of Qtractor's parameters: the session
// counts as modified at once, and Save keeps them. Opening the window changes nothing.
TEST (Qtractor, ChangesInDorvisWindowMarkTheSessionAndItsSaveKeepsThem)
{
    const auto qtractor = startQtractor();
    ASSERT_TRUE (qtractor->started()) << qtractor->failure();

    const auto editor = qtractor->openEditor();
    ASSERT_TRUE (editor.exists()) << "DORVI's window did not open";
    juce::Thread::sleep (1000);
    EXPECT_FALSE (qtractor->modified()) << "opening DORVI's window changed the session";

    editor.click (layout.invLButton.getCentre());
    editor.click (layout.monoButton.getCentre());
    editor.click (layout.trimValueArea.getCentre(), 2);
    editor.type ("7,25");
    editor.key ("Return");

    for (int i = 0; i < 50 && ! qtractor->modified(); ++i)
        juce::Thread::sleep (100);
    EXPECT_TRUE (qtractor->modified()) << "Qtractor did not learn of the changes";

    const auto saved = qtractor->save();
    ASSERT_NE (saved, nullptr) << "Ctrl+S saved nothing";

    struct Expected
    {
        const char* name;
        double value;
    };

    for (const auto& e : { Expected { "Trim", 7.25 }, Expected { "Polarity L", 1.0 }, Expected { "Polarity R", 0.0 },
                           Expected { "Mono", 1.0 }, Expected { "Balance", 0.0 } })
        EXPECT_NEAR (QtractorSession::savedParameter (*saved, e.name), e.value, 1e-6) << e.name;
}
