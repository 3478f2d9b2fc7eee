/*
 * Computes every rectangle of the editor's face from a width and height alone, carving one working
 * rectangle with removeFrom calls so each region takes what the previous ones left. The header and
 * footer come off first, then the header row gives the two buttons from its right edge. The rest
 * of the content gives, in order, the meter column, the button row and the two knob columns.
 */
#include "editor/EditorLayout.h"

EditorLayout EditorLayout::of (int width, int height)
{
    EditorLayout l;
    juce::Rectangle<int> area (0, 0, width, height);

    // jmin keeps each strip within what is left, so a height under 74 gives empty rectangles
    // rather than negative ones.
    l.header = area.removeFromTop (juce::jmin (area.getHeight(), kHeaderHeight));
    l.footer = area.removeFromBottom (juce::jmin (area.getHeight(), kFooterHeight));

    auto headerRow = l.header.reduced (12, 10);
    l.infoButton = headerRow.removeFromRight (28);
    headerRow.removeFromRight (4);
    l.langButton = headerRow.removeFromRight (34);

    auto content = area.reduced (16, 12);

    l.meterArea = content.removeFromRight (112);
    {
        auto column = l.meterArea;
        column.removeFromTop (16);
        l.readoutArea = column.removeFromBottom (28);
        column.removeFromBottom (8);
        l.meterBarArea = column.withTrimmedLeft (34);
    }
    content.removeFromRight (20);

    auto row = content.removeFromBottom (32);
    // At 500 × 300 the row is 336 wide, so each button is (336 − 12) / 3 = 108; the two 6-unit
    // gaps make up the 12. The mono button takes whatever remains, which absorbs any remainder of
    // the division.
    const int buttonWidth = (row.getWidth() - 12) / 3;
    l.invLButton = row.removeFromLeft (buttonWidth);
    row.removeFromLeft (6);
    l.invRButton = row.removeFromLeft (buttonWidth);
    row.removeFromLeft (6);
    l.monoButton = row;
    content.removeFromBottom (10);

    auto trimColumn = content.removeFromLeft (content.getWidth() * 3 / 5);
    auto balanceColumn = content;

    trimColumn.removeFromTop (16);
    l.trimValueArea = trimColumn.removeFromBottom (24);
    // The trim knob is square, as tall as its column after the caption and value strips; at 500 ×
    // 300 that is 120 units.
    const int side = trimColumn.getHeight();
    l.trimKnob = { trimColumn.getX() + (trimColumn.getWidth() - side) / 2, trimColumn.getY(), side, side };
    l.valueBoxArea = { l.trimValueArea.getX() + (l.trimValueArea.getWidth() - kValueBoxWidth) / 2, l.trimValueArea.getY(),
                       kValueBoxWidth, l.trimValueArea.getHeight() };

    balanceColumn.removeFromTop (16);
    l.balanceValueArea = balanceColumn.removeFromBottom (24);
    // Unlike the trim knob, the balance knob is a fixed 72 units. It sits 4 units above its value
    // strip, not at the column's top.
    l.balanceKnob = { balanceColumn.getX() + (balanceColumn.getWidth() - 72) / 2, l.balanceValueArea.getY() - 76, 72, 72 };

    return l;
}
