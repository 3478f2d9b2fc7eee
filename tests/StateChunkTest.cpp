/*
 * Tests how DorviAudioProcessor saves and restores its five parameters as a binary chunk. A chunk
 * is four magic bytes, a little-endian length, UTF-8 XML text and a closing zero byte. Chunks come
 * either from a processor (chunkOf) or built by hand (chunkFromText around text from document).
 * Values reads or writes all five parameters at once, so each test can compare the state before
 * and after setStateInformation. Most tests first move the parameters away from both their
 * defaults and the chunk's values, so that a load that wrongly changes or wrongly keeps a value
 * shows up.
 */
#include "dsp/ExactlyEqual.h"
#include "support/ProcessorRunner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Takes the chunk exactly as the processor hands it to a host for saving.
juce::MemoryBlock chunkOf (DorviAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A chunk as the host would store it, around any XML text; `lengthField` overrides the
        length written at offset 4. */
juce::MemoryBlock chunkFromText (const juce::String& xml, std::optional<int> lengthField = {})
{
    // Lays out 8 header bytes, the text and one zero byte, so a text of T bytes gives T + 9 bytes,
    // the same arithmetic the fixed-layout test checks on a real save.
    juce::MemoryBlock block;
    // swapIfBigEndian leaves the value as is on little-endian hosts and swaps it on big-endian
    // ones, so the stored bytes are little-endian everywhere: 0x21324356 lands as 56 43 32 21.
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian (0x21324356u);
    const auto textLength = static_cast<int> (xml.getNumBytesAsUTF8());
    // A negative override such as -20 goes through the uint32 cast as its two's-complement bit
    // pattern, which is what the negative-length case needs.
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (lengthField.value_or (textLength)));
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (xml.toRawUTF8(), static_cast<size_t> (textLength));
    // Appends the closing zero that the saved layout ends with; the length field does not count
    // it.
    block.append ("", 1);
    return block;
}

// Builds a whole document: the XML declaration, one space, then the given root around the
// children, the same prefix a fresh save starts with.
juce::String document (const juce::String& root, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

// The five ids in the order a save writes them, with values equal to Values { -3.5, -35, true,
// false, true }, which the acceptance test expects after loading.
const juce::String kAllFive = "<PARAM id=\"balance\" value=\"-35.0\"/><PARAM id=\"invL\" value=\"1.0\"/>"
                              "<PARAM id=\"invR\" value=\"0.0\"/><PARAM id=\"mono\" value=\"1.0\"/>"
                              "<PARAM id=\"trim\" value=\"-3.5\"/>";

// A snapshot of all five parameters, with the flags read as bools so whole states can be compared
// at once.
struct Values
{
    float trim, balance;
    bool invL, invR, mono;

    // Reads through each parameter's get(), so the result reflects any snapping the parameter
    // applied on set.
    static Values of (const DorviAudioProcessor& p)
    {
        return { p.trimParam->get(), p.balanceParam->get(), p.invLParam->get(), p.invRParam->get(), p.monoParam->get() };
    }

    // Floats go through dorvi::exactlyEqual and the flags through ==, with no tolerance allowed.
    bool operator== (const Values& o) const
    {
        return dorvi::exactlyEqual (trim, o.trim) && dorvi::exactlyEqual (balance, o.balance) && invL == o.invL && invR == o.invR
               && mono == o.mono;
    }

    // So that a failure says what differs.
    friend void PrintTo (const Values& v, std::ostream* os)
    {
        *os << "{ trim " << v.trim << ", balance " << v.balance << ", invL " << v.invL << ", invR " << v.invR << ", mono "
            << v.mono << " }";
    }
};

// Writes every parameter through ProcessorRunner::set, turning each flag into 1.0 or 0.0.
void setAll (DorviAudioProcessor& p, Values v)
{
    ProcessorRunner::set (p.trimParam, v.trim);
    ProcessorRunner::set (p.balanceParam, v.balance);
    ProcessorRunner::set (p.invLParam, v.invL ? 1.0f : 0.0f);
    ProcessorRunner::set (p.invRParam, v.invR ? 1.0f : 0.0f);
    ProcessorRunner::set (p.monoParam, v.mono ? 1.0f : 0.0f);
}
} // namespace

