#include "StateBlob.h"

#include <algorithm>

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
    const auto textLength = static_cast<int>(std::find(text, text + available, '\0') - text);
    if (!isStrictUtf8(text, textLength))
        return nullptr;

    // The framework's parser loops forever on a processing instruction followed by
    // text inside an element. A saved state holds only one, the declaration at its
    // start: text with any other is refused.
    const auto xmlText = juce::String::fromUTF8(text, textLength);
    const int declaration = xmlText.indexOf("<?");
    const int start = static_cast<int>(xmlText.getCharPointer().findEndOfWhitespace() - xmlText.getCharPointer());
    if (declaration >= 0 && (declaration != start || xmlText.indexOf(declaration + 2, "<?") >= 0))
        return nullptr;
    return juce::parseXML(xmlText);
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
