// Arbitrary REAPER messages with arbitrary draw information and bitmaps.

#include "embed/DorviEmbedImpl.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

namespace
{
// A bitmap whose size, row span and flip are all set from the input. getBits returns null when no
// pixels were allocated, so the embed code can receive a bitmap that has no bits.
struct Bitmap : reaper::Bitmap
{
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0, rowSpan = 0;
    bool flipped = false;

    std::uint32_t* getBits() override { return pixels.empty() ? nullptr : pixels.data(); }
    int getWidth() override { return width; }
    int getHeight() override { return height; }
    int getRowSpan() override { return rowSpan; }
    bool isFlipped() override { return flipped; }
};

// The embed reads its modifier keys through the hook installed below, and each message sets them
// from one input byte.
juce::ModifierKeys fuzzedModifiers;
juce::ModifierKeys modifiers() { return fuzzedModifiers; }

// Reads a T from the front of the input and copies only the bytes that remain, with any missing
// bytes left zero. For example, an int with 2 bytes left copies those 2, zeroes the rest and
// leaves size at 0, so the loop below always ends.
template <typename T>
T take (const uint8_t*& data, size_t& size)
{
    T value {};
    const auto n = std::min (sizeof (T), size);
    std::memcpy (&value, data, n);
    data += n;
    size -= n;
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzz::processor();
    // The view is asked for once per process, and the modifiers hook is installed on the same
    // first call.
    static reaper::IReaperUIEmbedInterface* view = [&processor] {
        void* obj = nullptr;
        processor.getVST3ClientExtensions()->queryIEditController (reinterpret_cast<const char*> (reaper::kEmbedInterfaceId),
                                                                   &obj);
        processor.embed->impl->modifiers = &modifiers;
        return static_cast<reaper::IReaperUIEmbedInterface*> (obj);
    }();

    while (size > 0)
    {
        // % keeps the sign of a negative int, so msg lies between −1023 and 1023.
        const int msg = take<int> (data, size) % 0x400;
        // Flag bits: 1 passes the bitmap; 2 passes the hints or the draw info; 4 and 8 give the
        // bitmap its own width and height; 16 flips it.
        const auto flags = take<std::uint8_t> (data, size);
        fuzzedModifiers = juce::ModifierKeys (take<std::uint8_t> (data, size));

        reaper::DrawInfo info {};
        info.dpi = take<int> (data, size);
        info.mouseWheelAmount = take<int> (data, size);
        // Width and height stay between −4096 and 4096, so negative sizes reach the embed too.
        info.width = take<std::int16_t> (data, size) % 4097;
        info.height = take<std::int16_t> (data, size) % 4097;
        info.mouseX = take<int> (data, size);
        info.mouseY = take<int> (data, size);
        info.flags = take<int> (data, size);

        // The bitmap REAPER lends has the size of the area, or a damaged one of its own.
        Bitmap bitmap;
        bitmap.width = (flags & 4) != 0 ? take<std::int16_t> (data, size) % 4097 : info.width;
        bitmap.height = (flags & 8) != 0 ? take<std::int16_t> (data, size) % 4097 : info.height;
        // The row span is the width plus 0 to 7 extra pixels.
        bitmap.rowSpan = bitmap.width + take<std::uint8_t> (data, size) % 8;
        bitmap.flipped = (flags & 16) != 0;
        // Pixels only up to 1024 × 1024, to keep the runs fast; beyond that the bits are missing.
        if (bitmap.width > 0 && bitmap.height > 0 && bitmap.width <= 1024 && bitmap.height <= 1024)
            bitmap.pixels.resize (static_cast<size_t> (bitmap.rowSpan) * static_cast<size_t> (bitmap.height));

        reaper::SizeHints hints {};
        const auto parm2 = (flags & 1) != 0 ? reinterpret_cast<Steinberg::TPtrInt> (&bitmap) : 0;
        // The size-hints message receives the hints struct and every other message receives the
        // draw info.
        const auto parm3 = (flags & 2) != 0 ? reinterpret_cast<Steinberg::TPtrInt> (
                               msg == reaper::message::getSizeHints ? static_cast<void*> (&hints) : static_cast<void*> (&info))
                                            : 0;

        view->embed_message (msg, parm2, parm3);

        // The parameters are checked after every message, so the failing message is the last one
        // run.
        fuzz::checkParameters (processor);
    }

    return 0;
}
