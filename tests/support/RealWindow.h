#pragma once

#include "support/RunCommand.h"

#include <juce_graphics/juce_graphics.h>

/** A top-level window of another process on the private X display, driven as a person drives
    it: real pointer and key events through xdotool (XTEST), pictures through xwd. */
class RealWindow
{
public:
    /** Waits up to `timeoutMs` for a window with exactly this title; id 0 if none came. */
    static RealWindow find (const juce::String& title, int timeoutMs = 10000)
    {
        for (const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
             juce::Time::getMillisecondCounter() < until; juce::Thread::sleep (100))
        {
            const auto found = xdotool ({ "search", "--name", "^" + title + "$" });
            if (found.exitCode == 0 && found.out.trim().isNotEmpty())
                return RealWindow (found.out.trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue());
        }

        return RealWindow (0);
    }

    /** A window known by its X id (a child window that has no title of its own). */
    static RealWindow withId (juce::int64 windowId) { return RealWindow (windowId); }

    bool exists() const { return id != 0; }

    /** The window's title as its program set it now. */
    juce::String title() const { return xdotool ({ "getwindowname", juce::String (id) }).out.trim(); }
    juce::int64 windowId() const { return id; }

    /** Window coordinates, as the window's own picture shows them. */
    void moveTo (juce::Point<int> at) const
    {
        run ({ "mousemove", "--window", juce::String (id), juce::String (at.x), juce::String (at.y) });
    }
    void click (juce::Point<int> at, int times = 1) const
    {
        moveTo (at);
        run ({ "click", "--repeat", juce::String (times), "--delay", "80", "1" });
    }
    void drag (juce::Point<int> from, juce::Point<int> to) const
    {
        moveTo (from);
        run ({ "mousedown", "1" });
        for (int step = 1; step <= 8; ++step)
            moveTo (from + (to - from) * step / 8);
        run ({ "mouseup", "1" });
    }
    /** Iconified and back, through the window manager, as a user gets a window out of the way. */
    void minimise() const { run ({ "windowminimize", "--sync", juce::String (id) }); }
    void restore() const { run ({ "windowactivate", "--sync", juce::String (id) }); }

    void type (const juce::String& text) const { run ({ "type", "--delay", "40", "--", text }); }
    void key (const juce::String& name) const { run ({ "key", name }); }

    /** The window's pixels as they are on the screen now. */
    juce::Image capture() const
    {
        const auto file = juce::File::createTempFile (".xwd");
        const auto result = runCommand (
            "/bin/sh", { "-c", "xwd -silent -id " + juce::String (id) + " > " + file.getFullPathName().quoted ('\'') });
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();
        return result.exitCode == 0 ? fromXwd (bytes) : juce::Image();
    }

private:
    explicit RealWindow (juce::int64 windowId) : id (windowId) {}

    static CommandResult xdotool (const juce::StringArray& args) { return runCommand ("/usr/bin/xdotool", args); }

    void run (const juce::StringArray& args) const
    {
        xdotool (args);
        settle();
    }

    // Time for the application to take the event and repaint.
    static void settle() { juce::Thread::sleep (150); }

    /** An xwd dump of a 24-bit TrueColor window, 32 bits a pixel (what Xvfb gives). */
    static juce::Image fromXwd (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        auto field = [&] (int index) { return juce::ByteOrder::bigEndianInt (data + 4 * index); };

        if (bytes.getSize() < 100 || field (11) < 24)
            return {};

        const auto headerSize = field (0), width = field (4), height = field (5), byteOrder = field (7);
        const auto bytesPerLine = field (12), colours = field (19);
        const size_t start = headerSize + colours * 12;

        if (start + static_cast<size_t> (bytesPerLine) * height > bytes.getSize() || bytesPerLine < width * 4)
            return {};

        juce::Image image (juce::Image::RGB, static_cast<int> (width), static_cast<int> (height), false);

        for (juce::uint32 y = 0; y < height; ++y)
        {
            for (juce::uint32 x = 0; x < width; ++x)
            {
                const auto* p = data + start + y * bytesPerLine + x * 4;
                const auto pixel = byteOrder == 0 ? juce::ByteOrder::littleEndianInt (p) : juce::ByteOrder::bigEndianInt (p);
                image.setPixelAt (static_cast<int> (x), static_cast<int> (y), juce::Colour (0xff000000u | pixel));
            }
        }

        return image;
    }

    juce::int64 id;
};
