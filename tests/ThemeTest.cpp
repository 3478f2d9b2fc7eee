/*
 * Tests ui::OmbraselLookAndFeel and the palette it draws from. Covered are its colour table as
 * seen through findColour, the derived shades, the fonts for text and buttons, and the pixels of a
 * rendered toggle button. It also checks the embedded emblem SVG and its BinaryData lookup by
 * name. Themed and renderButton attach a look-and-feel only while it exists and detach it before
 * it is destroyed.
 */
#include "BinaryData.h"
#include "support/EditorRunner.h"
#include "ui/Fonts.h"
#include "ui/JuceCompat.h"
#include "ui/OmbraselLookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
/** A component that draws through the theme, as every child of the editor does. */
struct Themed
{
    // Attached in the constructor and detached in the destructor body, which runs before the
    // members are destroyed, so the component never points at a freed look-and-feel.
    Themed() { component.setLookAndFeel (&lookAndFeel); }
    ~Themed() { component.setLookAndFeel (nullptr); }

    ui::OmbraselLookAndFeel lookAndFeel;
    juce::Component component;
};

/** Renders a themed text button and returns its pixels. */
juce::Image renderButton (juce::TextButton& button, int w, int h)
{
    // Local to this call; the button is detached from it before returning, so the button may
    // outlive it.
    ui::OmbraselLookAndFeel lookAndFeel;
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, w, h);
    // Taken while the theme is attached, clipped to the button at scale 1, so image pixels match
    // button coordinates.
    auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    button.setLookAndFeel (nullptr);
    return image;
}
} // namespace

// Each id must resolve through the component to the exact ARGB in the table; both outline colours
// are fully transparent.
TEST (Theme, ColourTableReachesComponentsThroughFindColour)
{
    Themed t;
    using namespace juce;

    // clang-format off
    const std::pair<int, uint32> cases[] {
        { ResizableWindow::backgroundColourId, 0xFF0C1112 },  { TextButton::buttonColourId, 0xFF1F2A2B },
        { TextButton::textColourOffId, 0xFFE9E4D8 },          { TextButton::textColourOnId, 0xFFE9E4D8 },
        { ComboBox::backgroundColourId, 0xFF1F2A2B },          { ComboBox::textColourId, 0xFFE9E4D8 },
        { ComboBox::outlineColourId, 0x00000000 },             { ComboBox::arrowColourId, 0xFF82908F },
        { PopupMenu::backgroundColourId, 0xFF131A1B },         { PopupMenu::textColourId, 0xFFE9E4D8 },
        { PopupMenu::highlightedBackgroundColourId, 0xFF1F2A2B }, { PopupMenu::highlightedTextColourId, 0xFF3CC8B4 },
        { TextEditor::backgroundColourId, 0xFF1F2A2B },        { TextEditor::textColourId, 0xFFE9E4D8 },
        { TextEditor::outlineColourId, 0x00000000 },           { TextEditor::focusedOutlineColourId, 0xFF3CC8B4 },
        { CaretComponent::caretColourId, 0xFF3CC8B4 },         { ScrollBar::thumbColourId, 0xFF444D4E },
        { TooltipWindow::backgroundColourId, 0xFF1F2A2B },     { TooltipWindow::textColourId, 0xFFE9E4D8 },
        { AlertWindow::backgroundColourId, 0xFF131A1B },       { AlertWindow::textColourId, 0xFFE9E4D8 },
        { AlertWindow::outlineColourId, 0xFF1F2A2B },          { Label::textColourId, 0xFFE9E4D8 },
    };
    // clang-format on

    for (const auto& [id, argb] : cases)
        EXPECT_EQ (t.component.findColour (id).getARGB(), argb) << "colour id 0x" << String::toHexString (id);

    // An id outside the table keeps the dark scheme's value.
    LookAndFeel_V4 plain;
    // The theme does not set buttonOnColourId, so it must match a plain LookAndFeel_V4.
    EXPECT_EQ (t.component.findColour (TextButton::buttonOnColourId), plain.findColour (TextButton::buttonOnColourId));
}

TEST (Theme, DerivedShadesMatchTheirTable)
{
    using namespace ui::palette;
    // Brightening control by 0.2 gives the scroll-bar thumb colour in the table above, and by 0.35
    // the dot colour of an off button. Alpha factors scale 255, so 0.8 gives 204, 0xCC.
    const std::pair<juce::Colour, juce::uint32> cases[] {
        { control.brighter (0.12f), 0xFF374041 }, { control.brighter (0.2f), 0xFF444D4E },
        { control.brighter (0.35f), 0xFF596161 }, { control.brighter (0.15f), 0xFF3C4546 },
        { text.withAlpha (0.85f), 0xD9E9E4D8 },   { text.withAlpha (0.8f), 0xCCE9E4D8 },
        { sand.withAlpha (0.7f), 0xB2D9C9A3 },    { accent.withAlpha (0.35f), 0x593CC8B4 },
    };

    for (const auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb) << colour.toString();
}

