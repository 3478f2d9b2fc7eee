#pragma once

#include "editor/EditorLayout.h"
#include "editor/HostKeyboard.h"
#include "editor/Knob.h"
#include "editor/MeterColumn.h"
#include "editor/MeterHit.h"
#include "processor/PluginProcessor.h"
#include "ui/OmbraselLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** The plug-in window. Every control lives in one child, the Body, which is always laid out at
    500 × 300 design units and scaled as a whole to the window: resizing needs no layout code
    beyond one scale factor.

    The attachments are declared after every control, so they die before what they observe.
*/
class DorviEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kDesignWidth = 500;
    static constexpr int kDesignHeight = 300;

    explicit DorviEditor (DorviAudioProcessor&);
    ~DorviEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets every language-dependent text and tooltip and the mono-track layout. */
    void refreshTexts();

    /** Shows the value box over the trim value strip, with the trim in it, all selected. */
    void openValueEditor();

    /** Hides the value box without applying it; the keyboard focus goes to the editor. */
    void closeValueEditor();

    /** Every press inside the window: one anywhere but in the value box closes it, and one on
        a part that takes no keyboard focus leaves the focus with the editor. */
    void mouseDown (const juce::MouseEvent&) override;

    /** The trim value box: over the painted value, 110 units wide, centred in its strip. */
    juce::Rectangle<int> valueBoxArea() const { return layout.valueBoxArea; }

    /** What the meter column shows now: the bars' levels and the held maximum. */
    MeterReading meterReading() const;

    /** Paints the whole face in design units; holds every control. */
    class Body : public juce::Component
    {
    public:
        explicit Body (DorviEditor* ownerEditor);
        ~Body() override;

        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        DorviEditor* const owner;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Body)
    };

    DorviAudioProcessor& processorRef;
    ui::OmbraselLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<juce::Drawable> emblem;
    Body body { this };

    Knob trimKnob;
    Knob balanceKnob;
    juce::TextButton invLButton;
    juce::TextButton invRButton;
    juce::TextButton monoButton { "MONO" };
    juce::TextButton langButton;
    juce::TextButton infoButton { "?" };
    juce::TextEditor valueEditor;
    MeterHit meterHit;

    std::unique_ptr<juce::SliderParameterAttachment> trimAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> balanceAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> invLAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> invRAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> monoAttachment;

    /** Where everything is in the Body, as the last resize computed it. */
    EditorLayout layout = EditorLayout::of (kDesignWidth, kDesignHeight);

    float displayDb[2] { -100.0f, -100.0f };
    bool monoLayout = false;
    bool textsEnglish = true; // the language the texts were last set in
    int ticksSinceLanguageCheck = 0;

    /** Inside a host's window (every format but the standalone application) the keyboard is the
        host's: no click takes it, and the value box gives it back when it closes. */
    const bool embedded;
    HostKeyboard hostKeyboard;
    void* markedWindow = nullptr; // the window last marked as DORVI's
    void markOwnWindow();

    /** What a typed trim text sets: the number read from it (U+2212 and comma accepted, text
        after the number ignored), limited to ±24 dB; nothing for a text without digits or one
        that reads as not-a-number. */
    static std::optional<float> parseTypedTrim (const juce::String& typed);

    /** The options of the information box, in the language in force now. */
    static juce::MessageBoxOptions infoBoxOptions();

    void timerCallback() override;

private:
    bool isMonoTrack() const;
    void toggleLanguage();
    void applyTypedValue();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorviEditor)
};
