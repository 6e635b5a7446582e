// What the saved-state reader accepts and refuses: every document that the framework's
// own XML parser read correctly gives the same tree, and malformed or unsafe documents
// are refused.
#include "StateBlob.h"

#include <gtest/gtest.h>

namespace
{
// Frames text as the plug-in's saved state: a four-byte marker, the text's byte length, the UTF-8
// bytes, then one zero byte. For "<Parameters/>" that is 4 + 4 + 13 + 1 = 22 bytes.
juce::MemoryBlock blobWithUtf8(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    // The length leaves out the trailing zero written below, so the blob is 9 bytes longer than
    // the text. FramingIsCheckedBeforeParsing edits this field in place.
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> parse(const std::string& text)
{
    const auto blob = blobWithUtf8(text);
    // The size passed covers the whole blob, terminator included, so the reader itself has to find
    // where the text ends.
    return parseStateXml(blob.getData(), static_cast<int>(blob.getSize()));
}

// The tree as single-line text: tags, attributes in order and text elements.
juce::String written(const juce::XmlElement& xml)
{
    // Single-line, header-free output keeps the declaration and the original white space out of
    // the comparison, leaving names, attribute order and text.
    return xml.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Puts depth elements inside the root, so the tree is depth + 1 levels deep. nested(2) gives
// <Parameters><N><N></N></N></Parameters>, three levels.
std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<N>";
        close += "</N>";
    }
    return "<Parameters>" + open + close + "</Parameters>";
}

// Puts count attributes on one child X, named a0, a1, … with their index as value.
// withAttributes(2) gives <Parameters><X a0="0" a1="1"/></Parameters>. The names are distinct, so
// only the count can make a case fail.
std::string withAttributes(int count)
{
    std::string element = "<Parameters><X";
    for (int i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return element + "/></Parameters>";
}
} // namespace

// Every case is text the framework parser accepts. The reader must give a tree that serialises
// identically and is equivalent with attribute order counted.
TEST(StateXml, SameTreeAsTheFrameworkParser)
{
    const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "saved state", std::string(declaration) + "<Parameters><PARAM id=\"comb_time\" value=\"0.9999999403953552\"/>"
                                                    "<PARAM id=\"dry_wet\" value=\"1.0\"/></Parameters>" },
        { "unknown children and attributes",
          "<Parameters a=\"1\" b=\"2\"><PARAM id=\"shimmer\" value=\"0.5\" z=\"z\" a=\"a\"/>"
          "<EXTRA><DEEPER x=\"y\"><DEEPEST/></DEEPER></EXTRA><EMPTY></EMPTY></Parameters>" },
        { "pretty-printed", std::string(declaration) +
                                "\r\n\r\n<Parameters>\r\n  <PARAM id=\"dry_wet\" value=\"1.0\"/>\n"
                                "\t<EXTRA>\n    <X/>\n  </EXTRA>\n</Parameters>\n" },
        { "comments and processing instructions between elements",
          "<!-- a --><?app x?><Parameters><!-- b --><PARAM id=\"dry_wet\"/> <?app y?> <X/></Parameters><!-- c -->" },
        { "entities and references in attributes",
          "<Parameters note=\"a &amp; b &lt;c&gt; &quot;q&quot; &apos;s&apos;\" "
          "refs=\"&#10;&#13;&#9;&#233;&#x20AC;&#128512;\" single='say \"hi\"'/>" },
        { "text content", "<Parameters><T>some text &amp; more</T><T>  padded  </T><T>   </T><T>a<!-- c -->b</T>"
                          "<T>line\r\nbreaks\rhere</T><T>&#32;</T></Parameters>" },
        { "text between elements", "<Parameters>before<X/>after</Parameters>" },
        { "CDATA sections", "<Parameters><T>a<![CDATA[ <raw> & ]]>b<![CDATA[]]><![CDATA[  ]]></T></Parameters>" },
        { "non-ASCII text under another declared encoding",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters note=\"\xc3\xa9\xe2\x82\xac\">"
          "<T>\xf0\x9f\x8e\xb5</T></Parameters>" },
        { "standalone declaration, leading white space",
          "  \n<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Parameters/>" },
        { "names with colons, dots and dashes",
          "<Parameters><ns:x xmlns:ns=\"urn:x\" ns:a=\"1\" b.c-d=\"2\"/><_e.f-g/></Parameters>" },
        { "deepest nesting", nested(maximumStateDepth - 1) },
        { "most attributes", withAttributes(maximumStateAttributes) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reference tree comes from text already decoded as UTF-8, so a declared encoding such
        // as ISO-8859-1 cannot change it. The reader must likewise take the bytes as UTF-8.
        const auto expected = juce::parseXML(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())));
        // A case the framework itself refuses would prove nothing, so it stops the test instead of
        // being compared.
        ASSERT_NE(expected, nullptr);
        const auto actual = parse(c.text);
        ASSERT_NE(actual, nullptr);
        EXPECT_EQ(written(*actual), written(*expected));
        // false keeps attribute order significant, as in the serialised comparison above.
        EXPECT_TRUE(actual->isEquivalentTo(expected.get(), false));
    }
}

