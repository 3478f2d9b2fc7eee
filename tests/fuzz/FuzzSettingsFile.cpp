// Arbitrary contents of the per-user settings file, read at start-up.

#include "fuzz/FuzzSupport.h"
#include "processor/GlobalSettings.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = juce::File ("~").getChildFile ("Corvanthelle").getChildFile ("Dorvi.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    uiLanguageCache.store (-1);
    const bool english = isUiEnglish();
    if (uiLanguageCache.load() != (english ? 1 : 0))
        std::abort();

    // A processor named from that file still builds its parameters.
    DorviAudioProcessor processor;
    fuzz::checkParameters (processor);
    return 0;
}
