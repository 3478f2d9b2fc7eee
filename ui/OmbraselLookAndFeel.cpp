/*
 * Gives JUCE components the palette's colours and its own drawing for text buttons, combo boxes
 * and tooltips. The constructor fills the colour table once. The drawing overrides then paint
 * fixed shapes from palette constants and ignore the colour passed in. drawButtonText picks one of
 * two layouts. Toggling buttons, and any button with the "dot" property, get a status dot left of
 * the label. Every other button gets centred text in the colour named by its "colour" property.
 */
#include "ui/OmbraselLookAndFeel.h"

#include "ui/Fonts.h"
#include "ui/JuceCompat.h"
#include "ui/Palette.h"

namespace ui
{

OmbraselLookAndFeel::OmbraselLookAndFeel()
{
    using namespace juce;

    // Each pair is applied through setColour below, so adding a row is enough to theme another
    // colour ID.
    const std::pair<int, Colour> table[] {
        { ResizableWindow::backgroundColourId, palette::background },
        { TextButton::buttonColourId, palette::control },
        { TextButton::textColourOffId, palette::text },
        { TextButton::textColourOnId, palette::text },
        { ComboBox::backgroundColourId, palette::control },
        { ComboBox::textColourId, palette::text },
        { ComboBox::outlineColourId, Colours::transparentBlack },
        { ComboBox::arrowColourId, palette::textMuted },
        { PopupMenu::backgroundColourId, palette::panel },
        { PopupMenu::textColourId, palette::text },
        { PopupMenu::highlightedBackgroundColourId, palette::control },
        { PopupMenu::highlightedTextColourId, palette::accent },
        { TextEditor::backgroundColourId, palette::control },
        { TextEditor::textColourId, palette::text },
        { TextEditor::outlineColourId, Colours::transparentBlack },
        { TextEditor::focusedOutlineColourId, palette::accent },
        { CaretComponent::caretColourId, palette::accent },
        { ScrollBar::thumbColourId, palette::control.brighter (0.2f) },
        { TooltipWindow::backgroundColourId, palette::control },
        { TooltipWindow::textColourId, palette::text },
        { AlertWindow::backgroundColourId, palette::panel },
        { AlertWindow::textColourId, palette::text },
        { AlertWindow::outlineColourId, palette::control },
        { Label::textColourId, palette::text },
    };

    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

OmbraselLookAndFeel::~OmbraselLookAndFeel() = default;

// The background is inset by 1 px with 4 px corners. jmax keeps the size from going negative on
// buttons under 2 px.
void OmbraselLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Hovering or pressing lightens the button by the same amount.
    const bool lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    g.setColour (lit ? palette::control.brighter (0.12f) : palette::control);
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (juce::jmax (button.getWidth() - 2, 0)),
                            static_cast<float> (juce::jmax (button.getHeight() - 2, 0)), 4.0f);
}

juce::Font OmbraselLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    const auto text = button.getButtonText();
    // For example, "?" gets 15 pt, while "A" and "OK" get 11 pt.
    const bool single = text.length() == 1;

    // A lone symbol ("?") reads better larger; letters and longer labels share one size.
    return boldFont (single && ! juce::CharacterFunctions::isLetter (text[0]) ? 15.0f : 11.0f);
}

void OmbraselLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // Uses the same font getTextButtonFont returns, so the width measured below matches the text
    // drawn.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    const int w = button.getWidth();
    const int h = button.getHeight();
    const auto text = button.getButtonText();

    // A button without the "dot" property reads it as false.
    if (button.getClickingTogglesState() || static_cast<bool> (button.getProperties().getWithDefault ("dot", false)))
    {
        const float textWidth = compat::stringWidth (font, text);
        const bool on = button.getToggleState();

        g.setColour (on ? palette::accent : palette::control.brighter (0.35f));
        // The group width is the text width, capped at w - 20, plus 12 for the 6 px dot and a 6 px
        // gap. With w = 100 and 40 px of text, the group is 52, dotX is 24 and the text starts at
        // 36.
        const float groupWidth = juce::jmin (textWidth, static_cast<float> (w - 20)) + 12.0f;
        const float dotX = static_cast<float> (w / 2) - groupWidth / 2.0f;
        const float dotY = static_cast<float> (h / 2 - 3);
        g.fillEllipse (dotX, dotY, 6.0f, 6.0f);

        // jmin keeps the text's start inside the button.
        const int textX = juce::jmin (static_cast<int> (dotX + 12.0f), w);
        g.setColour (shouldDrawButtonAsHighlighted || on ? palette::text : palette::text.withAlpha (0.8f));
        // The text is fitted on one line and may be squeezed to 70% of its width before it is
        // shortened.
        g.drawFittedText (text, textX, 0, juce::jmax (w - textX - 4, 0), h, juce::Justification::centredLeft, 1, 0.7f);
        return;
    }

    // The "colour" property is read as a string for Colour::fromString and defaults to the
    // palette's text colour. When not hovered, the text uses alpha 0xD9, about 85%.
    const auto colourText = button.getProperties().getWithDefault ("colour", palette::text.toString()).toString();
    const auto colour = juce::Colour::fromString (colourText);
    g.setColour (shouldDrawButtonAsHighlighted ? colour : colour.withAlpha (static_cast<juce::uint8> (0xD9)));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h)),
                juce::Justification::centred, false);
}

juce::Font OmbraselLookAndFeel::getPopupMenuFont() { return boldFont (13.0f); }

void OmbraselLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    g.setColour (palette::control);
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (juce::jmax (width - 2, 0)),
                            static_cast<float> (juce::jmax (height - 2, 0)), 4.0f);

    // The arrow is centred 12 px from the right edge: 8 px wide and 5 px tall.
    const float ax = static_cast<float> (width - 12);
    const float cy = static_cast<float> (height) * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (ax - 4.0f, cy - 2.0f, ax + 4.0f, cy - 2.0f, ax, cy + 3.0f);
    g.setColour (palette::textMuted);
    g.fillPath (arrow);
}

juce::Font OmbraselLookAndFeel::getComboBoxFont (juce::ComboBox&) { return boldFont (12.0f); }

void OmbraselLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // On a 120 px box, the label spans x 6 to 102. That leaves room for the arrow, which sits at
    // 104 to 112.
    label.setBounds (6, 0, box.getWidth() - 24, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void OmbraselLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (palette::control);
    g.setColour (palette::text);
    g.setFont (compat::plainFont (13.0f));
    // The text is inset 8 px at the sides and 4 px at the top and bottom, and may wrap onto up to
    // four lines.
    g.drawFittedText (text, 8, 4, juce::jmax (width - 16, 0), juce::jmax (height - 8, 0), juce::Justification::centredLeft, 4,
                      0.0f);
}

} // namespace ui
