/*
 * Tests isSafeXmlText on short texts and then a full state restore with a chunk from the fuzz
 * corpus. One XML declaration at the very start passes, as do empty text and an unterminated
 * declaration. A second declaration, a processing instruction inside an element or "<?" inside an
 * attribute value makes the text refused.
 */
#include "processor/XmlTextCheck.h"
#include "support/ProcessorRunner.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (XmlTextCheck, RefusesTextJuceCannotReadSafely)
{
    const std::pair<const char*, bool> cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DORVI><PARAM id=\"trim\" value=\"1\"/></DORVI>", true },
        { "<DORVI/>", true },
        { "  \n<?xml version=\"1.0\"?>\n<PROPERTIES/>", true },
        { "", true },
        { "<?xml version=\"1.0\"?> <DORVI a=\"<?x\"/>", false },
        { "<?xml version=\"1.0\"?> <DORVI/><?xml version=\"1.0\"?>", false },
        { "<DORVI><?pi?></DORVI>", false },
        { "<?xml unterminated", true },
        { "<DORVI a=\"\xf5\xf5\"/>", false },
        { "<DORVI a=\"\xc3\xa9\"/>", true },
    };

    for (const auto& [text, safe] : cases)
        EXPECT_EQ (isSafeXmlText (text, static_cast<int> (std::strlen (text))), safe) << text;

    // Only the text up to the first zero byte counts, as JUCE reads it.
    const char withZero[] = "<DORVI/>\0<?x";
    // sizeof also counts the bytes after the zero and the final zero itself, yet the check still
    // passes because reading stops at the first zero.
    EXPECT_TRUE (isSafeXmlText (withZero, sizeof withZero));
}

TEST (XmlTextCheck, ChunkThatWouldHangTheXmlReaderIsIgnored)
{
    // Found by fuzzing: JUCE's XML reader never returned from this chunk.
    juce::MemoryBlock chunk;
    ASSERT_TRUE (
        juce::File (DORVI_SOURCE_DIR "/tests/fuzz/corpus/state/regression-hang-second-declaration").loadFileAsData (chunk));

    ProcessorRunner runner;
    // The trim is set to 6 first, so finding it unchanged afterwards shows the chunk was ignored
    // rather than half applied.
    ProcessorRunner::set (runner.processor->trimParam, 6.0f);
    runner.processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (runner.processor->trimParam->get(), 6.0f);
}
