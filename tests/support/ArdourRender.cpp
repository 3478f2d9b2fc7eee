/*
 * Renders DORVI through Ardour's own headless Lua tool. The constructor builds a private home: it
 * copies the VST3 and LV2 bundles there, writes a float WAV export preset, adds the test-signal
 * script and has Ardour's scanner index the VST3. It records any failure in failureText instead of
 * throwing, so callers check ready() before calling render. Each render runs the script in a fresh
 * session folder, passing its choices as environment variables. It accepts a WAV only if it has
 * exactly the expected length, retrying up to three times.
 */
#include "support/ArdourRender.h"

#include "support/FloatWav.h"
#include "support/RunCommand.h"

namespace
{
const char* const kArdourLua = "/usr/bin/ardour7-lua";
const char* const kVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* const kPresetId = "5b6a2f0e-8c1d-4d8e-9f6a-3c2b1a0d9e71";

// Ardour's own format for 32-bit float Broadcast WAV, without dither or processing.
const char* const kFloatFormatId = "20b4ab09-6452-4cb3-bd66-b921cdbd2942";
} // namespace

ArdourRender::ArdourRender (const juce::File& vst3Bundle, const juce::File& lv2Bundle, const juce::File& scriptFile)
    : script (scriptFile)
{
    // createTempFile only picks an unused name, so the directory is made here. It is made before
    // any check so the destructor always has a directory to delete.
    home = juce::File::createTempFile ("dorvi-ardour-render");
    home.createDirectory();

    // Both Ardour programs must exist before anything is copied.
    if (! juce::File (kArdourLua).existsAsFile() || ! juce::File (kVst3Scanner).existsAsFile())
    {
        failureText = "Ardour is not installed (Debian's ardour; tools/setup-deps.sh installs it)";
        return;
    }

    const auto vst3 = home.getChildFile (".vst3").getChildFile (vst3Bundle.getFileName());
    const auto lv2 = home.getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
    const auto presets = home.getChildFile (".config/ardour7/export");
    // Copied as installed files are, modes and times kept: Ardour takes its scanner's index of a VST3
    // only when the index is newer than the library, to the second.
    const auto copy = [] (const juce::File& from, const juce::File& to) {
        // cp keeps the modes and timestamps; the copy counts as done only if the parent directory
        // exists and cp exits with 0.
        return to.getParentDirectory().createDirectory()
               && runCommand ("/bin/cp", { "-R", "--preserve=mode,timestamps", from.getFullPathName(), to.getFullPathName() })
                          .exitCode
                      == 0;
    };

    // Short-circuit order stops at the first step that fails, leaving the later ones undone.
    if (! copy (vst3Bundle, vst3) || ! copy (lv2Bundle, lv2) || ! presets.createDirectory())
    {
        failureText = "cannot install the plug-ins in " + home.getFullPathName();
        return;
    }

    // The preset's id is the same kPresetId that render passes as DORVI_PRESET, so the script can
    // select this preset. Only the label field is enabled in the file name, and files go to a
    // folder relative to the session.
    const auto preset = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id=")") + kPresetId
                        + R"(" name="DORVI tests float">
  <ExportFormat id=")" + kFloatFormatId
                        + R"("/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)";
    // The test signal's script is taken from beside the render script and copied into the home's
    // scripts folder.
    const auto signal = script.getSiblingFile ("dorvi-test-signal.lua");
    const auto scripts = home.getChildFile (".config/ardour7/scripts");
    if (! presets.getChildFile ("dorvi-tests-float.preset").replaceWithText (preset) || ! scripts.createDirectory()
        || ! signal.copyFileTo (scripts.getChildFile (signal.getFileName())))
    {
        failureText = "cannot write the export preset and the test signal's script";
        return;
    }

    // Ardour finds a VST3 only in its scanner's index (its GUI scans at start; ardour7-lua does not).
    const auto scan = runCommand ("/usr/bin/env", { "HOME=" + home.getFullPathName(), "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                                    kVst3Scanner, "-f", vst3.getFullPathName() })
                          .out;
    // Success is judged by the scanner's printed output, not its exit code.
    if (! scan.contains ("Found Plugin: DORVI"))
        failureText = "Ardour's VST3 scanner did not index DORVI:\n" + scan;
}

ArdourRender::~ArdourRender() { home.deleteRecursively(); }

std::unique_ptr<juce::AudioBuffer<float>> ArdourRender::render (const juce::String& format, bool step)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // The counter grows across attempts and calls, so every attempt writes into a new, empty
        // session folder.
        const auto session = home.getChildFile ("session-" + juce::String (++renders));
        const auto ran =
            runCommand ("/usr/bin/env", { "HOME=" + home.getFullPathName(), "DORVI_DIR=" + session.getFullPathName(),
                                          "DORVI_FORMAT=" + format, juce::String ("DORVI_STEP=") + (step ? "1" : "0"),
                                          juce::String ("DORVI_PRESET=") + kPresetId, kArdourLua, script.getFullPathName() });
        // Each attempt overwrites the log, so lastLog shows the output of the last attempt only.
        log = ran.out + ran.err;

        for (const auto& wav : session.findChildFiles (juce::File::findFiles, false, "*.wav"))
            if (auto audio = readWav (wav); audio != nullptr && audio->getNumSamples() == 3 * 48000)
                return audio;
    }

    // Null only after all three attempts produced no WAV of the expected length.
    return nullptr;
}
