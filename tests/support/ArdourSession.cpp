#include "support/ArdourSession.h"

#include "support/HostProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace
{
// Debian's Ardour 7: its programs, and what its OSC surface listens on by default.
const char* const kArdour = "/usr/bin/ardour";
const char* const kArdourLua = "/usr/bin/ardour7-lua";
const char* const kVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* const kArdourLibraries = "/usr/lib/ardour7";
constexpr int kOscPort = 3819;

// What the dummy backend plays into the tracks: a sine sweep whose level rises and falls.
const char* const kDevice = "Sine Sweep Swell";

const char* const kSessionName = "dorvi";
const char* const kLv2Uri = "https://corvanthelle.org/plugins/dorvi";

// The tracks, their plug-ins in the order they run, and where each plug-in window opens: side by
// side, so a click meant for one never lands on another. On the mono track the VST3 comes first,
// so that it is the one fed by the track itself.
struct Slot
{
    const char* track;
    ArdourSession::Format format;
    const char* processorId;
    int x, y;
};

// clang-format off
const Slot kSlots[] {
    { "Stereo", ArdourSession::Format::lv2,  "90001", 0,   0 },
    { "Stereo", ArdourSession::Format::vst3, "90002", 640, 0 },
    { "Mono",   ArdourSession::Format::vst3, "90004", 640, 512 },
    { "Mono",   ArdourSession::Format::lv2,  "90003", 0,   512 },
};
// clang-format on

juce::String formatName (ArdourSession::Format f) { return f == ArdourSession::Format::lv2 ? "LV2" : "VST3"; }

/** The VST3 class ID of DORVI's processor, as Ardour names the plug-in: its scanner writes it
    into its cache in the home, read back from there. */
juce::String vst3Uid (const juce::File& home)
{
    for (const auto& cache : home.getChildFile (".cache/ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i"))
        if (const auto xml = juce::parseXML (cache))
            if (const auto* info = xml->getChildByName ("VST3Info"))
                return info->getStringAttribute ("uid");

    return {};
}

juce::MemoryBlock oscMessage (const char* path, const char* argument)
{
    juce::MemoryBlock message;
    auto appendPadded = [&message] (const char* text) {
        const auto length = std::strlen (text);
        message.append (text, length);
        const char zeros[4] {};
        message.append (zeros, 4 - length % 4);
    };
    appendPadded (path);
    appendPadded (argument != nullptr ? ",s" : ",");
    if (argument != nullptr)
        appendPadded (argument);
    return message;
}
} // namespace

ArdourSession::ArdourSession (const juce::File& vst3Bundle, const juce::File& lv2Bundle)
{
    home = juce::File::createTempFile ("dorvi-ardour-home");
    home.createDirectory();
    sessionDir = home.getChildFile (kSessionName);

    // Ardour, its scanner and the plug-ins all read HOME: the user's own is never touched.
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("LANG", "C.UTF-8", 1);
    ::unsetenv ("LC_ALL");
    ::unsetenv ("LC_MESSAGES");

    if (! juce::File (kArdour).existsAsFile())
        failureText = "Ardour is not installed (Debian's ardour package; tools/setup-deps.sh installs it)";
    else if (prepareHome (vst3Bundle, lv2Bundle) && makeSession())
        start();
}

ArdourSession::~ArdourSession()
{
    ardourProcess.stop();

    if (oscSocket >= 0)
        ::close (oscSocket);

    home.deleteRecursively();
}

