#include "editor/Knob.h"

Knob::Knob() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    setRotaryParameters (1.25f * pi, 2.75f * pi, true);

    // Fully transparent: the face is painted underneath, the slider only takes the mouse.
    setAlpha (0.0f);
}

Knob::~Knob() = default;

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (e.mods.isAltDown())
    {
        // Synchronous, so the attachment hands the value to the parameter before we return.
        setValue (altClickValue, juce::sendNotificationSync);
        return;
    }

    // Chosen at the press: Shift held or released mid-drag does not change the drag's scale.
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragUnits : kDragUnits);
    juce::Slider::mouseDown (e);
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }

    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}