// A default processor's chunk must have: the magic, a length equal to size - 9, a zero last byte,
// and XML with no line breaks. Its children must all be PARAM elements, in alphabetical id order.
TEST (StateChunk, FreshInstanceWritesTheFixedByteLayout)
{
    ProcessorRunner runner;
    const auto block = chunkOf (*runner.processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // At least the header, the terminator and one byte of text, so the reads at offsets 4 and size
    // - 1 stay inside the block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    // The text starts after the 8-byte header and stops before the trailing zero.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (size - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DORVI>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids, juce::StringArray ({ "balance", "invL", "invR", "mono", "trim" }));
}

// Each case goes from one processor to a separate one, then loads again over changed values. The
// load must therefore set every parameter, not only those that differ from the defaults.
TEST (StateChunk, RoundTripRestoresEveryParameter)
{
    // Covers both ends of trim (±24) and balance (±100), mixed flags, and a trim of 0.01 that the
    // parameter may snap.
    const Values cases[] {
        { -3.5f, -35.0f, true, false, true },
        { 24.0f, 100.0f, false, true, false },
        { -24.0f, -100.0f, true, true, true },
        { 0.01f, 1.0f, false, false, false },
    };

    for (const auto& v : cases)
    {
        ProcessorRunner source;
        setAll (*source.processor, v);
        const auto block = chunkOf (*source.processor);

        // A plain DorviAudioProcessor rather than a runner, so the load runs on a processor that
        // has not been prepared.
        DorviAudioProcessor target;
        target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // Compare with what the source holds: its parameters snapped the values to their steps.
        const auto saved = Values::of (*source.processor);
        EXPECT_EQ (Values::of (target), saved) << "trim " << v.trim;

        // Changing everything and restoring the same bytes brings the values back.
        setAll (target, { 6.0f, 20.0f, ! v.invL, ! v.invR, ! v.mono });
        // Same bytes again: the flipped flags, trim 6 and balance 20 must all be overwritten.
        target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (Values::of (target), saved);
    }
}

// Every chunk here is refused as a whole. The parameters keep the values set just before loading,
// even those the chunk's own PARAM children name.
TEST (StateChunk, MalformedChunksLeaveTheParametersUntouched)
{
    // A well-formed chunk; the cases below each differ from it in one respect.
    const auto valid = chunkFromText (document ("DORVI", kAllFive));
    const auto* validBytes = static_cast<const char*> (valid.getData());

    // Copies the valid chunk and replaces only its first magic byte; 0x57 differs from the 0x56 a
    // valid chunk starts with.
    auto withMagic = [&] (juce::uint8 firstByte) {
        juce::MemoryBlock b (valid);
        static_cast<juce::uint8*> (b.getData())[0] = firstByte;
        return b;
    };

    // Covers a header with no text, a bad magic, length fields of 0 and -20, empty or non-XML
    // text, XML cut off inside a tag, and roots close to but not DORVI.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (validBytes, 8) },
        { "wrong magic", withMagic (0x57) },
        { "length zero", chunkFromText (document ("DORVI", kAllFive), 0) },
        { "negative length", chunkFromText (document ("DORVI", kAllFive), -20) },
        { "empty text", chunkFromText ("") },
        { "not XML", chunkFromText ("trim=6") },
        { "unclosed XML", chunkFromText ("<?xml version=\"1.0\"?> <DORVI><PARAM id=\"trim\" value=\"6\"") },
        { "other root", chunkFromText (document ("DORVIX", kAllFive)) },
        { "other plug-in", chunkFromText (document ("PARAMETERS", kAllFive)) },
    };

    for (const auto& [name, block] : cases)
    {
        ProcessorRunner runner;
        // Differs from the defaults and from kAllFive in every field, so any partial load changes
        // at least one value.
        const Values before { 6.0f, 20.0f, false, true, false };
        setAll (*runner.processor, before);
        runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (Values::of (*runner.processor), before) << name;
    }

    // No bytes at all behind a size, as a careless host might hand over.
    for (const int size : { 0, 8, 9, 4096 })
    {
        // A fresh runner per null case, so one refused load cannot hide another.
        ProcessorRunner runner;
        const Values before { 6.0f, 20.0f, false, true, false };
        setAll (*runner.processor, before);
        // A null pointer with sizes from 0 to 4096 must be refused before anything is read through
        // it.
        runner.processor->setStateInformation (nullptr, size);
        EXPECT_EQ (Values::of (*runner.processor), before) << "null chunk of " << size << " bytes";
    }
}

