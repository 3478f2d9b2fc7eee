// Writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl) at build time by asking
// the built plug-in, through the same entry point as JUCE's own helper, with two differences:
//
// - The plug-in runs in a home and a locale of its own. It names its parameters in the user's
//   language from the per-user settings file and the locale; run in the builder's, a bundle built
//   by someone who switched DORVI to Spanish would carry Spanish names for every user. Here the
//   home is empty and the locale is C: the LV2 data always carries the English names.
// - Presets without a name are left out of the manifest. The plug-in has one program, with no
//   name, as VST3 hosts expect; an LV2 host would list it as a blank preset that does nothing.
// - The maker has no e-mail address to give: JUCE writes an empty one, which hosts resolve to
//   the bundle's own dsp.ttl and show as the maker's address. It is left out.
// - The plug-in's data declares Ardour's inline display, which our entry point adds to JUCE's:
//   its interface as extension data and the host's queue_draw as an optional feature. Ardour
//   asks for the interface only when the data declares it.
//
// Usage: dorvi-lv2-describe <path of the plug-in's library inside its bundle>

#include "embed/InlineDisplayInterface.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// The entry point through which a JUCE plug-in writes its description.
constexpr const char* kTurtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

// What JUCE writes for the plug-in's optional features and extension data, and what we add.
const std::string kJuceFeatures = "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n";
const std::string kJuceExtensions = "\tlv2:extensionData\n\t\tstate:interface ;\n";
const std::string kFeatures =
    "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\t<" + std::string (inlinedisplay::kQueueDrawUri) + "> ;\n";
const std::string kEmptyMailbox = "\t\tfoaf:mbox <> ;\n";
const std::string kExtensions =
    "\tlv2:extensionData\n\t\tstate:interface ,\n\t\t<" + std::string (inlinedisplay::kInterfaceUri) + "> ;\n";

struct TurtleRecall
{
    int (*write) (const char* libraryPath);
};

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    text.assign (std::istreambuf_iterator<char> (in), {});
    return in.good() || in.eof();
}

/** The manifest without its preset entries whose label is empty. Each entry is one statement:
    its subject's line, "a pset:Preset", ..., ending in " ." and a blank line. */
std::string withoutUnnamedPresets (const std::string& manifest)
{
    std::string out;
    std::size_t at = 0;

    while (at < manifest.size())
    {
        auto end = manifest.find (" .\n", at);
        end = end == std::string::npos ? manifest.size() : end + 3;
        const auto statement = manifest.substr (at, end - at);
        at = end;

        const bool unnamedPreset = statement.find ("\ta pset:Preset ;") != std::string::npos
                                   && statement.find ("\trdfs:label \"\" ;") != std::string::npos;

        if (unnamedPreset)
        {
            if (manifest.compare (at, 1, "\n") == 0)
                ++at;
            continue;
        }

        out += statement;
    }

    return out;
}

/** Replaces the one occurrence of `from` by `to`; false if there is not exactly one. */
bool replaceOnce (std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    if (at == std::string::npos || text.find (from, at + 1) != std::string::npos)
        return false;

    text.replace (at, from.size(), to);
    return true;
}

bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool> (out);
}

int removeEntry (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); }

/** An empty home for the plug-in, removed when done. */
struct PrivateHome
{
    PrivateHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        path = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dorvi-lv2-describe-XXXXXX";
        if (::mkdtemp (path.data()) == nullptr)
            path.clear();
    }

    ~PrivateHome()
    {
        if (! path.empty())
            ::nftw (path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string path;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <plug-in library>\n", argv[0]);
        return 1;
    }

    const std::string library = argv[1];
    PrivateHome home;

    if (home.path.empty())
    {
        std::perror ("dorvi-lv2-describe: a private home");
        return 1;
    }

    ::setenv ("HOME", home.path.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("LC_ALL");
    ::unsetenv ("LC_MESSAGES");
    ::setenv ("LANG", "C", 1);

    void* handle = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf (stderr, "dorvi-lv2-describe: %s\n", ::dlerror());
        return 1;
    }

    auto* getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (::dlsym (handle, "lv2_descriptor"));
    const auto* descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;
    const auto* recall = descriptor != nullptr && descriptor->extension_data != nullptr
                             ? static_cast<const TurtleRecall*> (descriptor->extension_data (kTurtleRecallUri))
                             : nullptr;

    if (recall == nullptr || recall->write == nullptr)
    {
        std::fprintf (stderr, "dorvi-lv2-describe: %s does not describe itself as a JUCE LV2 plug-in does\n", library.c_str());
        return 1;
    }

    if (const int result = recall->write (library.c_str()); result != 0)
        return result;

    const auto bundle = library.substr (0, library.find_last_of ('/') + 1);
    const auto manifestPath = bundle + "manifest.ttl";
    std::string manifest;

    if (! readFile (manifestPath, manifest) || manifest.find ("a lv2:Plugin") == std::string::npos)
    {
        std::fprintf (stderr, "dorvi-lv2-describe: no manifest written at %s\n", manifestPath.c_str());
        return 1;
    }

    if (! writeFile (manifestPath, withoutUnnamedPresets (manifest)))
    {
        std::fprintf (stderr, "dorvi-lv2-describe: cannot write %s\n", manifestPath.c_str());
        return 1;
    }

    const auto dataPath = bundle + "dsp.ttl";
    std::string data;

    if (! readFile (dataPath, data) || ! replaceOnce (data, kJuceFeatures, kFeatures)
        || ! replaceOnce (data, kJuceExtensions, kExtensions))
    {
        std::fprintf (stderr,
                      "dorvi-lv2-describe: %s does not list the plug-in's features and extension data as "
                      "expected; the inline display cannot be declared\n",
                      dataPath.c_str());
        return 1;
    }

    replaceOnce (data, kEmptyMailbox, "");

    if (! writeFile (dataPath, data))
    {
        std::fprintf (stderr, "dorvi-lv2-describe: cannot write %s\n", dataPath.c_str());
        return 1;
    }

    return 0;
}
