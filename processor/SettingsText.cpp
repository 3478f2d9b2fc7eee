/*
 * Pulls one key's value out of a settings file's XML text with plain string searches instead of an
 * XML parser. findValue steps over processing instructions, comments, CDATA and declarations,
 * reads each start tag with readStartTag, and counts how deeply nested it is. Only a VALUE element
 * directly inside a PROPERTIES root counts. Its raw val text goes through decodeAttribute, which
 * resolves references and keeps the result only if it is short, plain UTF-8. langTextMeansEnglish
 * then reads the found text as an integer.
 */
#include "processor/SettingsText.h"

#include <cstdint>

namespace settings_text
{
namespace
{
    // Limit on a decoded value's bytes; decodeAttribute refuses raw text longer than eight times
    // this before decoding anything.
    constexpr std::size_t kMaxValueBytes = 64;

    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (std::string_view text, std::size_t at, std::string_view prefix)
    {
        // at must not exceed text.size(), because the unsigned subtraction would wrap; every call
        // here passes a position inside the text.
        return text.size() - at >= prefix.size() && text.compare (at, prefix.size(), prefix) == 0;
    }

    // Encodes one code point as 1 to 4 UTF-8 bytes; U+00E9, for example, takes the two-byte
    // branch, 0xC0|(0xE9>>6) giving 0xC3 and 0x80|(0xE9&0x3F) giving 0xA9.
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char> (0xc0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char> (0xe0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (c >> 18));
            out += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    // Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) with no
    // control characters: what a value typed into a settings file can hold.
    bool isPlainUtf8 (std::string_view s)
    {
        for (std::size_t i = 0; i < s.size();)
        {
            const auto b = static_cast<unsigned char> (s[i]);
            std::size_t extra = 0;
            std::uint32_t c = 0, min = 0;

            // The lead byte sets how many continuation bytes follow and the smallest code point
            // that length may encode; a lone continuation byte or any byte from 0xF8 up fails
            // here.
            if (b < 0x80)
                c = b;
            else if ((b & 0xe0) == 0xc0)
                extra = 1, c = b & 0x1fu, min = 0x80;
            else if ((b & 0xf0) == 0xe0)
                extra = 2, c = b & 0x0fu, min = 0x800;
            else if ((b & 0xf8) == 0xf0)
                extra = 3, c = b & 0x07u, min = 0x10000;
            else
                return false;

            if (s.size() - i <= extra)
                return false;

            for (std::size_t k = 1; k <= extra; ++k)
            {
                const auto next = static_cast<unsigned char> (s[i + k]);
                if ((next & 0xc0) != 0x80)
                    return false;
                c = (c << 6) | (next & 0x3fu);
            }

            // Overlong forms fail on min: the bytes C0 80 build c = 0, below the 0x80 a two-byte
            // form must reach.
            if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) || c < 0x20 || c == 0x7f)
                return false;

            i += extra + 1;
        }

        return true;
    }

    /** An attribute's raw text with its references replaced, or nothing if it uses a reference
    other than the predefined and numeric ones (a DOCTYPE's entities are never expanded). */
    std::optional<std::string> decodeAttribute (std::string_view raw)
    {
        if (raw.size() > kMaxValueBytes * 8)
            return {};

        std::string out;

        for (std::size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] != '&')
            {
                out += raw[i];
                continue;
            }

            // A reference runs from '&' to the next ';', and an '&' with no ';' after it refuses
            // the whole value.
            const auto end = raw.find (';', i);
            if (end == std::string_view::npos)
                return {};

            const auto name = raw.substr (i + 1, end - i - 1);
            i = end;

