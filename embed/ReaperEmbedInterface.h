#pragma once

#include <juce_core/juce_core.h>

// The VST3 SDK's own header is not held to our warning flags.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wextra-semi")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstddef>
#include <cstdint>

/** REAPER's embedded-UI interface, as REAPER lays it out: through it REAPER asks a VST3 edit
    controller for a small view that it draws inside its own mixer and track panels. Declared
    here from the documented layout; only the fields this plug-in uses are named. */
namespace reaper
{

/** Interface ID, in memory order. */
inline constexpr std::uint8_t kEmbedInterfaceId[16] { 0x04, 0x9B, 0xF9, 0xE7, 0xBC, 0x74, 0xEA, 0xD0,
                                                      0xC4, 0x10, 0x1E, 0x86, 0x7F, 0x72, 0x59, 0x81 };

/** Message numbers of embed_message. */
namespace message
{
    inline constexpr int isSupported = 0x0000;
    inline constexpr int create = 0x0001;
    inline constexpr int destroy = 0x0002;
    inline constexpr int paint = 0x000F;
    inline constexpr int setCursor = 0x0020;
    inline constexpr int getSizeHints = 0x0024;
    inline constexpr int mouseMove = 0x0200;
    inline constexpr int leftButtonDown = 0x0201;
    inline constexpr int leftButtonUp = 0x0202;
    inline constexpr int leftButtonDoubleClick = 0x0203;
    inline constexpr int rightButtonDown = 0x0204;
    inline constexpr int mouseWheel = 0x020A;
} // namespace message

/** The answer to a mouse message that was handled and wants the view repainted at once. */
inline constexpr std::intptr_t kHandledRepaint = 0x1000001;

/** What REAPER passes with paint and mouse messages. */
struct DrawInfo
{
    int context;
    int dpi; // 24.8 fixed point, 256 = 100 %; 0 or less: not given
    int mouseWheelAmount; // 120 per wheel step
    int unused[3];
    int width, height; // pixels
    int mouseX, mouseY; // pixels, relative to the area
    int flags; // bit 0: this paint is optional
    int spare[5];
};

static_assert (offsetof (DrawInfo, dpi) == 4);
static_assert (offsetof (DrawInfo, mouseWheelAmount) == 8);
static_assert (offsetof (DrawInfo, width) == 24);
static_assert (offsetof (DrawInfo, height) == 28);
static_assert (offsetof (DrawInfo, mouseX) == 32);
static_assert (offsetof (DrawInfo, mouseY) == 36);
static_assert (offsetof (DrawInfo, flags) == 40);

inline constexpr int kOptionalPaint = 1;

/** What the view fills in for message getSizeHints. */
struct SizeHints
{
    int preferredAspect; // 16.16 fixed point, 65536 = 1:1
    int minimumAspect;
    int unused[4];
    int minWidth, minHeight, maxWidth, maxHeight; // pixels
};

static_assert (offsetof (SizeHints, preferredAspect) == 0);
static_assert (offsetof (SizeHints, minimumAspect) == 4);
static_assert (offsetof (SizeHints, minWidth) == 24);
static_assert (offsetof (SizeHints, minHeight) == 28);
static_assert (offsetof (SizeHints, maxWidth) == 32);
static_assert (offsetof (SizeHints, maxHeight) == 36);

/** REAPER's bitmap: 32-bit pixels, rows getRowSpan() pixels apart, bottom-up when flipped.
    The methods follow the virtual destructor in this order; later ones are not used. */
class Bitmap
{
public:
    virtual ~Bitmap() = default;
    virtual std::uint32_t* getBits() = 0;
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    virtual int getRowSpan() = 0;
    virtual bool isFlipped() { return false; }
};

class IReaperUIEmbedInterface : public Steinberg::FUnknown
{
public:
    virtual Steinberg::TPtrInt embed_message (int msg, Steinberg::TPtrInt parm2, Steinberg::TPtrInt parm3) = 0;
};

} // namespace reaper
