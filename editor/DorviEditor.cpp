#include "editor/DorviEditor.h"

#include "BinaryData.h"
#include "editor/DesktopScale.h"
#include "editor/EditorTexts.h"
#include "editor/MeterColumn.h"
#include "processor/GlobalSettings.h"
#include "processor/NumberText.h"
#include "processor/TrimRange.h"
#include "processor/ValueFormat.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
constexpr int kTimerMs = 33;
constexpr int kLanguageCheckTicks = 15; // about twice a second

std::unique_ptr<juce::Drawable> makeEmblem()
{
    juce::String svg;

    if (BinaryData::emblema_pequeno_svg != nullptr && BinaryData::emblema_pequeno_svg[0] != 0)
        svg = juce::String::fromUTF8 (BinaryData::emblema_pequeno_svg, BinaryData::emblema_pequeno_svgSize);

    if (auto xml = juce::XmlDocument::parse (svg))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
} // namespace

DorviEditor::DorviEditor (DorviAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), embedded (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone
                                                                  && p.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
{
    setLookAndFeel (&lookAndFeel);
    emblem = makeEmblem();
    addAndMakeVisible (body);

    // In a window of its own the keyboard focus rests on the editor itself, where a key does
    // nothing, whenever no control holds it; otherwise JUCE hands it to the first button it
    // finds. In a host's window nothing of the editor takes it but the open value box.
    setWantsKeyboardFocus (! embedded);
    addMouseListener (this, true);

    trimAttachment = std::make_unique<juce::SliderParameterAttachment> (*processorRef.trimParam, trimKnob);
    trimKnob.onDoubleClick = [this] { openValueEditor(); };

    balanceAttachment = std::make_unique<juce::SliderParameterAttachment> (*processorRef.balanceParam, balanceKnob);
    balanceKnob.setDoubleClickReturnValue (true, 0.0);

    trimKnob.onValueChange = [this] { body.repaint(); };
    body.addAndMakeVisible (trimKnob);
    balanceKnob.onValueChange = [this] { body.repaint(); };
    body.addAndMakeVisible (balanceKnob);

    for (auto* button : { &invLButton, &invRButton, &monoButton })
        button->setClickingTogglesState (true);

    invLAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processorRef.invLParam, invLButton);
    invRAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processorRef.invRParam, invRButton);
    monoAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processorRef.monoParam, monoButton);

    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setFont (ui::monoFont (14.0f));
    valueEditor.setSelectAllWhenFocused (true);
    valueEditor.onReturnKey = [this] { applyTypedValue(); };
    valueEditor.onEscapeKey = [this] { closeValueEditor(); };
    // The notice comes through a posted message: by then the box may have been reopened and
    // taken the focus again.
    valueEditor.onFocusLost = [this] {
        if (! valueEditor.hasKeyboardFocus (true))
            closeValueEditor();
    };
    body.addChildComponent (valueEditor);

    if (embedded)
        for (auto* c : std::initializer_list<juce::Component*> { &trimKnob, &balanceKnob, &invLButton, &invRButton, &monoButton,
                                                                 &langButton, &infoButton, &meterHit, &body })
        {
            c->setWantsKeyboardFocus (false);
            c->setMouseClickGrabsKeyboardFocus (false);
        }

    langButton.onClick = [this] { toggleLanguage(); };
    // Given no callback, JUCE 8 runs the box as a nested modal loop inside the click wherever
    // modal loops are allowed; an empty one keeps it asynchronous on every version.
    infoButton.onClick = [] { juce::AlertWindow::showAsync (infoBoxOptions(), [] (int) {}); };
    meterHit.onClick = [this] {
        processorRef.peakMax.store (0.0f);
        body.repaint (layout.meterArea);
    };

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &meterHit, &invLButton, &invRButton, &monoButton, &langButton, &infoButton })
        body.addAndMakeVisible (c);

    refreshTexts();

    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        desktopscale::applyForStandalone();

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (kDesignWidth) / kDesignHeight);
    setResizeLimits (400, 240, 1000, 600);
    setSize (kDesignWidth, kDesignHeight);
    startTimer (kTimerMs);
}

DorviEditor::~DorviEditor()
{
    removeMouseListener (this);
    setLookAndFeel (nullptr);
}

void DorviEditor::paint (juce::Graphics& g)
{
    // Past the scaled Body: bands where a host sizes the window off its ratio, or a rounding seam.
    g.fillAll (ui::palette::background);
}

void DorviEditor::resized()
{
    // Hosts may size the window to any shape (Ardour lets its frame be dragged freely): the whole
    // face shows at the largest 5:3 that fits, centred.
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const float scale = juce::jmin (w / static_cast<float> (kDesignWidth), h / static_cast<float> (kDesignHeight));
    body.setBounds (0, 0, kDesignWidth, kDesignHeight);
    body.setTransform (juce::AffineTransform::scale (scale).translated ((w - scale * static_cast<float> (kDesignWidth)) / 2.0f,
                                                                        (h - scale * static_cast<float> (kDesignHeight)) / 2.0f));

    layout = EditorLayout::of (kDesignWidth, kDesignHeight);
    infoButton.setBounds (layout.infoButton);
    langButton.setBounds (layout.langButton);
    meterHit.setBounds (layout.meterArea);
    invLButton.setBounds (layout.invLButton);
    invRButton.setBounds (layout.invRButton);
    monoButton.setBounds (layout.monoButton);
    trimKnob.setBounds (layout.trimKnob);
    balanceKnob.setBounds (layout.balanceKnob);
}

