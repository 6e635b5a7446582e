#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the state blob that getStateInformation writes: magic number 0x21324356,
// length field, XML text, zero byte. The framing follows the framework's
// getXmlFromBinary; the text is then read by libexpat, a strict parser that is
// fuzzed continuously, instead of the framework's XmlDocument, which reads outside
// its buffer or loops forever on some malformed texts (a corrupt or hostile project).
//
// Returns nullptr for a blob it refuses: bad framing, text that is not strict UTF-8,
// XML that is not well-formed, a document type declaration (no entity can be defined,
// so none can expand or reach outside), or a tree beyond the bounds below. For every
// document the framework's parser read correctly, the tree is the one it built:
// elements, attributes in document order, text (white-space-only runs between
// elements dropped, CDATA sections as text elements of their own).
std::unique_ptr<juce::XmlElement> parseStateXml(const void* data, int sizeInBytes);

// Bounds on a restored tree: deeper nesting would exhaust the stack in the
// framework's recursive tree code, and attributes are added one by one in linear time.
constexpr int maximumStateDepth = 256;
constexpr int maximumStateAttributes = 256;

// True when the bytes are well-formed UTF-8: every sequence complete, continuation
// bytes 10xxxxxx, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(const char* text, int numBytes) noexcept;
