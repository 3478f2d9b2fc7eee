#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An invisible rotary slider laid over a knob face that the Body paints. It adds Alt+click to a
    fixed value, Shift for a ten times finer drag, and an optional double-click action. */
class Knob : public juce::Slider
{
public:
    Knob();
    ~Knob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Called on a double-click instead of the slider's double-click-to-value. */
    std::function<void()> onDoubleClick;

    /** What Alt+click sets (0 dB for the trim, the centre for the balance). */
    double altClickValue = 0.0;

    static constexpr int kDragUnits = 250;
    static constexpr int kFineDragUnits = 2500;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
