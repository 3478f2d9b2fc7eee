#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/** Reads the settings file's text without handing it to an XML library: the file lies in the
    user's folder, and JUCE's loader crashes or hangs on some documents (a byte-order mark or a
    DOCTYPE in front of a value that holds elements, deep nesting), inside every host's plug-in
    scan. This reader makes one pass with no recursion, expands no entity of a DOCTYPE and opens
    no other file; it looks only for what the settings writer produces: a PROPERTIES root with
    VALUE children whose attributes "name" and "val" hold a key and its text. */
namespace settings_text
{
/** How much of the file is read; the real one is under 200 bytes. */
constexpr std::size_t kMaxBytes = 64 * 1024;

/** The text stored for `key` (the last of several, as a loader that sets each in turn keeps),
    or nothing when the text (its first kMaxBytes) holds no readable value for it. Whatever else the text holds
    (other keys, elements inside other values, a DOCTYPE, broken markup after the value) does
    not hide a readable value. A value is readable when its attribute is complete, uses only
    the predefined and numeric character references, and is short valid UTF-8 without control
    characters. */
std::optional<std::string> findValue (std::string_view text, std::string_view key);

/** Whether a stored "lang" text asks for English: an integer (leading white space, an optional
    minus, then digits; anything else reads as 0) equal to 1. */
bool langTextMeansEnglish (std::string_view text);
} // namespace settings_text
