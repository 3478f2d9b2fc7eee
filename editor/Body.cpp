/*
 * Draws the editor's body from the owner editor's layout and state, and opens the trim value
 * editor on a double-click inside the trim value area. paint reads everything through owner:
 * layout rectangles, the processor's trim and balance parameters, the optional emblem and the
 * meter reading. It fills the background first and paints each later piece over it: header, trim
 * knob with caption, box and value, balance knob and value, meter column, then footer.
 */
#include "editor/DorviEditor.h"

#include "editor/EditorTexts.h"
#include "editor/MeterColumn.h"
#include "processor/ValueFormat.h"
#include "ui/DrawKnob.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
// Local shorthand for the float rectangles that drawText and drawWithin take here.
juce::Rectangle<float> floatRect (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).toFloat(); }
} // namespace

DorviEditor::Body::Body (DorviEditor* ownerEditor) : owner (ownerEditor) {}

DorviEditor::Body::~Body() = default;

// On the double-click itself, after its presses: a press closes an open box (see
// DorviEditor::mouseDown), and the box must not close again as soon as it opens.
void DorviEditor::Body::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (owner->layout.trimValueArea.contains (e.getPosition()))
        owner->openValueEditor();
}

void DorviEditor::Body::paint (juce::Graphics& g)
{
    using namespace ui;
    const auto& editor = *owner;
    const auto& processor = editor.processorRef;
    const auto& layout = editor.layout;
    // With one input channel the balance knob and its value are drawn at kDimmedAlpha instead of
    // full opacity.
    const bool oneChannel = processor.getTotalNumInputChannels() == 1;

    const int headerHeight = layout.header.getHeight();
    const auto& footer = layout.footer;
    const auto centred = juce::Justification::centred;

    g.fillAll (palette::background);

    g.setColour (palette::panel);
    g.fillRect (layout.header);

    // The emblem is optional; its box is 28 wide and inset 10 from the header's top and bottom,
    // and jmax gives a header under 20 high a zero-height box instead of a negative one.
    if (editor.emblem != nullptr)
        editor.emblem->drawWithin (g, floatRect (10, 10, 28, juce::jmax (headerHeight - 20, 0)),
                                   juce::RectanglePlacement::centred, 1.0f);

    g.setColour (palette::text);
    g.setFont (boldFont (18.0f));
    g.drawText (texts::title, floatRect (52, 0, 80, headerHeight), juce::Justification::centredLeft, true);

    const int langLeft = layout.langButton.getX();
    g.setColour (palette::textMuted);
    g.setFont (boldFont (12.0f));
    // The subtitle ends 10 short of the language button: with langLeft 300 it spans x 126 to 290;
    // once langLeft is at most 136 its width is 0.
    g.drawText (texts::subtitle.get(),
                floatRect (juce::jmin (langLeft, 136) - 10, 0, juce::jmax (langLeft - 136, 0), headerHeight),
                juce::Justification::centredLeft, true);

    const auto trimBounds = layout.trimKnob;
    const auto& trim = *processor.trimParam;
    // The knob angle comes from the parameter's own 0..1 mapping, so the knob follows any skew in
    // its range.
    drawKnob (g, palette::sand, trimBounds.reduced (4).toFloat(), trim.convertTo0to1 (trim.get()), 1.0f);

    const auto& trimValue = layout.trimValueArea;
    g.setColour (palette::textMuted);
    g.setFont (boldFont (10.0f));
    // The caption is a 12-high strip 16 above the knob's top, as wide as the value area below it.
    g.drawText (texts::trimCaption,
                floatRect (trimValue.getX(), trimBounds.getY() - 16, juce::jmax (trimValue.getWidth(), 0), 12), centred, true);

    g.setColour (palette::control);
    // The box is filled before the value text so the text lies on top of it.
    g.fillRoundedRectangle (layout.valueBoxArea.toFloat(), 4.0f);

    g.setColour (palette::text);
    g.setFont (monoFont (14.0f));
    g.drawText (formatDb (trim.get()), trimValue.toFloat(), centred, true);

    const float balanceAlpha = oneChannel ? kDimmedAlpha : 1.0f;
    const auto balanceBounds = layout.balanceKnob;
    const auto& balance = *processor.balanceParam;
    drawKnob (g, palette::accent, balanceBounds.reduced (2).toFloat(), balance.convertTo0to1 (balance.get()), balanceAlpha);

    const auto& balanceValue = layout.balanceValueArea;
    g.setColour (palette::textMuted);
    g.setFont (boldFont (10.0f));
    g.drawText (texts::balanceCaption,
                floatRect (balanceValue.getX(), balanceBounds.getY() - 16, juce::jmax (balanceValue.getWidth(), 0), 12), centred,
                true);

    g.setColour (palette::text.withAlpha (balanceAlpha));
    g.setFont (monoFont (13.0f));
    g.drawText (texts::balanceValue (balance.get()), balanceValue.toFloat(), centred, true);

    paintMeterColumn (g, layout, editor.meterReading());

    g.setColour (palette::panel);
    g.fillRect (layout.footer);

    g.setColour (palette::textMuted);
    g.setFont (monoFont (11.0f));
    // The footer text is inset 12 on each side; jmax keeps the width at zero on a footer narrower
    // than 24.
    g.drawText (texts::footer.get(),
                floatRect (footer.getX() + 12, footer.getY(), juce::jmax (footer.getWidth() - 24, 0), footer.getHeight()),
                juce::Justification::centredLeft, true);
}
