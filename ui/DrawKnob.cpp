/*
 * Paints one rotary knob in four layers, each over the last: the track arc, the value arc, a
 * filled cap over the arcs' centre, and a pointer line. Angles are radians measured clockwise from
 * twelve o'clock.
 */
#include "ui/DrawKnob.h"

#include "ui/Palette.h"

#include <cmath>

namespace ui
{

void drawKnob (juce::Graphics& g, juce::Colour valueColour, juce::Rectangle<float> area, float proportion, float alpha)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float start = 1.25f * pi, end = 2.75f * pi, top = 2.0f * pi;

    const auto centre = area.getCentre();
    const float cx = centre.x, cy = centre.y;
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    // The track runs from 1.25π to 2.75π, a 270° sweep. A proportion of 0.5 gives 2π, straight up,
    // where the value arc has zero length.
    const float angle = start + proportion * 1.5f * pi;

    // The line is at least 3.5 px wide; a radius of 40 gives 5.2.
    const float lineWidth = juce::jmax (0.13f * radius, 3.5f);
    // The arc is inset by half the line width so the stroke stays inside the area.
    const float arcRadius = radius - lineWidth / 2.0f;
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);

    juce::Path value;
    // Taking the min and max lets the arc run from the top toward the value on either side.
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, top), juce::jmax (angle, top), true);

    g.setColour (palette::control);
    g.strokePath (track, stroke);

    g.setColour (valueColour.withAlpha (alpha));
    g.strokePath (value, stroke);

    // The cap's radius is 0.55 × radius, so the pointer, which ends at 0.52 × radius, stays on the
    // cap.
    const float capDiameter = 1.1f * radius;
    g.setColour (palette::control);
    g.fillEllipse (cx - capDiameter / 2.0f, cy - capDiameter / 2.0f, capDiameter, capDiameter);

    g.setColour (palette::text.withAlpha (alpha));
    const float s = std::sin (angle), c = std::cos (angle);
    // sin gives x and minus cos gives y, matching the clockwise-from-top angles the arcs use.
    g.drawLine (cx + 0.18f * radius * s, cy - 0.18f * radius * c, cx + 0.52f * radius * s, cy - 0.52f * radius * c, 2.0f);
}

} // namespace ui
