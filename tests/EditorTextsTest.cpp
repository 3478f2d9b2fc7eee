/*
 * Checks every label and tooltip the editor sets, in English and Spanish, against strings written
 * out here, plus the painted texts, the information box and how a language switch spreads. A
 * switch goes through the language button, a process-wide language read by isUiEnglish and held in
 * uiLanguageCache, and a settings file under the runner's sandbox home. The tests show an open
 * editor picking up a file written elsewhere within a few timer ticks, and a later editor opening
 * in the language in force. The mono test also covers how labels and enabled states follow the bus
 * layout on each tick.
 */
#include "editor/EditorTexts.h"
#include "support/EditorRunner.h"
#include "support/NeedsDisplay.h"

#include <gtest/gtest.h>

namespace
{
// The literals here hold non-ASCII characters, so they are read explicitly as UTF-8.
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// One language's expected language-button label and tooltips, flagged with that language.
struct Expected
{
    bool english;
    const char* lang;
    const char* langTip;
    const char* invLTip;
    const char* invRTip;
    const char* monoTip;
    const char* trimTip;
    const char* balanceTip;
    const char* meterTip;
};

// Written out in full, with the characters themselves, not through the texts table.
// clang-format off
    const Expected kEnglish {
        true, "EN", "Language: English (click for Spanish)", "Inverts the polarity of the left channel",
        "Inverts the polarity of the right channel", "Sums to mono: (L + R) / 2 on both sides",
        "Gain, −24 to +24 dB\nDrag · Shift + drag = fine · double-click = type · Alt + click = 0 dB",
        "Balance: lowers the opposite side\nShift + drag = fine · double-click = centre",
        "Output true peak and its maximum since the last reset\nClick = reset the maximum",
    };
// clang-format on

// clang-format off
    const Expected kSpanish {
        false, "ES", "Idioma: español (pulsa para inglés)", "Invierte la polaridad del canal izquierdo",
        "Invierte la polaridad del canal derecho", "Suma a mono: (L + R) / 2 por los dos lados",
        "Ganancia, de −24 a +24 dB\nArrastrar · Shift + arrastrar = fino · doble clic = escribir · Alt + clic = 0 dB",
        "Balance: baja el lado contrario\nShift + arrastrar = fino · doble clic = centro",
        "True peak de la salida y su máximo desde el último reinicio\nClic = reiniciar el máximo",
    };
// clang-format on

void expectTexts (DorviEditor& e, const Expected& x)
{
    // The trace names the language, so a failure shows which set was being checked.
    SCOPED_TRACE (x.english ? "English" : "Spanish");
    EXPECT_EQ (e.langButton.getButtonText(), u (x.lang));
    EXPECT_EQ (e.langButton.getTooltip(), u (x.langTip));
    EXPECT_EQ (e.invLButton.getTooltip(), u (x.invLTip));
    EXPECT_EQ (e.invRButton.getTooltip(), u (x.invRTip));
    EXPECT_EQ (e.monoButton.getTooltip(), u (x.monoTip));
    EXPECT_EQ (e.trimKnob.getTooltip(), u (x.trimTip));
    EXPECT_EQ (e.balanceKnob.getTooltip(), u (x.balanceTip));
    EXPECT_EQ (e.meterHit.getTooltip(), u (x.meterTip));

    // These labels are the same in both languages; checking them with each set catches a switch
    // that changes them.
    EXPECT_EQ (e.invLButton.getButtonText(), u ("Ø L"));
    EXPECT_EQ (e.invRButton.getButtonText(), u ("Ø R"));
    EXPECT_EQ (e.monoButton.getButtonText(), "MONO");
    EXPECT_EQ (e.infoButton.getButtonText(), "?");
    // The info button has no tooltip in either language.
    EXPECT_EQ (e.infoButton.getTooltip(), "");
}
} // namespace

TEST (EditorTexts, EveryTextAndTooltipInBothLanguages)
{
    for (const auto* expected : { &kEnglish, &kSpanish })
    {
        // Each language gets a fresh editor built with that flag as its starting language.
        EditorRunner r (expected->english);
        expectTexts (*r.editor, *expected);
    }
}

TEST (EditorTexts, TooltipsUseTheTrueMinusAndMiddleDot)
{
    EditorRunner r;
    const auto tip = r.editor->trimKnob.getTooltip();
    // The tooltip must hold the code points the test's name refers to, and the ASCII form "-24"
    // must not appear.
    EXPECT_TRUE (tip.containsChar (0x2212));
    EXPECT_TRUE (tip.containsChar (0x00b7));
    EXPECT_FALSE (tip.contains ("-24"));
}

TEST (EditorTexts, PaintedTextsInBothLanguages)
{
    EXPECT_EQ (texts::subtitle.in (true), "GAIN");
    EXPECT_EQ (texts::subtitle.in (false), "GANANCIA");
    EXPECT_EQ (texts::footer.in (true), u ("latency 0 · output true peak 4× (BS.1770)"));
    EXPECT_EQ (texts::footer.in (false), u ("latencia 0 · true peak 4× (BS.1770) de la salida"));
}

