// dorvi-snapshot: renders the editor offscreen to a PNG, for the README and for looking at a
// change without a host.
//
//   dorvi-snapshot OUT.png [WIDTH] [en|es] [trim dB] [peak]
//
// WIDTH is the window width (height follows at 5 : 3, limits 400..1000); peak, a linear true
// peak fed through the meter before the picture is taken.

#include "editor/DorviEditor.h"
#include "processor/GlobalSettings.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: dorvi-snapshot OUT.png [WIDTH] [en|es] [trim dB] [peak]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const int width = argc > 2 ? juce::String (argv[2]).getIntValue() : 500;
    const juce::String language = argc > 3 ? argv[3] : "";
    const float trimDb = argc > 4 ? juce::String (argv[4]).getFloatValue() : 0.0f;
    const float peak = argc > 5 ? juce::String (argv[5]).getFloatValue() : 0.0f;

    // Choose the language for this process only: never touch the user's settings file.
    if (language.isNotEmpty())
        uiLanguageCache.store (language == "es" ? 0 : 1);

    DorviAudioProcessor processor;
    processor.trimParam->setValueNotifyingHost (processor.trimParam->convertTo0to1 (trimDb));

    std::unique_ptr<DorviEditor> editor (dynamic_cast<DorviEditor*> (processor.createEditor()));
    editor->setSize (width, width * 3 / 5);

    if (peak > 0.0f)
    {
        for (auto& p : processor.editorPeak)
            p.store (peak);
        processor.peakMax.store (peak);
        editor->timerCallback();
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "dorvi-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
