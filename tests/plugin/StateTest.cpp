/*
 * Tests the processor's saved-state format and the reader that restores it. Blobs are built by
 * blobWithText in the framework's layout and fed to setStateInformation on a processor preset with
 * setDistinctValues. Each result is judged either by valuesOf, which compares the four raw tree
 * values, or by comparing whole getStateInformation outputs from before and after. Accepted cases
 * exercise XML variants and value handling. Rejected and fuzz-found inputs must leave the state
 * unchanged. StrictUtf8 tests the validator from StateBlob.h on its own.
 */
#include "ProcessorFixture.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Raising it by one, to 0x21324357, is one of the rejected cases.
constexpr juce::uint32 magic = 0x21324356;

// A blob as the framework writes it: magic, length = size - 9, text, zero byte.
juce::MemoryBlock blobWithText(const juce::String& text, juce::uint32 magicNumber = magic)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magicNumber));
    // The length counts only the UTF-8 bytes of the text, so the blob is 8 + length + 1 bytes
    // long; a 20-byte text gives 29.
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
    out << text;
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Puts the same declaration the processor writes in front of the given root element.
juce::String xmlOf(const juce::String& root, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

struct Values
{
    float dryWet, variation, combTime, feedback;
    bool operator==(const Values& o) const
    {
        // Exact equality, because a round trip must reproduce each stored float precisely.
        return dryWet == o.dryWet && variation == o.variation && combTime == o.combTime && feedback == o.feedback;
    }
};

Values valuesOf(BrackwindAudioProcessor& p)
{
    return { fixture::rawValue(p, "dry_wet"), fixture::rawValue(p, "variation"), fixture::rawValue(p, "comb_time"),
             fixture::rawValue(p, "feedback") };
}

// A processor whose values all differ from the defaults, so that any change shows.
void setDistinctValues(BrackwindAudioProcessor& processor)
{
    fixture::setParameter(processor, "dry_wet", 0.37f);
    fixture::setParameter(processor, "variation", 0.42f);
    fixture::setParameter(processor, "comb_time", 2.5f);
    fixture::setParameter(processor, "feedback", 0.61f);
}

juce::String textOf(const juce::MemoryBlock& blob)
{
    // Skips the 8-byte header and leaves out the trailing zero, which is why it takes size - 9
    // bytes.
    return juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8, static_cast<int>(blob.getSize()) - 9);
}
} // namespace