namespace
{
// MusE keeps a plug-in's state padded with zeros to a size of its own.
juce::MemoryBlock followedByZeros (juce::MemoryBlock block, size_t zeros)
{
    // Grows the block with zero bytes after the terminator; the length field still names only the
    // original text.
    block.setSize (block.getSize() + zeros, true);
    return block;
}
} // namespace

// These chunks differ from the saved layout yet load fully. The root name is matched in any case,
// a length field larger than the block is accepted, and zeros after the text are ignored.
TEST (StateChunk, AcceptsRootInAnyCaseAnOverlongLengthAndTrailingZeros)
{
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "lower-case root", chunkFromText (document ("dorvi", kAllFive)) },
        { "length beyond the data", chunkFromText (document ("DORVI", kAllFive), 100000) },
        { "followed by zeros", followedByZeros (chunkFromText (document ("DORVI", kAllFive)), 8000) },
    };

    for (const auto& [name, block] : cases)
    {
        ProcessorRunner runner;
        // The runner starts at defaults, so the expected state can only come from the chunk.
        runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (Values::of (*runner.processor), (Values { -3.5f, -35.0f, true, false, true })) << name;
    }
}

// Mono is switched on before loading a chunk with no mono child, and it comes back off. An absent
// child therefore resets its parameter to the default rather than keeping the current value.
TEST (StateChunk, MissingParameterTakesItsDefault)
{
    const auto block = chunkFromText (document ("DORVI", "<PARAM id=\"balance\" value=\"40\"/><PARAM id=\"invL\" value=\"1\"/>"
                                                         "<PARAM id=\"invR\" value=\"1\"/><PARAM id=\"trim\" value=\"-7.25\"/>"));
    ProcessorRunner runner;
    ProcessorRunner::set (runner.processor->monoParam, 1.0f);
    runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (Values::of (*runner.processor), (Values { -7.25f, 40.0f, true, true, false }));
}

// A child with an unknown id survives the load and is written back by the next
// getStateInformation.
TEST (StateChunk, UnknownChildrenSurviveTheNextSave)
{
    const auto block = chunkFromText (document ("DORVI", kAllFive + "<PARAM id=\"width\" value=\"3\"/>"));
    ProcessorRunner runner;
    runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // The known children still load next to the unknown one.
    EXPECT_EQ (runner.processor->trimParam->get(), -3.5f);

    const auto saved = chunkOf (*runner.processor);
    // JUCE's getXmlFromBinary reads the saved chunk without failing, so the layout is one that
    // helper understands.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* width = xml->getChildByAttribute ("id", "width");
    ASSERT_NE (width, nullptr);
    EXPECT_EQ (width->getStringAttribute ("value"), "3");
}

// The same text goes into both trim and balance. Finite values out of range clamp to the range
// end: 1e30 gives trim 24 and balance 24 / 24 × 100 = 100. NaN, infinities and exponents too large
// or too small for a float count as absent and give the default 0.
TEST (StateChunk, NonFiniteOrHugeValuesNeverReachTheParameters)
{
    struct Case
    {
        const char* trim;
        float expected;
    };

    // A damaged project must not turn the audio into NaN: such a value counts as absent.
    // clang-format off
    const Case cases[] { { "nan", 0.0f },  { "inf", 0.0f },           { "-inf", 0.0f },
                         { "1e30", 24.0f }, { "-1e30", -24.0f },       { "1e99999999999", 0.0f },
                         { "-2.5e-9999999999", 0.0f } };
    // clang-format on

    for (const auto& c : cases)
    {
        // clang-format off
        const auto block = chunkFromText (document ("DORVI", "<PARAM id=\"trim\" value=\"" + juce::String (c.trim) + "\"/>"
                                                             "<PARAM id=\"balance\" value=\"" + juce::String (c.trim) + "\"/>"));
        // clang-format on
        ProcessorRunner runner;
        // Trim starts at 6, so a refused value shows as a reset to 0 rather than an untouched
        // parameter.
        ProcessorRunner::set (runner.processor->trimParam, 6.0f);
        runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (runner.processor->trimParam->get(), c.expected) << c.trim;
        // Balance spans 100 / 24 times trim's range, so one expected value serves both: -24
        // becomes -100.
        EXPECT_EQ (runner.processor->balanceParam->get(), c.expected / 24.0f * 100.0f) << c.trim;
    }
}

