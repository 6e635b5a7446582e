#include "StateBlob.h"

#include <expat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Builds the juce::XmlElement tree from expat's callbacks. Once refused, it ignores
// every further callback (expat may deliver a few after being stopped).
class TreeBuilder
{
public:
    explicit TreeBuilder(XML_Parser p)
        : parser(p)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::characterData);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::startCdata, &TreeBuilder::endCdata);
        XML_SetProcessingInstructionHandler(parser, &TreeBuilder::processingInstruction);
        XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::doctype);
        XML_SetEntityDeclHandler(parser, &TreeBuilder::entityDeclaration);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    std::unique_ptr<juce::XmlElement> parse(const char* document, int length)
    {
        if (XML_Parse(parser, document, length, XML_TRUE) != XML_STATUS_OK || refused || root == nullptr)
            return nullptr;
        return std::move(root);
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        // Appending to the element's own list walks it; the children are collected here
        // and linked in once the element is complete.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& from(void* userData) { return *static_cast<TreeBuilder*>(userData); }

    // Runs one callback; anything it throws (out of memory) refuses the document
    // rather than unwinding through the parser's C frames.
    template <typename Callback>
    void guarded(Callback&& callback)
    {
        if (refused)
            return;
        try
        {
            callback();
        }
        catch (...)
        {
            refuse();
        }
    }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Ends the current run of text. As with the framework's parser, a run of white
    // space alone (between elements, in a pretty-printed file) adds nothing.
    void flushText()
    {
        if (text.empty())
            return;
        auto content = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        text.clear();
        if (content.containsNonWhitespaceChars())
            addChild(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(content)));
    }

    void addChild(std::unique_ptr<juce::XmlElement> child) { open.back().children.push_back(std::move(child)); }

    static void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = from(userData);
        self.guarded(
            [&]
            {
                self.flushText();
                const auto tag = juce::String::fromUTF8(name);
                // The framework asserts on names outside its own, narrower name rules.
                if (static_cast<int>(self.open.size()) >= maximumStateDepth || !juce::XmlElement::isValidXmlName(tag))
                    return self.refuse();

                auto element = std::make_unique<juce::XmlElement>(tag);
                for (int i = 0; attributes[i] != nullptr; i += 2)
                {
                    const auto attributeName = juce::String::fromUTF8(attributes[i]);
                    if (i / 2 >= maximumStateAttributes || !juce::XmlElement::isValidXmlName(attributeName))
                        return self.refuse();
                    element->setAttribute(juce::Identifier(attributeName), juce::String::fromUTF8(attributes[i + 1]));
                }
                self.open.push_back({ std::move(element), {} });
            });
    }

    static void XMLCALL endElement(void* userData, const XML_Char*)
    {
        auto& self = from(userData);
        self.guarded(
            [&]
            {
                self.flushText();
                auto finished = std::move(self.open.back());
                self.open.pop_back();
                for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
                    finished.element->prependChildElement(child->release());
                if (self.open.empty())
                    self.root = std::move(finished.element);
                else
                    self.addChild(std::move(finished.element));
            });
    }

    static void XMLCALL characterData(void* userData, const XML_Char* data, int length)
    {
        auto& self = from(userData);
        self.guarded([&] { (self.inCdata ? self.cdata : self.text).append(data, static_cast<std::size_t>(length)); });
    }

    // A CDATA section is a text element of its own, even when empty or blank.
    static void XMLCALL startCdata(void* userData)
    {
        auto& self = from(userData);
        self.guarded(
            [&]
            {
                self.flushText();
                self.inCdata = true;
            });
    }

    static void XMLCALL endCdata(void* userData)
    {
        auto& self = from(userData);
        self.guarded(
            [&]
            {
                self.inCdata = false;
                const auto content = juce::String::fromUTF8(self.cdata.data(), static_cast<int>(self.cdata.size()));
                self.cdata.clear();
                self.addChild(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(content)));
            });
    }

    // Processing instructions are skipped; like markup, they end a run of text.
    // (Comments are skipped without ending it.)
    static void XMLCALL processingInstruction(void* userData, const XML_Char*, const XML_Char*)
    {
        auto& self = from(userData);
        self.guarded(
            [&]
            {
                if (!self.open.empty())
                    self.flushText();
            });
    }

    // No document type declaration at all: nothing can define an entity, so neither
    // entity expansion bombs nor external entities are possible.
    static void XMLCALL doctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        from(userData).refuse();
    }

    static void XMLCALL entityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*)
    {
        from(userData).refuse();
    }

    XML_Parser parser;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text, cdata;
    bool inCdata = false;
    bool refused = false;
};

std::unique_ptr<juce::XmlElement> parseXmlDocument(const char* text, int length)
{
    // The encoding is fixed, whatever the declaration names: the text has been checked
    // as UTF-8, and the framework read saved states as UTF-8 too. No namespace
    // processing: names with a colon are kept whole, as the framework kept them.
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (parser == nullptr)
        return nullptr;
    return TreeBuilder(parser.get()).parse(text, length);
}

bool isXmlWhitespace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt(data) != magic)
        return nullptr;
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4));
    if (length <= 0)
        return nullptr;

    // The text is read no further than both the blob and its length field allow,
    // and ends early at a zero byte.
    const char* text = static_cast<const char*>(data) + 8;
    const int available = std::min(sizeInBytes - 8, length);
    const char* end = std::find(text, text + available, '\0');
    if (!isStrictUtf8(text, static_cast<int>(end - text)))
        return nullptr;

    // White space before the declaration was accepted by the framework's reader;
    // expat wants the declaration first.
    text = std::find_if_not(text, end, isXmlWhitespace);
    return parseXmlDocument(text, static_cast<int>(end - text));
}

bool isStrictUtf8(const char* text, int numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < numBytes)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Length of the sequence and the allowed range of its second byte, which
        // rules out overlong forms, surrogates and code points above U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead == 0xe0)
            length = 3, low = 0xa0;
        else if (lead == 0xed)
            length = 3, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            length = 3;
        else if (lead == 0xf0)
            length = 4, low = 0x90;
        else if (lead == 0xf4)
            length = 4, high = 0x8f;
        else if (lead >= 0xf1 && lead <= 0xf3)
            length = 4;
        else
            return false;

        if (numBytes - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
