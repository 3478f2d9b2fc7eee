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
// - The parameters are control input ports after JUCE's own (embed/Lv2PortTable.h), the ports our
//   entry point serves, in place of JUCE's patch properties, which no host updates from the plug-in.
//   The UI declares the host's touch, through which its gestures reach the host.
// - The plug-in's data declares Ardour's inline display, which our entry point adds to JUCE's:
//   its interface as extension data and the host's queue_draw as an optional feature. Ardour
//   asks for the interface only when the data declares it.
//
// Usage: dorvi-lv2-describe <path of the plug-in's library inside its bundle>

#include "embed/InlineDisplayInterface.h"
#include "embed/Lv2PortTable.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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
const std::string kJuceUiFeatures = "\tlv2:optionalFeature\n\t\tui:resize ,";
const std::string kUiFeatures = "\tlv2:optionalFeature\n\t\tui:touch ,\n\t\tui:resize ,";
const std::string kJucePortsEnd = "\t] ;\n\topts:supportedOption";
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

/** A parameter as JUCE declares it, a patch property: its label, range and default as written. */
struct ParameterProperty
{
    std::string label, defaultValue, minimum, maximum;
    bool toggled = false;
};

/** The text after `key` up to the end of its line, without the line's closing " ;" or " .". */
std::string valueAfter (const std::string& statement, const std::string& key)
{
    const auto at = statement.find (key);
    if (at == std::string::npos)
        return {};

    auto value = statement.substr (at + key.size(), statement.find ('\n', at) - at - key.size());
    while (! value.empty() && (value.back() == ';' || value.back() == '.' || value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    return value;
}

/** Takes each statement that declares a JUCE parameter as a patch property out of the data, and
    the plug-in's lists of them, and returns what they declared by symbol (empty if they were not
    as expected). */
std::map<std::string, ParameterProperty> takeParameterProperties (std::string& data)
{
    std::map<std::string, ParameterProperty> found;

    for (std::size_t at; (at = data.find ("\ta lv2:Parameter ;\n")) != std::string::npos;)
    {
        const auto start = data.rfind ("\n\n", at);
        const auto end = data.find (" .\n", at);
        if (start == std::string::npos || end == std::string::npos)
            return {};

        const auto statement = data.substr (start + 2, end + 3 - (start + 2));
        const auto subject = statement.substr (0, statement.find ('\n'));
        if (subject.rfind ("plug:", 0) != 0)
            return {};

        auto label = valueAfter (statement, "\trdfs:label ");
        found[subject.substr (5)] = { label.size() >= 2 ? label.substr (1, label.size() - 2) : label,
                                      valueAfter (statement, "\tlv2:default "), valueAfter (statement, "\tlv2:minimum "),
                                      valueAfter (statement, "\tlv2:maximum "),
                                      statement.find ("lv2:toggled") != std::string::npos };

        // The blank line before the statement stays, the one after it goes.
        data.erase (start + 2, end + 3 - (start + 2) + (data.compare (end + 3, 1, "\n") == 0 ? 1 : 0));
    }

    for (const char* list : { "\tpatch:writable\n", "\tpatch:readable\n" })
    {
        const auto at = data.find (list);
        const auto end = at == std::string::npos ? at : data.find (" ;\n", at);
        if (end == std::string::npos)
            return {};
        data.erase (at, end + 3 - at);
    }

    return found;
}

/** The parameters' ports, each opened by "\t] , [\n" to follow JUCE's last port; empty if a
    parameter of the table was not among JUCE's. */
std::string parameterPorts (std::uint32_t firstIndex, const std::map<std::string, ParameterProperty>& properties)
{
    std::string text;

    for (int i = 0; i < lv2ports::kCount; ++i)
    {
        const auto& port = lv2ports::kPorts[i];
        const auto it = properties.find (port.symbol);
        if (it == properties.end())
            return {};

        const auto& p = it->second;
        text += "\t] , [\n"
                "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                "\t\tlv2:index "
                + std::to_string (firstIndex + static_cast<std::uint32_t> (i)) + " ;\n\t\tlv2:symbol \"" + port.symbol
                + "\" ;\n\t\tlv2:name \"" + p.label + "\" ;\n\t\tlv2:default " + p.defaultValue + " ;\n\t\tlv2:minimum "
                + p.minimum + " ;\n\t\tlv2:maximum " + p.maximum + " ;\n";

        if (p.toggled)
            text += "\t\tlv2:portProperty lv2:toggled ;\n";
        if (port.integer)
            text += "\t\tlv2:portProperty lv2:integer ;\n";
        if (port.unit != nullptr)
            text += std::string ("\t\tunits:unit units:") + port.unit + " ;\n";
    }

    return text;
}

/** One past the highest port index JUCE wrote. */
std::uint32_t afterJucesPorts (const std::string& data)
{
    std::uint32_t next = 0;
    const std::string key = "\t\tlv2:index ";

    for (auto at = data.find (key); at != std::string::npos; at = data.find (key, at + 1))
        next = std::max (next, static_cast<std::uint32_t> (std::stoul (data.substr (at + key.size()))) + 1);

    return next;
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

    const auto firstPort = afterJucesPorts (data);
    const auto ports = parameterPorts (firstPort, takeParameterProperties (data));
    if (ports.empty() || ! replaceOnce (data, kJucePortsEnd, ports + kJucePortsEnd))
    {
        std::fprintf (stderr, "dorvi-lv2-describe: %s does not give the parameters and ports as expected\n", dataPath.c_str());
        return 1;
    }

    if (! writeFile (dataPath, data))
    {
        std::fprintf (stderr, "dorvi-lv2-describe: cannot write %s\n", dataPath.c_str());
        return 1;
    }

    const auto uiPath = bundle + "ui.ttl";
    std::string ui;

    if (! readFile (uiPath, ui) || ! replaceOnce (ui, kJuceUiFeatures, kUiFeatures) || ! writeFile (uiPath, ui))
    {
        std::fprintf (stderr, "dorvi-lv2-describe: %s does not list the UI's optional features as expected\n", uiPath.c_str());
        return 1;
    }

    return 0;
}
