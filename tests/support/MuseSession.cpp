/*
 * Runs MusE on a private JACK server inside a throwaway home so a test can reach DORVI's LV2
 * editor and saved song. The constructor checks for the binaries, prepare installs the bundle,
 * config and song into the home, and start launches JACK and then MusE and waits for the editor
 * window. Any failing step leaves its reason in failureText, which is what started() tests. The
 * destructor stops MusE, then JACK, then deletes the home.
 */
#include "support/MuseSession.h"

#include "support/RunCommand.h"

#include <unistd.h>

#include <cmath>

namespace
{
const char* const kMuse = "/usr/bin/muse";
const char* const kLv2Uri = "https://corvanthelle.org/plugins/dorvi";

} // namespace

MuseSession::MuseSession (const juce::File& lv2Bundle, const juce::File& song)
{
    // A unique temporary path, made into a directory, becomes MusE's HOME, so the bundle and
    // config it finds are only the ones installed here.
    home = juce::File::createTempFile ("dorvi-muse-home");
    home.createDirectory();
    songFile = home.getChildFile ("songs/dorvi.med");

    // Setting failureText here skips both prepare and start, and started() reports false.
    if (! juce::File (kMuse).existsAsFile() || ! juce::File ("/usr/bin/jackd").existsAsFile())
        failureText = "MusE and JACK are not installed (Debian's muse and jackd2; tools/setup-deps.sh installs them)";
    else if (prepare (lv2Bundle, song))
        start();
}

MuseSession::~MuseSession()
{
    // MusE is stopped before its JACK server is reset, the reverse of the start order; the home,
    // which holds both logs, is deleted last.
    muse.stop();
    jack.reset();
    home.deleteRecursively();
}

bool MuseSession::prepare (const juce::File& lv2Bundle, const juce::File& song)
{
    const auto lv2 = home.getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
    const auto config = home.getChildFile (".config/MusE/MusE");
    // The chain stops at the first step that fails, and every step reports the same message.
    if (! lv2.getParentDirectory().createDirectory() || ! lv2Bundle.copyDirectoryTo (lv2)
        || ! songFile.getParentDirectory().createDirectory() || ! config.createDirectory())
    {
        failureText = "cannot install the bundle in " + home.getFullPathName();
        return false;
    }

    // No tip of the day over the windows.
    config.getChildFile ("MusE-seq.cfg")
        .replaceWithText ("<?xml version=\"1.0\"?>\n<muse version=\"3.3\">\n  <configuration>\n"
                          "    <didYouKnow>0</didYouKnow>\n  </configuration>\n</muse>\n");

    // One stereo audio track into the output, DORVI on it with its own window open, at JACK's rate.
    const bool written = song.existsAsFile() ? song.copyFileTo (songFile) : songFile.replaceWithText (R"xml(<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <sampleRate>48000</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <channels>2</channels>
    </AudioOutput>
    <wavetrack>
      <name>Track 1</name>
      <channels>2</channels>
      <plugin uri=")xml" + juce::String (kLv2Uri) + R"xml(" label="DORVI" channel="2">
        <nativegui>1</nativegui>
      </plugin>
    </wavetrack>
    <Route>
      <source name="Track 1"/>
      <dest name="Out 1"/>
    </Route>
  </song>
</muse>
)xml");

    // written covers both the copy of a given song and the generated one, so either failure
    // reports the song's path.
    if (! written)
        failureText = "cannot write " + songFile.getFullPathName();
    return written;
}

bool MuseSession::start()
{
    // The test process's pid in the server name keeps concurrent runs on separate JACK servers;
    // the log written into the home is quoted on failure.
    jack = std::make_unique<JackServer> ("dorvi-muse-" + juce::String (::getpid()), home.getChildFile ("jackd.log"));
    if (! jack->started())
    {
        failureText = "JACK's dummy server did not start: " + home.getChildFile ("jackd.log").loadFileAsString();
        return false;
    }

    // -j: JACK only, -J: the one running, never one MusE would start.
    muse = HostProcess ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "JACK_DEFAULT_SERVER=" + jack->name(), "LANG=C.UTF-8",
                          kMuse, "-j", "-J", songFile.getFullPathName() },
                        home.getChildFile ("muse.log"));

    // The wait also ends early if MusE exits, so the editor is looked up again afterwards: a true
    // waitFor alone may only mean MusE died.
    const bool opened =
        muse.started() && waitFor ([this] { return editor().exists() || ! muse.running(); }, 60000) && editor().exists();
    if (! opened || ! muse.running())
    {
        // Only the last 3000 characters of MusE's log are kept, where its final messages are.
        failureText = "MusE did not open DORVI's window; the display's windows:\n" + namedWindows() + "its log:\n"
                      + home.getChildFile ("muse.log").loadFileAsString().getLastCharacters (3000);
        return false;
    }

    return true;
}

// MusE's titles end in an em dash and its name, which xdotool's patterns do not match: the
// windows are found by what comes before.
RealWindow MuseSession::mainWindow() const { return RealWindow::find ("MusE Project: dorvi.*", 1); }

RealWindow MuseSession::editor() const
{
    // A 1 ms timeout makes find search about once instead of waiting; start polls editor() through
    // waitFor.
    const auto window = RealWindow::find ("Track 1: DORVI.*", 1);
    return RealWindow::withId (childWindowOfSize (window.windowId(), 500, 300));
}

juce::File MuseSession::save() const
{
    // The modification time before the keystroke is the baseline; any later change counts as the
    // save.
    const auto before = songFile.getLastModificationTime();
    const auto main = mainWindow();
    // Activating the main window first sends Ctrl+S to MusE's main window rather than the plug-in
    // window.
    main.restore();
    main.key ("ctrl+s");

    return waitFor ([&] { return songFile.getLastModificationTime() != before; }, 20000) ? songFile : juce::File();
}

// The closing quote after the name keeps "Polarity" from matching a line for "Polarity L"; the
// first matching line wins.
double MuseSession::savedParameter (const juce::File& song, const juce::String& name)
{
    // MusE writes its song as XML of its own, one control a line: <control name="Trim" val="7.25" />
    for (const auto& line : juce::StringArray::fromLines (song.loadFileAsString()))
        if (line.trim().startsWith ("<control name=\"" + name + "\""))
            return line.fromFirstOccurrenceOf ("val=\"", false, false)
                .upToFirstOccurrenceOf ("\"", false, false)
                .getDoubleValue();

    return std::nan ("");
}