TEST (Theme, FontMakersGiveHeightAndStyle)
{
    const auto bold = ui::boldFont (18.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 18.0f);
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");

    const auto mono = ui::monoFont (13.0f);
    EXPECT_FLOAT_EQ (mono.getHeight(), 13.0f);
    // The mono font uses JUCE's default monospaced face in the regular style.
    EXPECT_EQ (mono.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (mono.getTypefaceStyle(), "Regular");
}

TEST (Theme, ButtonFontIsLargerOnlyForALoneSymbol)
{
    ui::OmbraselLookAndFeel lookAndFeel;
    // A text of one character gets 15 and any longer text 11, including a single letter spaced
    // from another character; every case is bold.
    const std::pair<const char*, float> cases[] {
        { "?", 15.0f }, { "L", 11.0f }, { "\xc3\x98 L", 11.0f }, { "MONO", 11.0f }, { "EN", 11.0f }, { "7", 15.0f },
    };

    for (const auto& [text, height] : cases)
    {
        juce::TextButton button (juce::String::fromUTF8 (text));
        const auto font = lookAndFeel.getTextButtonFont (button, 32);
        EXPECT_FLOAT_EQ (font.getHeight(), height) << text;
        EXPECT_EQ (font.getTypefaceStyle(), "Bold") << text;
    }
}

TEST (Theme, TogglingButtonShowsItsStateInTheDot)
{
    // A toggling button, so the state dot checked below is drawn.
    juce::TextButton button ("MONO");
    button.setClickingTogglesState (true);

    // The dot sits left of the text, the pair centred: (w/2 − (textWidth + 12)/2, h/2 − 3), 6 × 6.
    const auto off = renderButton (button, 108, 32);
    const auto font = ui::OmbraselLookAndFeel().getTextButtonFont (button, 32);
    // With w = 108 the centre is 54. The pair's left edge lies half of (text width + 12) left of
    // it, and 3 more reaches the middle of the 6-pixel dot. Row 16 is the dot's centre, which
    // spans rows 13 to 19 on a 32-pixel button.
    const int dotX = 54 - static_cast<int> ((ui::compat::stringWidth (font, "MONO") + 12.0f) / 2.0f) + 3;
    // Off, the dot is control brightened by 0.35.
    EXPECT_EQ (off.getPixelAt (dotX, 16).getARGB(), 0xFF596161u);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderButton (button, 108, 32);
    // On, the dot takes the accent colour.
    EXPECT_EQ (on.getPixelAt (dotX, 16).getARGB(), ui::palette::accent.getARGB());

    // Outside the rounded background, one pixel in, nothing is painted.
    EXPECT_EQ (on.getPixelAt (0, 16).getAlpha(), 0);
    // At x = 2 the pixel is the control colour of the button's fill.
    EXPECT_EQ (on.getPixelAt (2, 16).getARGB(), ui::palette::control.getARGB());
}

TEST (Theme, EmblemTableAnswersByNameHash)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource ("emblema_pequeno_svg", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, BinaryData::emblema_pequeno_svg);
    EXPECT_EQ (size, BinaryData::emblema_pequeno_svgSize);
    // The byte one past the reported size is zero, so the resource data is followed by a
    // terminator.
    EXPECT_EQ (data[size], 0);

    // Only the hash is compared: another name with the same hash finds the emblem too.
    EXPECT_EQ (BinaryData::getNamedResource ("emblema_pequeno_swH", size), BinaryData::emblema_pequeno_svg);

    // A name with a dot, an empty name and a null pointer all give nullptr and reset size to 0.
    for (const char* other : { "emblema_pequeno.svg", "", static_cast<const char*> (nullptr) })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    EXPECT_STREQ (BinaryData::namedResourceList[0], "emblema_pequeno_svg");
    // The original-filename lookup gives the name with its dot.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("emblema_pequeno_svg"), "emblema_pequeno.svg");
    // Unlike getNamedResource, this lookup refuses the name that only shares the hash.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("emblema_pequeno_swH"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (Theme, EmblemIsAnSvgOfTheThemeThatParses)
{
    // Reads exactly the resource's size in bytes.
    const auto svg = juce::String::fromUTF8 (BinaryData::emblema_pequeno_svg, BinaryData::emblema_pequeno_svgSize);
    const auto xml = juce::parseXML (svg);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("svg"));
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 128 128");
    EXPECT_EQ (xml->getStringAttribute ("color"), "#d7b579");
    EXPECT_NE (xml->getChildByName ("title"), nullptr);
    EXPECT_NE (xml->getChildByName ("desc"), nullptr);
    // The emblem uses the theme's background colour, 0xFF0C1112 in the colour table.
    EXPECT_TRUE (svg.contains ("#0c1112"));

    const auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);
    EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

    // Building the editor must also create its emblem.
    EditorRunner runner;
    EXPECT_NE (runner.editor->emblem, nullptr);
}