            // clang-format off
        if      (name == "amp")  out += '&';
        else if (name == "lt")   out += '<';
        else if (name == "gt")   out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
            // clang-format on
            else if (name.size() >= 2 && name.size() <= 8 && name[0] == '#')
            {
                // Only a lowercase x marks hex, so "&#X41;" reads X as a decimal digit and is
                // refused.
                const bool hex = name[1] == 'x';
                const auto digits = name.substr (hex ? 2 : 1);
                std::uint32_t c = 0;

                if (digits.empty())
                    return {};

                for (char d : digits)
                {
                    int v = -1;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    if (v < 0)
                        return {};
                    // name holds at most eight characters, so at most six hex or seven decimal
                    // digits reach here and c cannot overflow.
                    c = c * (hex ? 16u : 10u) + static_cast<std::uint32_t> (v);
                }

                // A surrogate such as &#xD800; passes this check and is encoded, then isPlainUtf8
                // refuses it below, as it does a control character such as &#10;.
                if (c == 0 || c > 0x10ffff)
                    return {};
                appendUtf8 (out, c);
            }
            else
            {
                return {};
            }
        }

        // Checked on the decoded text, so a literal tab or newline inside the attribute is refused
        // as well.
        if (out.size() > kMaxValueBytes || ! isPlainUtf8 (out))
            return {};

        return out;
    }

    // A start tag's name, its first name and val attributes as raw undecoded text, and whether it
    // ends in "/>".
    struct Tag
    {
        std::string_view name;
        std::optional<std::string_view> nameAttribute, valAttribute;
        bool selfClosing = false;
    };

    /** Reads the start tag beginning at text[at] == '<'; moves `at` past it. Nothing when the tag
    is broken or cut short, which ends the reading. */
    std::optional<Tag> readStartTag (std::string_view text, std::size_t& at)
    {
        Tag tag;
        auto i = at + 1;
        const auto nameStart = i;

        while (i < text.size() && ! isSpace (text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '<')
            ++i;

        tag.name = text.substr (nameStart, i - nameStart);
        if (tag.name.empty())
            return {};

        for (;;)
        {
            while (i < text.size() && isSpace (text[i]))
                ++i;

            if (i >= text.size())
                return {};

            // A '/' not followed by '>' falls through and gives an empty attribute name below,
            // which refuses the tag.
            if (text[i] == '>' || startsWith (text, i, "/>"))
            {
                tag.selfClosing = text[i] == '/';
                at = i + (tag.selfClosing ? 2 : 1);
                return tag;
            }

            const auto attrStart = i;
            while (i < text.size() && ! isSpace (text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/' && text[i] != '<')
                ++i;
            const auto attrName = text.substr (attrStart, i - attrStart);

            while (i < text.size() && isSpace (text[i]))
                ++i;
            // Each attribute must be a name, '=', and a quoted value; a bare name such as "x"
            // followed by '>' refuses the tag.
            if (attrName.empty() || i >= text.size() || text[i] != '=')
                return {};
            ++i;
            while (i < text.size() && isSpace (text[i]))
                ++i;
            if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                return {};

            const char quote = text[i++];
            const auto valueEnd = text.find (quote, i);
            if (valueEnd == std::string_view::npos)
                return {};

            const auto value = text.substr (i, valueEnd - i);
            // The value ends at the next matching quote, so the other kind of quote may appear
            // inside it.
            if (value.find ('<') != std::string_view::npos)
                return {};

            // The first of a repeated attribute counts, as an element's attribute lookup finds it.
            if (attrName == "name" && ! tag.nameAttribute)
                tag.nameAttribute = value;
            else if (attrName == "val" && ! tag.valAttribute)
                tag.valAttribute = value;

            i = valueEnd + 1;
        }
    }

    /** Moves past a declaration ("<!DOCTYPE ...>" with or without an internal subset) starting at
    `at`; false if it never ends. Quoted text and comments inside it may hold '>' and brackets. */
    bool skipDeclaration (std::string_view text, std::size_t& at)
    {
        // Counts open brackets, so in <!DOCTYPE p [<!ENTITY e "a>b">]> the quoted '>' is skipped,
        // the '>' after the entity falls inside brackets, and only the last '>' ends the
        // declaration.
        int brackets = 0;

        for (auto i = at + 2; i < text.size(); ++i)
        {
            if (startsWith (text, i, "<!--"))
            {
                const auto end = text.find ("-->", i + 4);
                if (end == std::string_view::npos)
                    return false;
                i = end + 2;
            }
            else if (text[i] == '"' || text[i] == '\'')
            {
                const auto end = text.find (text[i], i + 1);
                if (end == std::string_view::npos)
                    return false;
                i = end;
            }
            else if (text[i] == '[')
            {
                ++brackets;
            }
            else if (text[i] == ']')
            {
                brackets = brackets > 0 ? brackets - 1 : 0;
            }
            else if (text[i] == '>' && brackets == 0)
            {
                at = i + 1;
                return true;
            }
        }

        return false;
    }

    /** Moves past the markup from `at` to the first `end` after it; false if there is none. */
    bool skipPast (std::string_view text, std::size_t& at, std::size_t from, std::string_view end)
    {
        const auto found = text.find (end, from);
        if (found == std::string_view::npos)
            return false;
        at = found + end.size();
        return true;
    }
} // namespace

std::optional<std::string> findValue (std::string_view text, std::string_view key)
{
    // Text past kMaxBytes is ignored, so a value beyond that point is never found.
    text = text.substr (0, kMaxBytes);

    std::optional<std::string> found;
    std::size_t at = startsWith (text, 0, "\xef\xbb\xbf") ? 3 : 0;
    std::size_t depth = 0; // elements open inside the root, the root included

    // For <PROPERTIES><VALUE name="lang" val="1"/></PROPERTIES>, the root raises depth to 1, the
    // VALUE matches and yields "1", and the root's end stops the loop.
    while ((at = text.find ('<', at)) != std::string_view::npos)
    {
        bool more = true;

        // Each search starts past the opening, so "<!-->" does not close on its own "-->".
        if (startsWith (text, at, "<?"))
            more = skipPast (text, at, at + 2, "?>");
        else if (startsWith (text, at, "<!--"))
            more = skipPast (text, at, at + 4, "-->");
        else if (startsWith (text, at, "<![CDATA["))
            more = skipPast (text, at, at + 9, "]]>");
        else if (startsWith (text, at, "<!"))
            more = skipDeclaration (text, at);
        else if (startsWith (text, at, "</"))
        {
            // the root's end (or an end before it) ends the reading
            more = depth > 1 && skipPast (text, at, at + 2, ">");
            // A nested element's end returns depth to its parent's level; its name is never
            // compared with the start tag's.
            --depth;
        }
        else if (const auto tag = readStartTag (text, at))
        {
            // The first start tag is the root; any root other than PROPERTIES gives nothing.
            if (depth == 0 && tag->name != "PROPERTIES")
                return {};

            // A later match replaces an earlier one, while a match whose val fails to decode keeps
            // the earlier value.
            if (depth == 1 && tag->name == "VALUE" && tag->nameAttribute == key && tag->valAttribute)
                if (auto value = decodeAttribute (*tag->valAttribute))
                    found = std::move (value);

            if (! tag->selfClosing)
                ++depth;

            // A self-closing root leaves depth at 0, so "<PROPERTIES/>" ends the reading with
            // nothing found.
            more = depth > 0;
        }
        else
        {
            // A start tag that cannot be read ends the scan, but values found before it are kept.
            more = false;
        }

        if (! more)
            break;
    }

    return found;
}

bool langTextMeansEnglish (std::string_view text)
{
    // True only when the leading integer after whitespace is exactly 1: "1", " 001" and "1.5" give
    // true, while "10", "+1" and "" give false.
    std::size_t i = 0;
    while (i < text.size() && isSpace (text[i]))
        ++i;

    if (i < text.size() && text[i] == '-')
        return false; // a negative integer, or a minus with no digits (0)

    std::uint64_t value = 0;
    // The loop stops once value passes 1, so a long run of digits cannot overflow; "12345" stops
    // at 12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 1; ++i)
        value = value * 10 + static_cast<std::uint64_t> (text[i] - '0');

    return value == 1 && (i == text.size() || text[i] < '0' || text[i] > '9');
}
} // namespace settings_text