TEST(State, DefaultBlobBytes)
{
    BrackwindAudioProcessor processor;
    juce::MemoryBlock blob;
    // Leftover bytes in the block test that saving replaces its contents; the header checks below
    // would fail if the state were appended after them.
    blob.append("stale", 5);
    processor.getStateInformation(blob);

    ASSERT_GT(blob.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*>(blob.getData());
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // The length field equals the total size minus the 8 header bytes and the trailing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    // Children appear ordered by id here, not in host order. Values are written at full double
    // precision of the stored float, so comb_time's default 1.0, having come back from its
    // normalised position, prints as 0.9999999403953552.
    EXPECT_EQ(textOf(blob), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
                            "<PARAM id=\"comb_time\" value=\"0.9999999403953552\"/>"
                            "<PARAM id=\"dry_wet\" value=\"1.0\"/>"
                            "<PARAM id=\"feedback\" value=\"0.2999999821186066\"/>"
                            "<PARAM id=\"variation\" value=\"0.09999999403953552\"/>"
                            "</Parameters>");
}

TEST(State, RoundTripIntoAFreshInstance)
{
    BrackwindAudioProcessor source;
    setDistinctValues(source);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    BrackwindAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    // Every value survives the round trip exactly.
    EXPECT_TRUE(valuesOf(restored) == valuesOf(source));

    juce::MemoryBlock again;
    restored.getStateInformation(again);
    // Saving the restored instance again reproduces the source's bytes.
    EXPECT_EQ(again, blob);
}

TEST(State, AcceptedBlobs)
{
    // A parameter the blob does not name, or names with a non-finite or unreadable value, keeps
    // its distinct value. A PARAM with no value attribute resets to the default (feedback 0.3),
    // and out-of-range values are clamped. The root tag matches regardless of case. Character
    // references are resolved before the id and value are used, and CDATA content is not read as a
    // PARAM.
    const struct
    {
        const char* name;
        juce::String xml;
        Values expected; // from distinct values 0.37, 0.42, 2.5, 0.61
    } cases[] = {
        { "root tag in another case",
          xmlOf("parameters", "<PARAM id=\"dry_wet\" value=\"0.5\"/>"),
          { 0.5f, 0.42f, 2.5f, 0.61f } },
        { "only dry_wet",
          xmlOf("Parameters", "<PARAM id=\"dry_wet\" value=\"0.25\"/>"),
          { 0.25f, 0.42f, 2.5f, 0.61f } },
        { "all four",
          xmlOf("Parameters", "<PARAM id=\"feedback\" value=\"1\"/><PARAM id=\"variation\" value=\"0\"/>"
                              "<PARAM id=\"comb_time\" value=\"0.01\"/><PARAM id=\"dry_wet\" value=\"0\"/>"),
          { 0.0f, 0.0f, 0.01f, 1.0f } },
        { "out of range is clamped",
          xmlOf("Parameters", "<PARAM id=\"comb_time\" value=\"99\"/>"),
          { 0.37f, 0.42f, 3.9f, 0.61f } },
        { "missing value gives the default",
          xmlOf("Parameters", "<PARAM id=\"feedback\"/>"),
          { 0.37f, 0.42f, 2.5f, 0.3f } },
        { "non-finite value is ignored",
          xmlOf("Parameters", "<PARAM id=\"feedback\" value=\"nan\"/>"
                              "<PARAM id=\"variation\" value=\"-inf\"/>"),
          { 0.37f, 0.42f, 2.5f, 0.61f } },
        { "exponent too long to read is ignored, leading zeros are not counted",
          xmlOf("Parameters", "<PARAM id=\"feedback\" value=\"1e+11111111111\"/>"
                              "<PARAM id=\"dry_wet\" value=\"5e-0000000000001\"/>"),
          { 0.5f, 0.42f, 2.5f, 0.61f } },
        { "non-finite value in a child of another tag is ignored",
          xmlOf("Parameters", "<OTHER id=\"dry_wet\" value=\"nan\"/><PARAM id=\"feedback\" value=\"0.5\"/>"),
          { 0.37f, 0.42f, 2.5f, 0.5f } },
        { "pretty-printed with comments",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved -->\r\n<Parameters>\r\n"
          "  <PARAM id=\"dry_wet\" value=\"0.75\"/>\n  <!-- ignored -->\n  <PARAM id='feedback' value='0.5'/>\n"
          "</Parameters>\n",
          { 0.75f, 0.42f, 2.5f, 0.5f } },
        { "no declaration",
          "<Parameters><PARAM id=\"dry_wet\" value=\"0.2\"/></Parameters>",
          { 0.2f, 0.42f, 2.5f, 0.61f } },
        { "declared encoding is not UTF-8",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters><PARAM id=\"dry_wet\" value=\"0.2\" "
          "note=\"x\"/></Parameters>",
          { 0.2f, 0.42f, 2.5f, 0.61f } },
        { "processing instruction and text inside the tree",
          xmlOf("Parameters", "<?app note?> \"text\" <PARAM id=\"dry_wet\" value=\"0.25\"/>"),
          { 0.25f, 0.42f, 2.5f, 0.61f } },
        { "references in the value",
          xmlOf("Parameters", "<PARAM id=\"dry_&#x77;et\" value=\"&#48;.&#53;\"/><![CDATA[<PARAM id=\"feedback\"/>]]>"),
          { 0.5f, 0.42f, 2.5f, 0.61f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BrackwindAudioProcessor processor;
        // Each case starts from fresh distinct values, so any parameter the blob leaves alone
        // visibly keeps them.
        setDistinctValues(processor);
        const auto blob = blobWithText(c.xml);
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        const auto actual = valuesOf(processor);
        // The tolerance absorbs the round trip through normalised values, for example 0.01 for
        // comb_time.
        EXPECT_NEAR(actual.dryWet, c.expected.dryWet, 1e-6f);
        EXPECT_NEAR(actual.variation, c.expected.variation, 1e-6f);
        EXPECT_NEAR(actual.combTime, c.expected.combTime, 1e-6f);
        EXPECT_NEAR(actual.feedback, c.expected.feedback, 1e-6f);
    }
}

TEST(State, UnknownChildrenAreKeptAndSavedAgain)
{
    BrackwindAudioProcessor processor;
    setDistinctValues(processor);
    const Values before = valuesOf(processor);
    const auto blob = blobWithText(xmlOf("Parameters", "<PARAM id=\"shimmer\" value=\"0.5\"/><EXTRA note=\"kept\"/>"));
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    // The unknown PARAM id and the EXTRA element change none of the four known values.
    EXPECT_TRUE(valuesOf(processor) == before);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto text = textOf(saved);
    // Both survive in the tree and are written out again on the next save.
    EXPECT_TRUE(text.contains("<PARAM id=\"shimmer\" value=\"0.5\"/>")) << text;
    EXPECT_TRUE(text.contains("<EXTRA note=\"kept\"/>")) << text;
    // The parameters the blob lacked were added after its own children.
    EXPECT_LT(text.indexOf("shimmer"), text.indexOf("comb_time"));
}

TEST(State, RejectedBlobsChangeNothing)
{
    const auto valid = blobWithText(xmlOf("Parameters", "<PARAM id=\"dry_wet\" value=\"0.5\"/>"));
    // Overwrites the length field in place, little-endian whatever the host's byte order, to build
    // header faults from one valid blob.
    const auto withLength = [&](int length)
    {
        auto blob = valid;
        const auto le = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(length));
        std::memcpy(static_cast<char*>(blob.getData()) + 4, &le, 4);
        return blob;
    };
    // Header faults (fewer than 9 bytes, another magic, a length that is not positive) and body
    // faults (not XML, unclosed XML, a root other than Parameters) are all refused.
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock(valid.getData(), 8) },
        { "other magic", blobWithText(xmlOf("Parameters", "<PARAM id=\"dry_wet\" value=\"0.5\"/>"), 0x21324357) },
        { "zero length", withLength(0) },
        { "negative length", withLength(-5) },
        { "not xml", blobWithText("this is not xml at all") },
        { "unclosed xml", blobWithText("<?xml version=\"1.0\"?> <Parameters><PARAM id=\"dry_wet\" value=\"0.5\"") },
        { "other root", blobWithText(xmlOf("Settings", "<PARAM id=\"dry_wet\" value=\"0.5\"/>")) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BrackwindAudioProcessor processor;
        setDistinctValues(processor);
        juce::MemoryBlock before;
        // Comparing whole saved blobs, not just values, also catches unknown children being
        // dropped or added.
        processor.getStateInformation(before);
        processor.setStateInformation(c.blob.getData(), static_cast<int>(c.blob.getSize()));
        juce::MemoryBlock after;
        processor.getStateInformation(after);
        EXPECT_EQ(after, before);
    }
}

TEST(State, LengthBeyondTheDataReadsOnlyWhatIsThere)
{
    BrackwindAudioProcessor processor;
    auto blob = blobWithText(xmlOf("Parameters", "<PARAM id=\"dry_wet\" value=\"0.25\"/>"));
    const auto huge = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(0x7fffffff));
    // A length far past the data is not refused; only the bytes actually present are read, so the
    // text's dry_wet still applies.
    std::memcpy(static_cast<char*>(blob.getData()) + 4, &huge, 4);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(fixture::rawValue(processor, "dry_wet"), 0.25f);
}

