#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the state blob that getStateInformation writes: magic number 0x21324356,
// length field, XML text, zero byte. The same steps as the framework's
// getXmlFromBinary, made safe for bytes from anywhere (a corrupt or hostile project):
// text that is not strict UTF-8 is refused, since the framework's decoder and XML
// parser can step past the end of a malformed sequence and read outside the buffer,
// and so is text with a processing instruction other than the leading declaration,
// on which the framework's parser can loop forever.
std::unique_ptr<juce::XmlElement> parseStateXml(const void* data, int sizeInBytes);

// True when the bytes are well-formed UTF-8: every sequence complete, continuation
// bytes 10xxxxxx, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(const char* text, int numBytes) noexcept;
