/*
 * Runs Qtractor on a private JACK server inside a throwaway home, with the library given as
 * sequencerStandIn preloaded, so a test can open DORVI's editor and read back a saved session. The
 * constructor checks the binaries and that library, prepare installs the bundle and writes the
 * session, and start launches JACK and then Qtractor and waits for its main window. openEditor and
 * save drive that window through RealWindow; savedParameter reads a value out of the parsed
 * session. Failures are kept in failureText.
 */
#include "support/QtractorSession.h"

#include "support/RunCommand.h"

#include <unistd.h>

#include <cmath>

namespace
{
const char* const kQtractor = "/usr/bin/qtractor";
const char* const kJackd = "/usr/bin/jackd";
const char* const kLv2Uri = "https://corvanthelle.org/plugins/dorvi";

// Where the track's plug-in list shows DORVI, in Qtractor's main window as it first opens
// (1024 × 768, its track list at the left): Qt draws its widgets into the one X window, so the
// list has no window of its own to find.
const juce::Point<int> kDorviInTheTrackList { 176, 179 };

} // namespace

QtractorSession::QtractorSession (const juce::File& lv2Bundle, const juce::File& sequencerStandIn)
{
    home = juce::File::createTempFile ("dorvi-qtractor-home");
    home.createDirectory();
    sessionFile = home.getChildFile ("session/dorvi.qtr");

    // Any check that fails sets failureText, so prepare and start never run and started() is
    // false.
    if (! juce::File (kQtractor).existsAsFile() || ! juce::File (kJackd).existsAsFile())
        failureText = "Qtractor and JACK are not installed (Debian's qtractor and jackd2; tools/setup-deps.sh installs them)";
    else if (! sequencerStandIn.existsAsFile())
        failureText = "no ALSA sequencer stand-in at " + sequencerStandIn.getFullPathName();
    else if (prepare (lv2Bundle))
        start (sequencerStandIn);
}

QtractorSession::~QtractorSession()
{
    // Qtractor stops before its JACK server; the home holding both logs goes last.
    qtractor.stop();
    jack.reset();
    home.deleteRecursively();
}

bool QtractorSession::prepare (const juce::File& lv2Bundle)
{
    const auto lv2 = home.getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
    // The first failing step stops the chain; all report the same message.
    if (! lv2.getParentDirectory().createDirectory() || ! lv2Bundle.copyDirectoryTo (lv2)
        || ! sessionFile.getParentDirectory().createDirectory())
    {
        failureText = "cannot install the bundle in " + home.getFullPathName();
        return false;
    }

    // One stereo audio track on the master bus, DORVI on it, at JACK's rate.
    const bool written = sessionFile.replaceWithText (R"xml(<!DOCTYPE qtractorSession>
<session version="0.9.31" name="dorvi">
 <properties>
  <directory>)xml" + sessionFile.getParentDirectory().getFullPathName()
                                                      + R"xml(</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <tracks>
  <track name="Audio 1" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>0</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <plugins>
    <plugin type="LV2">
     <filename>)xml" + juce::String (kLv2Uri) + R"xml(</filename>
     <index>0</index>
     <label>DORVI</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
)xml");

    // On failure the path is reported and start is skipped by the constructor.
    if (! written)
        failureText = "cannot write " + sessionFile.getFullPathName();
    return written;
}

bool QtractorSession::start (const juce::File& sequencerStandIn)
{
    // The pid in the name keeps concurrent test runs on separate JACK servers.
    jack = std::make_unique<JackServer> ("dorvi-qtractor-" + juce::String (::getpid()), home.getChildFile ("jackd.log"));
    if (! jack->started())
    {
        failureText = "JACK's dummy server did not start: " + home.getChildFile ("jackd.log").loadFileAsString();
        return false;
    }

    // env sets HOME, the JACK server and LD_PRELOAD only for Qtractor, leaving the test process
    // unchanged.
    qtractor = HostProcess ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "JACK_DEFAULT_SERVER=" + jack->name(),
                              "LD_PRELOAD=" + sequencerStandIn.getFullPathName(), "LANG=C.UTF-8", kQtractor,
                              sessionFile.getFullPathName() },
                            home.getChildFile ("qtractor.log"));

    // Ends early if Qtractor exits; the window is checked again because a true wait may mean only
    // that it died.
    const bool opened = qtractor.started() && waitFor ([this] { return mainWindow().exists() || ! qtractor.running(); }, 60000)
                        && mainWindow().exists();
    if (! opened || ! qtractor.running())
    {
        failureText = "Qtractor did not open the session; the display's windows:\n" + namedWindows() + "its log:\n"
                      + home.getChildFile ("qtractor.log").loadFileAsString().getLastCharacters (3000);
        return false;
    }

    return true;
}

// Qtractor's titles end in an em dash and its name, which xdotool's patterns do not match: the
// windows are found by what comes before.
RealWindow QtractorSession::mainWindow() const { return RealWindow::find (".*dorvi\\.qtr.*", 1); }

// The title is read fresh on each call, so this tracks Qtractor's current state.
bool QtractorSession::modified() const { return mainWindow().title().contains ("[modified]"); }

RealWindow QtractorSession::openEditor() const
{
    const auto main = mainWindow();
    if (! main.exists())
        return RealWindow::withId (0);

    // The double-click goes to a fixed point in the main window, because the track list has no X
    // window of its own to search for.
    main.click (kDorviInTheTrackList, 2);
    const auto window = RealWindow::find ("DORVI - Audio 1.*", 15000);

    // DORVI's editor opens at its design size.
    juce::int64 editor = 0;
    // editor stays 0 if no 500 by 300 child appears within 10 s, giving the id-0 window the header
    // promises.
    waitFor ([&] { return (editor = childWindowOfSize (window.windowId(), 500, 300)) != 0; }, 10000);
    return RealWindow::withId (editor);
}

std::unique_ptr<juce::XmlElement> QtractorSession::save() const
{
    const auto before = sessionFile.getLastModificationTime();
    const auto main = mainWindow();
    main.restore();
    main.key ("ctrl+s");

    // Waiting for the "[modified]" mark to leave the title, as well as for the new file time,
    // means the write has finished before the file is parsed.
    if (! waitFor ([&] { return sessionFile.getLastModificationTime() != before && ! modified(); }, 10000))
        return nullptr;

    return juce::parseXML (sessionFile);
}

double QtractorSession::savedParameter (const juce::XmlElement& session, const juce::String& name)
{
    // The search covers every track and plug-in in the session, and the first param whose name
    // attribute matches wins; a missing level anywhere gives NaN.
    if (const auto* tracks = session.getChildByName ("tracks"))
        for (const auto* track : tracks->getChildWithTagNameIterator ("track"))
            if (const auto* plugins = track->getChildByName ("plugins"))
                for (const auto* plugin : plugins->getChildWithTagNameIterator ("plugin"))
                    if (const auto* params = plugin->getChildByName ("params"))
                        for (const auto* param : params->getChildWithTagNameIterator ("param"))
                            if (param->getStringAttribute ("name") == name)
                                return param->getAllSubText().getDoubleValue();

    return std::nan ("");
}
