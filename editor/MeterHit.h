#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The transparent area over the meter column: takes the reset click, carries the tooltip, and
    lets the Body's painting show through. */
class MeterHit : public juce::Component, public juce::SettableTooltipClient
{
public:
    MeterHit();
    ~MeterHit() override;

    /** Called on every press, whatever the button or modifiers. */
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterHit)
};