// Found by fuzzing: texts with malformed UTF-8 made the framework's decoder and XML
// parser read past the end of the host's bytes (caught by the sanitizer build).
TEST(State, MalformedUtf8IsRefusedWithoutReadingPastTheBlob)
{
    // Whole blobs, header included, stored as Base64 exactly as found.
    const char* crashes[] = {
        // a 4-byte lead near the end of the text
        "VkMyIckAAAA8P3htbCB2ZXJzaW9uPSIxLnJzaW9uPSIxLjAiIGVuY29kaXNnPSJVVEYtOB4wIiBl9PT09PT09PT09PT09PT09PT09PT09PT09P"
        "T09"
        "PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0bmNvZGluZz3nVVRGLTgePz4gPFBhcmFtZVZDMiHJAAAAPD94bXR2",
        // lead bytes followed by ASCII inside the markup
        "VkMyIckAAAA8P3htbCB2MHJzaW9uPSIxLjAiIGVuY29kaW5jb2Rpbmc9IlVURi04Ij8+"
        "IDxQYXJBbWV0ZXJzPjxQQVJBTSA8UGFyYW1ldGVycz48"
        "UCB25Gx1ZT0iMC4wIi8iMC4zIi8+PFBBUkFNIGlkPSJ2YXJpYXRpb24iIHZhbHVlPSIwLjEiLz48L9tQYXJhbWV0ZXJzPgA=",
    };
    for (const char* base64 : crashes)
    {
        juce::MemoryOutputStream decoded;
        ASSERT_TRUE(juce::Base64::convertFromBase64(decoded, base64));
        const auto blob = decoded.getMemoryBlock(); // exactly the host's bytes, no slack after them

        BrackwindAudioProcessor processor;
        setDistinctValues(processor);
        const Values before = valuesOf(processor);
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        // The blob is refused as a whole, so none of the four values changes.
        EXPECT_TRUE(valuesOf(processor) == before);
    }
}