bool ArdourSession::prepareHome (const juce::File& vst3Bundle, const juce::File& lv2Bundle)
{
    // Installed as a user installs them. Copies, not links: Ardour's VST3 search does not
    // follow a linked bundle.
    const auto vst3 = home.getChildFile (".vst3").getChildFile (vst3Bundle.getFileName());
    const auto lv2 = home.getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
    if (! vst3.getParentDirectory().createDirectory() || ! vst3Bundle.copyDirectoryTo (vst3)
        || ! lv2.getParentDirectory().createDirectory() || ! lv2Bundle.copyDirectoryTo (lv2))
    {
        failureText = "cannot install the bundles in " + home.getFullPathName();
        return false;
    }

    // Ardour trusts its cache of a VST3 only if it is newer than the module, and the cache's time
    // has whole seconds: a module copied in the same second would look changed since its scan.
    const auto earlier = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (const auto& copy : { vst3, lv2 })
        for (const auto& file : copy.findChildFiles (juce::File::findFiles, true))
            file.setLastModificationTime (earlier);

    // The first-run wizard is done, the dummy backend is shown and starts by itself, and the
    // plug-in cache counts as current, so Ardour asks nothing at start.
    const auto config = home.getChildFile (".config/ardour7");
    config.createDirectory();
    config.getChildFile (".a7").create();
    config.getChildFile ("config").replaceWithText (
        R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="plugin-cache-version" value="7002"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device=")xml"
        + juce::String (kDevice) + R"xml(" input-device="" output-device="" sample-rate="48000"
               buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output=""
               active="1" use-buffered-io="0" midi-option="" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml");

    // A new VST3 is indexed by Ardour's own scanner, as its plug-in manager's scan does.
    const auto scan = runCommand (
        "/usr/bin/env", { "LD_LIBRARY_PATH=" + juce::String (kArdourLibraries), kVst3Scanner, "-q", vst3.getFullPathName() });
    if (scan.exitCode != 0 || vst3Uid (home).isEmpty())
    {
        failureText = "Ardour's VST3 scanner did not index DORVI: " + scan.out + scan.err;
        return false;
    }

    return true;
}

bool ArdourSession::makeSession()
{
    const auto script = home.getChildFile ("make-session.lua");
    script.replaceWithText ("AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
                            "local s = create_session (\""
                            + sessionDir.getFullPathName() + "\", \"" + kSessionName
                            + "\", 48000)\n"
                              "assert (s, \"no session\")\n"
                              "s:new_audio_track (2, 2, nil, 1, \"Stereo\", ARDOUR.PresentationInfo.max_order, "
                              "ARDOUR.TrackMode.Normal, true)\n"
                              "s:new_audio_track (1, 2, nil, 1, \"Mono\", ARDOUR.PresentationInfo.max_order, "
                              "ARDOUR.TrackMode.Normal, true)\n"
                              "s:save_state (\"\")\n"
                              "close_session ()\n");

    const auto made = runCommand (kArdourLua, { script.getFullPathName() });
    const auto file = sessionDir.getChildFile (juce::String (kSessionName) + ".ardour");
    auto session = juce::parseXML (file);

    if (made.exitCode != 0 || session == nullptr)
    {
        failureText = "ardour7-lua made no session: " + made.out + made.err;
        return false;
    }

    // DORVI's LV2 and VST3 before the fader of each track, their windows open at load, and the
    // OSC surface on.
    const auto uid = vst3Uid (home);
    auto* ui = new juce::XmlElement ("UI");

    for (const auto& slot : kSlots)
    {
        juce::XmlElement* route = nullptr;
        for (auto* r : session->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
            if (r->getStringAttribute ("name") == slot.track)
                route = r;

        int amp = -1, index = 0;
        if (route != nullptr)
        {
            for (auto* child : route->getChildIterator())
            {
                if (child->hasTagName ("Processor") && child->getStringAttribute ("type") == "amp")
                    break;
                ++index;
            }

            amp = index < route->getNumChildElements() ? index : -1;
        }

        if (amp < 0)
        {
            failureText = "the session has no track " + juce::String (slot.track) + " with a fader";
            return false;
        }

        auto* plugin = new juce::XmlElement ("Processor");
        plugin->setAttribute ("id", slot.processorId);
        plugin->setAttribute ("name", "DORVI");
        plugin->setAttribute ("active", "1");
        plugin->setAttribute ("user-latency", "0");
        plugin->setAttribute ("use-user-latency", "0");
        plugin->setAttribute ("type", slot.format == Format::lv2 ? "lv2" : "vst3");
        plugin->setAttribute ("unique-id", slot.format == Format::lv2 ? juce::String (kLv2Uri) : uid);
        plugin->setAttribute ("count", "1");

        // The trim's lane in Touch: a gesture in DORVI's window while the transport rolls is
        // recorded. Its control is parameter-0 of the VST3, and port 9 of the LV2.
        auto* lane = plugin->createNewChildElement ("Automation")->createNewChildElement ("AutomationList");
        lane->setAttribute ("automation-id", slot.format == Format::lv2 ? "parameter-9" : "parameter-0");
        lane->setAttribute ("id", juce::String (slot.processorId) + "1");
        lane->setAttribute ("interpolation-style", "Linear");
        lane->setAttribute ("time-domain", "AudioTime");
        lane->setAttribute ("state", "Touch");
        route->insertChildElement (plugin, amp);

        auto* window = ui->createNewChildElement ("Window");
        window->setAttribute ("name", "P-" + route->getStringAttribute ("id") + "-" + slot.processorId);
        window->setAttribute ("visible", "1");
        window->setAttribute ("x-off", slot.x);
        window->setAttribute ("y-off", slot.y);
        window->setAttribute ("custom-ui", "1");
    }

    auto* extra = session->getChildByName ("Extra");
    if (extra == nullptr)
        extra = session->createNewChildElement ("Extra");
    extra->addChildElement (ui);

    for (auto* protocol : session->getChildByName ("ControlProtocols")->getChildWithTagNameIterator ("Protocol"))
        if (protocol->getStringAttribute ("name").startsWith ("Open Sound Control"))
            for (const auto& [name, value] : { std::pair { "active", "1" },
                                               { "debugmode", "0" },
                                               { "address-only", "0" },
                                               { "remote-port", "8000" },
                                               { "banksize", "0" },
                                               { "striptypes", "31" },
                                               { "feedback", "0" },
                                               { "gainmode", "0" },
                                               { "send-page-size", "0" },
                                               { "plugin-page-size", "0" } })
                protocol->setAttribute (name, value);

    // The session remembers the device it was made with; Ardour asks about a different one.
    if (auto* hints = session->getChildByName ("EngineHints"))
    {
        hints->setAttribute ("input-device", kDevice);
        hints->setAttribute ("output-device", kDevice);
    }

    // Both tracks hear their inputs (the dummy backend's swelling sine sweep) whether the
    // transport rolls or not, so the plug-ins always have a signal that comes and goes.
    if (auto* config = session->getChildByName ("Config"))
        for (auto* option : config->getChildWithTagNameIterator ("Option"))
            if (option->getStringAttribute ("name") == "session-monitoring")
                option->setAttribute ("value", "MonitorInput");

    if (! session->writeTo (file))
    {
        failureText = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

bool ArdourSession::start()
{
    ardourProcess = HostProcess ({ kArdour, sessionDir.getChildFile (juce::String (kSessionName) + ".ardour").getFullPathName() },
                                 home.getChildFile ("ardour.log"));
    if (! ardourProcess.started())
    {
        failureText = "cannot start Ardour";
        return false;
    }

    oscSocket = ::socket (AF_INET, SOCK_DGRAM, 0);
    timeval timeout { 1, 0 };
    ::setsockopt (oscSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // A loaded two-core machine takes a while: wait for the last window (the plug-ins' can come
    // before Ardour's own has its session's title) and the transport.
    for (const auto until = juce::Time::getMillisecondCounter() + 120000; juce::Time::getMillisecondCounter() < until;
         juce::Thread::sleep (250))
    {
        if (! ardourProcess.running())
            break;

        bool all = true;
        for (const auto& slot : kSlots)
            all = all && editorIn (pluginWindow (slot.track, slot.format)).exists();

        if (all && mainWindow().exists() && transportSample() >= 0)
            return true;
    }

    failureText = "Ardour did not open its window and the four plug-in windows with its OSC surface answering; its log:\n"
                  + home.getChildFile ("ardour.log").loadFileAsString().getLastCharacters (3000);
    return false;
}

RealWindow ArdourSession::pluginWindow (const juce::String& track, Format format) const
{
    return RealWindow::find (track + ": DORVI \\(by Corvanthelle\\) \\[" + formatName (format) + "\\]", 1);
}

RealWindow ArdourSession::mainWindow() const { return RealWindow::find ("\\*?" + juce::String (kSessionName) + " - Ardour", 1); }

RealWindow ArdourSession::editorIn (const RealWindow& pluginWindow) const
{
    // DORVI's editor opens at its design size.
    return RealWindow::withId (childWindowOfSize (pluginWindow.windowId(), 500, 300));
}

bool ArdourSession::sendOsc (const char* path, const char* argument) const
{
    sockaddr_in ardour {};
    ardour.sin_family = AF_INET;
    ardour.sin_port = htons (kOscPort);
    ardour.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const auto message = oscMessage (path, argument);
    return ::sendto (oscSocket, message.getData(), message.getSize(), 0, reinterpret_cast<const sockaddr*> (&ardour),
                     sizeof ardour)
           == static_cast<ssize_t> (message.getSize());
}

juce::int64 ArdourSession::transportSample() const
{
    if (oscSocket < 0 || ! sendOsc ("/transport_frame"))
        return -1;

    unsigned char reply[256];
    const auto got = ::recv (oscSocket, reply, sizeof reply, 0);
    if (got <= 0)
        return -1;

    // "/transport_frame", then the type tag (",h" a 64-bit integer, ",i" a 32-bit one), then the value.
    const std::string text (reinterpret_cast<const char*> (reply), static_cast<size_t> (got));
    const auto tag = text.find (',');
    if (tag == std::string::npos || tag + 8 > text.size())
        return -1;

    const auto value = tag + 4;
    if (text[tag + 1] == 'h' && value + 8 <= text.size())
        return static_cast<juce::int64> (juce::ByteOrder::bigEndianInt64 (reply + value));
    if (text[tag + 1] == 'i' && value + 4 <= text.size())
        return static_cast<juce::int32> (juce::ByteOrder::bigEndianInt (reply + value));
    return -1;
}

bool ArdourSession::rolling() const
{
    const auto before = transportSample();
    juce::Thread::sleep (300);
    const auto after = transportSample();
    return before >= 0 && after >= 0 && after != before;
}

void ArdourSession::startTransport() const { sendOsc ("/transport_play"); }

void ArdourSession::stopTransport() const
{
    sendOsc ("/transport_stop");
    waitUntilRolling (false);
}

bool ArdourSession::waitUntilRolling (bool wanted, int timeoutMs) const
{
    for (const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
         juce::Time::getMillisecondCounter() < until;)
        if (rolling() == wanted)
            return true;

    return false;
}

std::unique_ptr<juce::XmlElement> ArdourSession::savedSession() const
{
    const auto file = sessionDir.getChildFile (juce::String (kSessionName) + ".ardour");
    const auto before = file.getLastModificationTime();

    if (sendOsc ("/save_state"))
        for (int i = 0; i < 100 && file.getLastModificationTime() == before; ++i)
            juce::Thread::sleep (100);

    juce::Thread::sleep (300); // the write itself
    return juce::parseXML (file);
}

bool ArdourSession::action (const char* name) const { return sendOsc ("/access_action", name); }

juce::File ArdourSession::dorviSettingsFile() const { return home.getChildFile ("Corvanthelle/Dorvi.settings"); }