bool DorviEditor::isMonoTrack() const { return processorRef.getTotalNumInputChannels() == 1; }

void DorviEditor::timerCallback()
{
    markOwnWindow();

    // A language switched in another window (of this binary, of the other format's, of another
    // host) shows here within half a second; the file is looked at, not read, when unchanged.
    if (++ticksSinceLanguageCheck >= kLanguageCheckTicks)
    {
        ticksSinceLanguageCheck = 0;
        refreshUiLanguage();
    }

    if (isMonoTrack() != monoLayout || isUiEnglish() != textsEnglish)
        refreshTexts();

    for (int ch = 0; ch < 2; ++ch)
        displayDb[ch] = meterLevelAfterTick (displayDb[ch], processorRef.editorPeak[ch].exchange (0.0f));

    body.repaint (layout.meterArea);
}

void DorviEditor::markOwnWindow()
{
    // The window is made (and may be made again) by the host's wrapper after we are built; each
    // new one is marked once.
    if (embedded)
        if (auto* peer = getPeer(); peer != nullptr && peer->getNativeHandle() != markedWindow)
            if (HostKeyboard::markOwnWindow (peer))
                markedWindow = peer->getNativeHandle();
}

void DorviEditor::refreshTexts()
{
    monoLayout = isMonoTrack();
    textsEnglish = isUiEnglish();

    invLButton.setButtonText (juce::String::fromUTF8 (monoLayout ? texts::polarityMono : texts::polarityLeft));
    invRButton.setButtonText (juce::String::fromUTF8 (texts::polarityRight));

    for (juce::Component* c : std::initializer_list<juce::Component*> { &invRButton, &monoButton, &balanceKnob })
        c->setEnabled (! monoLayout);

    invRButton.setAlpha (monoLayout ? kDimmedAlpha : 1.0f);
    monoButton.setAlpha (monoLayout ? kDimmedAlpha : 1.0f);

    invLButton.setTooltip (texts::invLTooltip.get());
    invRButton.setTooltip (texts::invRTooltip.get());
    monoButton.setTooltip (texts::monoTooltip.get());
    trimKnob.setTooltip (texts::trimTooltip.get());
    balanceKnob.setTooltip (texts::balanceTooltip.get());
    meterHit.setTooltip (texts::meterTooltip.get());

    langButton.setButtonText (texts::langButton.get());
    langButton.setTooltip (texts::langTooltip.get());

    body.repaint();
}

void DorviEditor::toggleLanguage()
{
    setUiEnglish (! isUiEnglish());
    refreshTexts();
}

juce::MessageBoxOptions DorviEditor::infoBoxOptions()
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::InfoIcon)
        .withTitle (texts::infoTitle)
        .withMessage (texts::infoMessage.get())
        .withButton (texts::infoClose.get());
}

MeterReading DorviEditor::meterReading() const
{
    return { isMonoTrack() ? 1 : 2, { displayDb[0], displayDb[1] }, processorRef.peakMax.load() };
}

void DorviEditor::openValueEditor()
{
    valueEditor.setBounds (valueBoxArea());
    valueEditor.setText (formatDecimal (processorRef.trimParam->get(), 2), juce::dontSendNotification);
    valueEditor.setVisible (true);

    if (embedded && ! valueEditor.hasKeyboardFocus (true))
    {
        markOwnWindow();
        hostKeyboard.remember();
        HostKeyboard::take (getPeer());
    }

    valueEditor.grabKeyboardFocus();
}

std::optional<float> DorviEditor::parseTypedTrim (const juce::String& text)
{
    const auto typed = text.replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-").replaceCharacter (',', '.').trim();

    if (! typed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // "nan1" passes the digit test but must never reach the parameter; an overflow to infinity
    // is just a number beyond the end and is limited like one.
    const float value = withBoundedExponent (typed).getFloatValue();

    if (std::isnan (value))
        return std::nullopt;

    return juce::jlimit (-kTrimLimitDb, kTrimLimitDb, value);
}

void DorviEditor::applyTypedValue()
{
    if (const auto value = parseTypedTrim (valueEditor.getText()))
    {
        auto& trim = *processorRef.trimParam;
        trim.beginChangeGesture();
        trim.setValueNotifyingHost (trim.convertTo0to1 (*value));
        trim.endChangeGesture();
    }

    closeValueEditor();
}

void DorviEditor::closeValueEditor()
{
    const bool hadKeyboard = valueEditor.hasKeyboardFocus (true) && isShowing();

    // Hidden while focused, the box would pass the focus to the language button, and the next
    // Return would switch the language of every instance. In a host's window no control of
    // ours takes it: the keyboard goes back to the window that had it before the box opened.
    if (hadKeyboard && ! embedded)
        grabKeyboardFocus();

    valueEditor.setVisible (false);
    body.repaint();

    if (hadKeyboard && embedded)
        hostKeyboard.giveBack();
}

void DorviEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.eventComponent;

    if (pressed == &valueEditor || valueEditor.isParentOf (pressed))
        return;

    if (valueEditor.isVisible())
        closeValueEditor();

    if (! embedded && pressed != nullptr && ! pressed->getWantsKeyboardFocus() && isShowing())
        grabKeyboardFocus();
}
