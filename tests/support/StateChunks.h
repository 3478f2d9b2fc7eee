#pragma once

#include <juce_core/juce_core.h>

/** State chunks as hosts store them, built byte by byte rather than by the plug-in. */
namespace chunks
{

constexpr const char* kTrailerId = "JUCEPrivateData";

/** The plug-in's own chunk for a trim and balance; `root` is the root element's tag. */
inline juce::MemoryBlock dorvi (float trim, float balance, const juce::String& root = "DORVI")
{
    // clang-format off
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + "><PARAM id=\"balance\" value=\"" + juce::String (balance)
                   + "\"/><PARAM id=\"invL\" value=\"0.0\"/><PARAM id=\"invR\" value=\"0.0\"/><PARAM id=\"mono\" value=\"0.0\"/>"
                     "<PARAM id=\"trim\" value=\"" + juce::String (trim) + "\"/></" + root + ">";
    // clang-format on
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The chunk followed by JUCE's VST3 trailer with the given size field. */
inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& chunk, juce::uint64 sizeField, int privateBytes = 0)
{
    juce::MemoryOutputStream out;
    out << chunk;
    out.writeInt64 (0);
    for (int i = 0; i < privateBytes; ++i)
        out.writeByte (0x41);
    out.writeInt64 (static_cast<juce::int64> (sizeField));
    out << kTrailerId;
    return out.getMemoryBlock();
}

} // namespace chunks
