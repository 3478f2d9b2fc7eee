/*
 * Forwards every mouse press to onClick, when a handler is set.
 */
#include "editor/MeterHit.h"

MeterHit::MeterHit() = default;
MeterHit::~MeterHit() = default;

void MeterHit::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
