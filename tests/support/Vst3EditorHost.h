#pragma once

#include "support/Vst3Module.h"

#include <juce_events/juce_events.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wextra-semi",
                                     "-Wnon-virtual-dtor", "-Wunused-parameter")
#include <pluginterfaces/gui/iplugview.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>
#include <memory>
#include <vector>

/** A DAW's editor window as Ardour or REAPER make one on Linux: a plain X top-level window the host
    draws itself, the plug-in's view attached to it through IPlugView, the host's run loop
    (IRunLoop) serving the plug-in's file descriptors and timers. No XEmbed, no JUCE peer on the
    host's side. The window selects keys: what reaches it is what the host's shortcuts would get. */
namespace vst3host
{

/** The host's run loop, served by this process's JUCE event loop (pump it to run it). */
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    ~RunLoop()
    {
        for (const auto& [fd, handler] : handlers)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        handlers[fd] = handler;
        juce::LinuxEventLoop::registerFdCallback (fd, [handler] (int ready) { handler->onFDIsSet (ready); });
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end();)
        {
            if (it->second == handler)
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = handlers.erase (it);
            }
            else
            {
                ++it;
            }
        }
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override
    {
        auto& timer = timers[handler];
        timer = std::make_unique<Timer> (handler);
        timer->startTimer (static_cast<int> (milliseconds));
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase (handler);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::Linux::IRunLoop::iid)
            || Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Timer : juce::Timer
    {
        explicit Timer (Steinberg::Linux::ITimerHandler* h) : handler (h) {}
        void timerCallback() override { handler->onTimer(); }
        Steinberg::Linux::ITimerHandler* handler;
    };

    std::map<int, Steinberg::Linux::IEventHandler*> handlers;
    std::map<Steinberg::Linux::ITimerHandler*, std::unique_ptr<Timer>> timers;
};

/** The host's top-level window with the plug-in's editor attached at its top left corner. */
class EditorWindow : public Steinberg::IPlugFrame
{
public:
    explicit EditorWindow (Steinberg::Vst::IEditController& controller);
    ~EditorWindow();

    bool ready() const { return attached; }
    unsigned long windowId() const { return window; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    /** Gives the host's window the keyboard, as a DAW's window has it when the user works in it. */
    void takeKeyboard();

    /** The key symbols (X keysyms) of the keys the X server gave the host's window since the last
        call, as a user pressed them. */
    std::vector<unsigned long> takeKeys();

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* resized, Steinberg::ViewRect* rect) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    RunLoop runLoop; // outlives the view, which unregisters from it when removed
    void* display = nullptr; // the host's own connection to the X server
    Steinberg::IPlugView* view = nullptr;
    unsigned long window = 0;
    int width = 0, height = 0;
    bool attached = false;
};

} // namespace vst3host
