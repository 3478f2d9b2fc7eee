#pragma once

#include "editor/DorviEditor.h"
#include "support/ProcessorRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A processor with its real editor, in a sandboxed HOME with the language chosen up front. */
struct EditorRunner
{
    explicit EditorRunner (bool english = true, int channels = 2) : runner (channels)
    {
        uiLanguageCache.store (english ? 1 : 0);
        editor.reset (dynamic_cast<DorviEditor*> (runner.processor->createEditor()));
    }

    DorviAudioProcessor& processor() { return *runner.processor; }

    /** The editor's image at its current size, rendered offscreen. */
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    ProcessorRunner runner;
    std::unique_ptr<DorviEditor> editor;
};

/** A mouse event as the component would receive it, without a real pointer. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, clicks, position != downPosition);
}

inline juce::MouseEvent press (juce::Component& c, juce::Point<float> at,
                               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    return mouseEvent (c, at, mods, at, clicks);
}
