#include "support/AudacitySession.h"

#include "support/AudacityPipe.h"
#include "support/RunCommand.h"

namespace
{
const char* const kAudacity = "/usr/bin/audacity";
const char* const kScriptModule = "/usr/lib/audacity/modules/mod-script-pipe.so";
const char* const kLv2Uri = "https://corvanthelle.org/plugins/dorvi";

// libsndfile's format number for 32-bit float WAV, and the WAV exporter's choice of it.
const char* const kFloatWav = "65542";
const char* const kFloatWavSubtype = "6";

/** The version of the installed package ("3.2.4+dfsg-1" gives {3, 2, 4}): Audacity resets
    preferences it takes for another version's. */
juce::StringArray installedVersion()
{
    juce::String version = "3.2.4";
    const auto query = runCommand ("/usr/bin/dpkg-query", { "-W", "-f", "${Version}", "audacity" });
    if (query.exitCode == 0 && query.out.trim().isNotEmpty())
        version = query.out.trim()
                      .fromLastOccurrenceOf (":", false, false)
                      .upToFirstOccurrenceOf ("+", false, false)
                      .upToFirstOccurrenceOf ("-", false, false);

    auto parts = juce::StringArray::fromTokens (version, ".", "");
    while (parts.size() < 3)
        parts.add ("0");
    return parts;
}

/** wxFileConfig's sections, in order, each with its lines. */
struct ConfigFile
{
    juce::StringArray lines;

    explicit ConfigFile (const juce::File& file) { file.readLines (lines); }

    int sectionStart (const juce::String& header) const { return lines.indexOf (header); }

    int sectionEnd (int start) const
    {
        int end = start + 1;
        while (end < lines.size() && ! lines[end].startsWith ("["))
            ++end;
        return end;
    }

    /** Sets `key` in the section, adding either as needed. */
    void set (const juce::String& header, const juce::String& key, const juce::String& value)
    {
        int start = sectionStart (header);
        if (start < 0)
        {
            lines.add (header);
            start = lines.size() - 1;
        }

        const int end = sectionEnd (start);
        for (int i = start + 1; i < end; ++i)
            if (lines[i].startsWith (key + "="))
            {
                lines.set (i, key + "=" + value);
                return;
            }

        lines.insert (end, key + "=" + value);
    }

    void removeSection (const juce::String& header)
    {
        const int start = sectionStart (header);
        if (start >= 0)
            lines.removeRange (start, sectionEnd (start) - start);
    }

    bool write (const juce::File& file) const { return file.replaceWithText (lines.joinIntoString ("\n") + "\n"); }
};

/** wxFileConfig's name for a settings group: the id in base64, its '=' escaped. */
juce::String settingsGroup (const juce::String& pluginId)
{
    return "[pluginsettings/base64\\:" + juce::Base64::toBase64 (pluginId).replace ("=", "\\=") + "/private/CurrentSettings]";
}
} // namespace

AudacitySession::AudacitySession (const juce::File& lv2Bundle)
{
    home = juce::File::createTempFile ("dorvi-audacity-home");
    home.createDirectory();

    if (! juce::File (kAudacity).existsAsFile() || ! juce::File (kScriptModule).existsAsFile())
        failureText = "Audacity and its scripting module are not installed (Debian's audacity; tools/setup-deps.sh installs it)";
    else if (prepare (lv2Bundle))
        scan();
}

AudacitySession::~AudacitySession() { home.deleteRecursively(); }

juce::File AudacitySession::configFolder() const { return home.getChildFile (".config/audacity"); }

bool AudacitySession::prepare (const juce::File& lv2Bundle)
{
    const auto lv2 = home.getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
    if (! lv2.getParentDirectory().createDirectory() || ! lv2Bundle.copyDirectoryTo (lv2) || ! configFolder().createDirectory()
        || ! home.getChildFile ("projects").createDirectory())
    {
        failureText = "cannot install the bundle in " + home.getFullPathName();
        return false;
    }

    // The scripting module is enabled as Audacity's preferences enable it: by path, with the
    // file's date (a module whose date differs is asked about in a dialog).
    const auto version = installedVersion();
    const auto moduleDate = juce::File (kScriptModule).getLastModificationTime().formatted ("%Y-%m-%dT%H:%M:%S");
    const auto config = juce::StringArray {
        "PrefsVersion=1.1.1r1",
        "[Version]",
        "Major=" + version[0],
        "Minor=" + version[1],
        "Micro=" + version[2],
        "[Directories]",
        "TempDir=" + home.getChildFile ("projects").getFullPathName(),
        "[GUI]",
        "ShowSplashScreen=0",
        "[Module]",
        "mod-script-pipe=1",
        "[ModulePath]",
        juce::String ("mod-script-pipe=") + kScriptModule,
        "[ModuleDateTime]",
        "mod-script-pipe=" + moduleDate,
        "[FileFormats]",
        juce::String ("ExportFormat_SF1=") + kFloatWav,
        "[FileFormats/ExportFormat_SF1_Type]",
        juce::String ("WAV_10000=") + kFloatWavSubtype,
    };

    if (! configFolder().getChildFile ("audacity.cfg").replaceWithText (config.joinIntoString ("\n") + "\n"))
    {
        failureText = "cannot write Audacity's configuration in " + home.getFullPathName();
        return false;
    }

    return true;
}