TEST (EditorTexts, ToggleSwitchesLanguageForThisAndLaterEditorsAndWritesIt)
{
    EditorRunner first (true);
    // The click is delivered through the message loop, so the loop has to run before the switch
    // shows.
    first.editor->langButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    expectTexts (*first.editor, kSpanish);
    // The language is process-wide, which is why the second editor below opens in Spanish.
    EXPECT_FALSE (isUiEnglish());

    const auto file = first.runner.home.settingsFile();
    ASSERT_TRUE (file.existsAsFile());
    // Spanish is stored as val "0" and English as "1".
    EXPECT_EQ (juce::parseXML (file)->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "0");

    // A second instance in the same process opens in the new language.
    DorviAudioProcessor secondProcessor;
    // Created after the switch, this editor must open in the language in force.
    std::unique_ptr<juce::AudioProcessorEditor> second (secondProcessor.createEditor());
    expectTexts (dynamic_cast<DorviEditor&> (*second), kSpanish);

    first.editor->langButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    expectTexts (*first.editor, kEnglish);
    // Switching back rewrites the same file.
    EXPECT_EQ (juce::parseXML (file)->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "1");
}

// The other format's binary in the same host keeps its own copy of the language: a switch made
// there reaches this editor through the settings file, at one of its next ticks.
TEST (EditorTexts, ASwitchWrittenByAnotherBinaryReachesAnOpenEditor)
{
    EditorRunner r (true);
    expectTexts (*r.editor, kEnglish);

    for (const auto* expected : { &kSpanish, &kEnglish })
    {
        const auto file = r.runner.home.settingsFile();
        // The sandbox home may lack the settings folder, and replaceWithText needs that folder to
        // exist.
        file.getParentDirectory().createDirectory();
        // Writes the file as another binary would, holding only the lang value.
        ASSERT_TRUE (file.replaceWithText (
            juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lang\" val=\"")
            + (expected->english ? "1" : "0") + "\"/>\n</PROPERTIES>\n"));

        // Fifteen ticks bound how long the editor may take: it has to notice the file within them.
        for (int tick = 0; tick < 15; ++tick)
            r.editor->timerCallback();

        expectTexts (*r.editor, *expected);
    }
}

TEST (EditorTexts, InformationBoxInBothLanguages)
{
    struct Case
    {
        bool english;
        const char* begins;
        const char* button;
    };

    const Case cases[] { { true, "Gain utility by Corvanthelle. Free.\n\n", "Close" },
                         { false, "Utilidad de ganancia de Corvanthelle. Gratis.\n\n", "Cerrar" } };

    for (const auto& c : cases)
    {
        // Each case gets its own sandbox, so no settings file from another case affects the
        // language read.
        SandboxHome home;
        // Sets the cached language directly instead of clicking, since infoBoxOptions is static
        // and needs no editor.
        uiLanguageCache.store (c.english ? 1 : 0);
        const auto options = DorviEditor::infoBoxOptions();
        EXPECT_EQ (options.getTitle(), "DORVI 1.0.0");
        EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::InfoIcon);
        // Only the opening is pinned; the rest of the message must at least mention the ±24 dB
        // range.
        EXPECT_TRUE (options.getMessage().startsWith (u (c.begins))) << options.getMessage();
        EXPECT_TRUE (options.getMessage().contains (u ("±24 dB")));
        EXPECT_EQ (options.getNumButtons(), 1);
        EXPECT_EQ (options.getButtonText (0), c.button);
        EXPECT_EQ (options.getAssociatedComponent(), nullptr);
    }
}

TEST (EditorTexts, MonoTrackLayoutAndItsReturnWithinOneTick)
{
    EditorRunner r (true, 1);
    auto& e = *r.editor;

    // The one-channel runner starts in the mono layout. The left inversion button loses its side
    // letter, and the right, mono and balance controls are disabled.
    EXPECT_TRUE (e.monoLayout);
    EXPECT_EQ (e.invLButton.getButtonText(), u ("Ø"));
    EXPECT_FALSE (e.invRButton.isEnabled());
    EXPECT_FALSE (e.monoButton.isEnabled());
    EXPECT_FALSE (e.balanceKnob.isEnabled());
    // Disabled buttons draw at 0.35 alpha; the tolerance allows for how the alpha is stored.
    EXPECT_NEAR (e.invRButton.getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (e.monoButton.getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ (e.invLButton.getAlpha(), 1.0f);

    // The host switches the track to stereo: one timer tick restores the stereo layout.
    r.processor().setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    // A single tick must be enough to notice the new layout and restore the labels, enabled states
    // and full alpha.
    e.timerCallback();

    EXPECT_FALSE (e.monoLayout);
    EXPECT_EQ (e.invLButton.getButtonText(), u ("Ø L"));
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.invRButton, &e.monoButton, &e.balanceKnob })
        EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (e.invRButton.getAlpha(), 1.0f);
    EXPECT_EQ (e.monoButton.getAlpha(), 1.0f);
}

TEST (EditorTexts, InfoButtonOpensTheBoxInTheLanguageInForce)
{
    DORVI_NEEDS_DISPLAY();
    EditorRunner r (false);
    auto& desktop = juce::Desktop::getInstance();

    r.editor->infoButton.triggerClick();
    // The box opens through the message loop, so the loop is pumped before the desktop is
    // searched.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::AlertWindow* box = nullptr;
    // Scans every desktop window and keeps the last AlertWindow found.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            box = w;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "DORVI 1.0.0");
    EXPECT_EQ (box->getNumButtons(), 1);

    // Only TextButton children count; the single one must carry the Spanish close label.
    juce::StringArray buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ({ "Cerrar" }));

    // Closes the box and pumps the loop so it is gone before the runner is destroyed.
    box->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