// Found by fuzzing: a processing instruction followed by text inside an element made
// the framework's XML parser loop forever, hanging the host while it loads a project.
TEST(State, NestedProcessingInstructionIsRefusedWithoutHanging)
{
    BrackwindAudioProcessor processor;
    setDistinctValues(processor);
    const Values before = valuesOf(processor);
    const auto blob =
        blobWithText(xmlOf("Parameters", "<?xml version=\"1.0\"?> \"text\" <PARAM id=\"dry_wet\" value=\"0.5\"/>"));
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    // Even the valid PARAM after the nested declaration is not applied.
    EXPECT_TRUE(valuesOf(processor) == before);

    // The declaration itself, after leading white space, is still fine.
    const auto valid = blobWithText("  " + xmlOf("Parameters", "<PARAM id=\"dry_wet\" value=\"0.5\"/>"));
    processor.setStateInformation(valid.getData(), static_cast<int>(valid.getSize()));
    // Leading white space before the declaration does not cause a refusal.
    EXPECT_FLOAT_EQ(fixture::rawValue(processor, "dry_wet"), 0.5f);
}

// Found by fuzzing: a character reference cut off at the end of the text made the
// framework's XML parser read past the end of its buffer.
TEST(State, TruncatedCharacterReferenceIsRefused)
{
    const char* hex = "56433221c94300003c5061506172476d657a6572733e736961262372616d3e73"
                      "6961262358000000000000000000000000000000000000000000000000000000"
                      "00000000000000000000000000000000002626267272266b23303b72733e00";
    juce::MemoryBlock blob;
    blob.loadFromHexString(hex);
    // Guards against the hex string gaining or losing bytes when edited.
    ASSERT_EQ(blob.getSize(), 95u);
    // Exactly the host's bytes, with no slack behind them for a sanitizer to miss.
    std::vector<char> exact(static_cast<const char*>(blob.getData()),
                            static_cast<const char*>(blob.getData()) + blob.getSize());

    BrackwindAudioProcessor processor;
    setDistinctValues(processor);
    juce::MemoryBlock before;
    processor.getStateInformation(before);
    processor.setStateInformation(exact.data(), static_cast<int>(exact.size()));
    juce::MemoryBlock after;
    processor.getStateInformation(after);
    // A refused blob leaves the saved state byte-identical.
    EXPECT_EQ(after, before);
}

TEST(State, StrictUtf8)
{
    // Four-byte sequences up to U+10FFFF pass. Lone continuations, lead bytes followed by ASCII,
    // sequences cut off at the end, overlong forms, UTF-16 surrogates, code points above U+10FFFF
    // and invalid lead bytes all fail.
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        { "ascii", "<PARAM id=\"x\"/>", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "lone continuation",
          "a\x80"
          "b",
          false },
        { "lead then ascii", "v\xe4lue", false },
        { "truncated at the end", "abc\xe2\x82", false },
        { "overlong two bytes", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "invalid lead", "\xf8\x88\x80\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStrictUtf8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.valid) << c.name;
}
