#pragma once

#include <cstddef>
#include <cstdint>

/** Ardour's inline display for LV2 plug-ins (also Harrison Mixbus's): a small picture the plug-in
    draws and the host shows in its mixer strip. Declared here from the extension's documented
    layout. */
namespace inlinedisplay
{

inline constexpr const char* kInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* kQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

/** The picture: 32-bit ARGB, premultiplied, in native byte order (cairo's ARGB32). */
struct ImageSurface
{
    unsigned char* data;
    int width;
    int height;
    int stride; // bytes per row
};

/** What extension_data answers for kInterfaceUri. The host calls render on its GUI thread with
    the width it has and the most height it will show; the picture stays the plug-in's. */
struct Interface
{
    ImageSurface* (*render) (void* instance, std::uint32_t width, std::uint32_t maxHeight);
};

/** The feature the host passes as kQueueDrawUri: calling queueDraw (from any thread, the audio
    thread included) asks the host to call render again soon. */
struct QueueDraw
{
    void* handle;
    void (*queueDraw) (void* handle);
};

static_assert (offsetof (ImageSurface, width) == sizeof (void*));
static_assert (offsetof (ImageSurface, stride) == sizeof (void*) + 2 * sizeof (int));
static_assert (offsetof (QueueDraw, queueDraw) == sizeof (void*));

} // namespace inlinedisplay