HostProcess AudacitySession::launch (const juce::String& logName) const
{
    AudacityPipe::removeStalePipes();
    return HostProcess ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "LANG=C.UTF-8", kAudacity },
                        home.getChildFile (logName));
}

bool AudacitySession::scan()
{
    auto audacity = launch ("scan.log");
    const bool scanned =
        audacity.started()
        && waitFor ([this, &audacity] { return registryEntry().count ("Valid") != 0 || ! audacity.running(); }, 180000)
        && registryEntry().count ("Valid") != 0;
    audacity.stop();

    if (! scanned)
    {
        failureText = "Audacity's first start did not register DORVI; the display's windows:\n" + namedWindows() + "its log:\n"
                      + home.getChildFile ("scan.log").loadFileAsString().getLastCharacters (3000);
        return false;
    }

    forgetOpenProjects();
    return true;
}

std::map<juce::String, juce::String> AudacitySession::registryEntry() const
{
    const ConfigFile registry (configFolder().getChildFile ("pluginregistry.cfg"));
    std::map<juce::String, juce::String> entry;

    for (int i = 0; i < registry.lines.size(); ++i)
    {
        if (registry.lines[i] != juce::String ("Path=") + kLv2Uri)
            continue;

        int start = i;
        while (start > 0 && ! registry.lines[start].startsWith ("["))
            --start;

        for (int j = start + 1; j < registry.sectionEnd (start); ++j)
            entry[registry.lines[j].upToFirstOccurrenceOf ("=", false, false)] =
                registry.lines[j].fromFirstOccurrenceOf ("=", false, false);
    }

    return entry;
}

// A project open when Audacity was stopped is offered for recovery, in a dialog, at the next
// start: the next start must not know of it.
void AudacitySession::forgetOpenProjects()
{
    const auto file = configFolder().getChildFile ("audacity.cfg");
    ConfigFile config (file);
    config.removeSection ("[ActiveProjects]");
    config.write (file);

    for (const auto& project : home.getChildFile ("projects").findChildFiles (juce::File::findFiles, false))
        project.deleteFile();
}

// Audacity 3.2 applies an LV2 effect from a script with the settings its dialog last left (kept
// in pluginsettings.cfg under the vendor and name, port names with '_' for ' '), whatever the
// command says: the test writes them there, as the dialog would.
void AudacitySession::writeCurrentSettings (const Settings& settings)
{
    const auto entry = registryEntry();
    const auto pluginId = "Effect_LV2_" + entry.at ("Vendor") + "_" + entry.at ("Name");

    juce::StringArray values;
    for (const auto& [name, value] : settings)
        values.add (name + "=\"" + value + "\"");

    const auto file = configFolder().getChildFile ("pluginsettings.cfg");
    ConfigFile config (file);
    config.set (settingsGroup (pluginId), "Parameters", values.joinIntoString (" "));
    config.write (file);
}

juce::String AudacitySession::render (const Settings& settings, const juce::File& input, const juce::File& output)
{
    if (! started())
        return failureText;

    writeCurrentSettings (settings);
    forgetOpenProjects();

    auto audacity = launch ("render.log");

    // A scan of plug-ins that Audacity starts in a process of its own runs a script server too,
    // which takes the pipes' names: a connection that brings no answer is made again.
    std::unique_ptr<AudacityPipe> connection;
    waitFor (
        [&connection] {
            connection = std::make_unique<AudacityPipe> (5000);
            return connection->connected() && AudacityPipe::succeeded (connection->send ("GetInfo: Type=Tracks", 5000));
        },
        90000);

    if (connection == nullptr || ! connection->connected())
        return "Audacity's script server did not answer; the display's windows:\n" + namedWindows() + "its log:\n"
               + home.getChildFile ("render.log").loadFileAsString().getLastCharacters (3000);

    auto& pipe = *connection;

    for (const auto& command : { "Import2: Filename=" + input.getFullPathName(), juce::String ("SelectAll:"),
                                 juce::String ("Dorvi:"), "Export2: Filename=" + output.getFullPathName() + " NumChannels=2" })
    {
        const auto reply = pipe.send (command, 60000);
        if (! AudacityPipe::succeeded (reply))
            return "\"" + command + "\" gave: " + (reply.isEmpty() ? juce::String ("no reply") : reply)
                   + "\nthe display's windows:\n" + namedWindows() + "Audacity's log:\n"
                   + home.getChildFile ("render.log").loadFileAsString().getLastCharacters (3000);
    }

    audacity.stop();
    return {};
}
