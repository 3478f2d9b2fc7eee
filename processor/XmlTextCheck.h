#pragma once

#include <cstddef>

/** Whether JUCE's XML reader may be given this text. It walks text that is not valid UTF-8 past
    the end of its buffer, and it never returns from some documents that hold a second "<?"
    processing instruction after the XML declaration. Neither is anything this plug-in or
    JUCE's settings writer produces, so such text counts as damaged and is not parsed. */
bool isSafeXmlText (const char* text, int numBytes);
