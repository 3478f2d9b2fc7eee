#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** The plug-in's look: LookAndFeel_V4's dark scheme with the palette's colour table, and its own
    text buttons (optionally with a status dot), combo boxes and tooltips.

    Two optional button properties change a button's text style without subclassing: "dot"
    (bool) draws it like a toggling button, "colour" (ARGB hex) colours a plain button's text.
*/
class OmbraselLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OmbraselLookAndFeel();
    ~OmbraselLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbraselLookAndFeel)
};

} // namespace ui
