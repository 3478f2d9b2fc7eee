// dorvi-settings-switcher: a process that switches DORVI's interface language with DORVI's own
// settings code, as an editor's language button does, for tests that need several processes
// writing the settings file at once or a writer killed in the middle of a save. HOME says
// whose settings file it is.
//
//   dorvi-settings-switcher toggle COUNT [GO_FILE]
//       switches COUNT times (0: until killed); with GO_FILE, waits until that file exists
//       before the first switch.
//   dorvi-settings-switcher die-at-rename en|es
//       chooses the language and is killed by SIGKILL just before its save's rename.

#include "processor/AtomicFileWrite.h"
#include "processor/GlobalSettings.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
int usage()
{
    std::cerr << "usage: dorvi-settings-switcher toggle COUNT [GO_FILE] | die-at-rename en|es\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const std::string mode = argv[1];

    if (mode == "die-at-rename" && argc == 3)
    {
        atomic_file::beforeRenameForTesting = [] (const std::string&) { std::raise (SIGKILL); };
        setUiEnglish (std::strcmp (argv[2], "en") == 0);
        return 1; // never reached: the kill comes first
    }

    if (mode != "toggle" || argc < 3)
        return usage();

    const long count = std::atol (argv[2]);

    if (argc > 3)
        while (! juce::File (argv[3]).exists())
            std::this_thread::sleep_for (std::chrono::microseconds (50));

    for (long i = 0; count == 0 || i < count; ++i)
        setUiEnglish (! isUiEnglish());

    return 0;
}
