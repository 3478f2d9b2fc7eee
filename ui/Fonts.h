#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

/** The default sans-serif in its "Bold" style: titles, captions and button labels. */
juce::Font boldFont (float height);

/** The default monospaced typeface, "Regular": values, so digits keep their width. */
juce::Font monoFont (float height);

} // namespace ui
