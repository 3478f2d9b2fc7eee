#include "processor/XmlTextCheck.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string_view>

bool isSafeXmlText (const char* text, int numBytes)
{
    if (text == nullptr || numBytes <= 0)
        return true;

    if (! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return false;

    // JUCE stops reading at the first zero byte, and so does this check.
    const auto length = static_cast<int> (::strnlen (text, static_cast<size_t> (numBytes)));
    const std::string_view view (text, static_cast<size_t> (length));

    auto bodyStart = view.find_first_not_of (" \t\r\n");
    if (bodyStart == std::string_view::npos)
        return true;

    if (view.compare (bodyStart, 2, "<?") == 0)
    {
        const auto declarationEnd = view.find ("?>", bodyStart + 2);
        if (declarationEnd == std::string_view::npos)
            return true; // JUCE refuses an unterminated declaration by itself
        bodyStart = declarationEnd + 2;
    }

    return view.find ("<?", bodyStart) == std::string_view::npos;
}