TEST (StateChunk, ValuesAreCheckedWhateverTheChildIsCalled)
{
    // The tree takes a value from any child whose id names a parameter, not only from PARAM.
    const auto block = chunkFromText (document ("DORVI", "<OTHER id=\"invR\" value=\"nan\"/><PARAM id=\"trim\" value=\"-2\"/>"));
    // Only invR is named, through a child tagged OTHER with a NaN value.
    ProcessorRunner runner;
    // invR starts on, so reading it off afterwards shows the NaN was treated as absent and the
    // default applied.
    ProcessorRunner::set (runner.processor->invRParam, 1.0f);
    runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FALSE (runner.processor->invRParam->get());
    // Checks the normalised value through the base-class interface, where a NaN would show even
    // while get() returns a bool.
    EXPECT_FALSE (std::isnan (static_cast<juce::AudioProcessorParameter*> (runner.processor->invRParam)->getValue()));
    // The valid PARAM child in the same chunk still loads.
    EXPECT_EQ (runner.processor->trimParam->get(), -2.0f);
}

TEST (StateChunk, TextThatIsNotUtf8IsIgnored)
{
    // JUCE's XML reader would walk such text past the end of the chunk.
    auto block = chunkFromText (document ("DORVI", kAllFive));
    // size - 1 is the closing zero and size - 2 the final '>'. So this overwrites the last letter
    // of the closing root tag with 0xF0, a UTF-8 lead byte that the following '>' and zero cannot
    // complete.
    static_cast<char*> (block.getData())[block.getSize() - 3] = static_cast<char> (0xF0);

    ProcessorRunner runner;
    ProcessorRunner::set (runner.processor->trimParam, 6.0f);
    // Trim starts at 6 and must stay there: the whole chunk is refused, not partly read.
    runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (runner.processor->trimParam->get(), 6.0f);
}

TEST (StateChunk, RepeatedAttributesAreCheckedAsTheTreeReadsThem)
{
    // The parameter reads the first of repeated attributes, and the others must never come
    // forward. (Found by fuzzing: an unclosed quote swallowed the rest of a chunk, leaving a
    // second value="nan" behind the first.)
    struct Case
    {
        const char* what;
        juce::String children;
        float balance;
    };

    // With two value attributes the first, 40, is used. With inf first, balance falls to the
    // default 0. With a repeated id, the first id names no parameter, and balance again ends at 0
    // rather than the 30 set before.
    const Case cases[] {
        { "repeated value", "<PARAM id=\"balance\" value=\"40\" value=\"nan\"/><PARAM id=\"trim\" value=\"-2\"/>", 40.0f },
        { "bad value first", "<PARAM id=\"balance\" value=\"inf\" value=\"nan\"/><PARAM id=\"trim\" value=\"-2\"/>", 0.0f },
        { "repeated id", "<PARAM id=\"width\" id=\"balance\" value=\"inf\"/><PARAM id=\"trim\" value=\"-2\"/>", 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto block = chunkFromText (document ("DORVI", c.children));
        ProcessorRunner runner;
        // Balance starts at 30, which no case expects, so every outcome comes from the chunk.
        ProcessorRunner::set (runner.processor->balanceParam, 30.0f);
        runner.processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (runner.processor->balanceParam->get(), c.balance) << c.what;
        EXPECT_EQ (runner.processor->trimParam->get(), -2.0f) << c.what;

        // And the next save holds nothing that could bring it back.
        juce::MemoryBlock saved;
        runner.processor->getStateInformation (saved);
        // Reloading the processor's own save must leave balance where the first load put it.
        runner.processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (runner.processor->balanceParam->get(), c.balance) << c.what << ", after a round trip";
    }

    juce::MemoryBlock found;
    // The stored chunk is read from the source tree; the test stops if the file cannot be loaded.
    ASSERT_TRUE (
        juce::File (DORVI_SOURCE_DIR "/tests/fuzz/corpus/state/regression-nan-through-broken-quote").loadFileAsData (found));
    ProcessorRunner runner;
    runner.processor->setStateInformation (found.getData(), static_cast<int> (found.getSize()));
    // Only requires that the normalised balance is not NaN, whatever value the chunk leaves.
    EXPECT_FALSE (std::isnan (static_cast<juce::AudioProcessorParameter*> (runner.processor->balanceParam)->getValue()));
}