// Each case must give a null pointer. Any document type is refused, even the bare one. The depth
// and attribute limits refuse exactly one step past the largest accepted case.
TEST(StateXml, MalformedOrUnsafeDocumentsAreRefused)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "character reference cut off", "<Parameters>&#X" },
        { "character reference without digits", "<Parameters>&#;</Parameters>" },
        { "reference to NUL", "<Parameters a=\"&#0;\"/>" },
        { "reference to a control character", "<Parameters>&#1;</Parameters>" },
        { "reference beyond Unicode", "<Parameters>&#x110000;</Parameters>" },
        { "undefined entity", "<Parameters>&nbsp;</Parameters>" },
        { "entity in another case", "<Parameters>&AMP;</Parameters>" },
        { "raw control character", "<Parameters a=\"\x01\"/>" },
        { "unclosed element", "<Parameters><PARAM id=\"dry_wet\" value=\"0.5\"/>" },
        { "mismatched end tag", "<Parameters><PARAM></Parameters>" },
        { "second root", "<Parameters/><Parameters/>" },
        { "text after the root", "<Parameters/>text" },
        { "text before the root", "text<Parameters/>" },
        { "duplicate attribute", "<Parameters a=\"1\" a=\"2\"/>" },
        { "unquoted attribute", "<Parameters a=1/>" },
        { "less-than in an attribute", "<Parameters a=\"<\"/>" },
        { "name starting with a digit", "<Parameters><1X/></Parameters>" },
        { "space after the less-than", "< Parameters/>" },
        { "end of CDATA in text", "<Parameters>]]></Parameters>" },
        { "declaration inside the tree", "<Parameters><?xml version=\"1.0\"?> text </Parameters>" },
        { "declaration after a comment", "<!-- c --><?xml version=\"1.0\"?><Parameters/>" },
        { "unterminated comment", "<Parameters><!-- </Parameters>" },
        { "declaration only", "<?xml version=\"1.0\"?>" },
        { "document type", "<!DOCTYPE Parameters><Parameters/>" },
        { "external document type", "<!DOCTYPE Parameters SYSTEM \"state.dtd\"><Parameters/>" },
        { "entity expansion bomb",
          "<!DOCTYPE Parameters [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
          "<Parameters>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</Parameters>" },
        { "external entity",
          "<!DOCTYPE Parameters [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><Parameters a=\"&x;\">&x;</Parameters>" },
        { "nesting too deep", nested(maximumStateDepth) },
        { "nesting far too deep", nested(100000) },
        { "too many attributes", withAttributes(maximumStateAttributes + 1) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), nullptr) << c.name;
}

TEST(StateXml, FramingIsCheckedBeforeParsing)
{
    const std::string valid = "<Parameters/>";
    auto blob = blobWithUtf8(valid);
    // The unedited blob parses, so each refusal below comes from the edit made before it.
    EXPECT_NE(parseStateXml(blob.getData(), static_cast<int>(blob.getSize())), nullptr);
    // A null pointer is refused whatever size is claimed.
    EXPECT_EQ(parseStateXml(nullptr, 100), nullptr);
    // Eight bytes hold only the marker and the length field, with none of the 13 text bytes it
    // claims.
    EXPECT_EQ(parseStateXml(blob.getData(), 8), nullptr);

    // The text ends at the length field or at a zero byte, whichever comes first.
    auto* bytes = static_cast<char*>(blob.getData());
    // Offset 4 is the length field's low byte, since writeInt writes little-endian. Claiming 12 of
    // the 13 bytes leaves "<Parameters/", which is malformed.
    bytes[4] = static_cast<char>(valid.size() - 1);
    EXPECT_EQ(parseStateXml(blob.getData(), static_cast<int>(blob.getSize())), nullptr);
    bytes[4] = static_cast<char>(valid.size());
    // The text starts at offset 8, so a zero at 8 + 5 cuts it to "<Para" although the length field
    // still says 13.
    bytes[8 + 5] = '\0';
    EXPECT_EQ(parseStateXml(blob.getData(), static_cast<int>(blob.getSize())), nullptr);
}
