/*
 * Converts the factory presets' source text to FactoryPreset records and those into plug-in state
 * blobs. The fields table maps each parameter ID to a FactoryPreset member. parseFactoryPresets
 * fills members through that table, and presetStateBlob reads them back through it in the same
 * order. valuesInStateBlob reads PARAM id/value pairs from a blob for comparison. presetSlug gives
 * the lowercase, dash-joined form used for LV2 URIs and for catching names that would collide
 * there.
 */
#include "FactoryPresets.h"

#include "ParameterLayout.h"
#include "ParameterRanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace presets
{
namespace
{
// The member pointer lets one loop read or write each value by its parameter ID.
struct Field
{
    const char* id;
    float FactoryPreset::*value;
};

// In the source file's column order (the host's parameter order).
const Field fields[] = {
    { ParameterIds::dryWet, &FactoryPreset::dryWet },
    { ParameterIds::variation, &FactoryPreset::variation },
    { ParameterIds::combTime, &FactoryPreset::combTime },
    { ParameterIds::feedback, &FactoryPreset::feedback },
};
// The line format depends on this count: name, then the four values of fields in order, then the
// description; the value loop below uses 4 and parts[f + 1].
constexpr int fieldCount = 6; // name, four values, description

[[noreturn]] void fail(int lineNumber, const juce::String& message)
{
    throw std::runtime_error(("line " + juce::String(lineNumber) + ": " + message).toStdString());
}

float parseValue(int lineNumber, const juce::String& field, const char* id)
{
    const auto text = field.trim().toStdString();
    float value = 0.0f;
    const auto* end = text.data() + text.size();
    // The whole trimmed text must be consumed: "1.5x" stops early and fails, and "inf" or "nan"
    // parse but fail the finiteness check.
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end || !std::isfinite(value))
        fail(lineNumber, juce::String(id) + " \"" + field.trim() + "\" is not a number");

    const auto* parameter = host::findParameterRange(id);
    if (parameter == nullptr)
        fail(lineNumber, juce::String("the plug-in has no parameter ") + id);
    if (!parameter->contains(value))
        fail(lineNumber, juce::String(id) + " " + field.trim() + " is out of range " + parameter->text());
    return value;
}
} // namespace

std::vector<FactoryPreset> parseFactoryPresets(const juce::String& text)
{
    std::vector<FactoryPreset> result;
    juce::StringArray lines;
    lines.addLines(text);
    for (int i = 0; i < lines.size(); ++i)
    {
        // Line numbers count from 1 over every line, blank and comment ones included, so messages
        // match the file as an editor shows it.
        const int lineNumber = i + 1;
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar('#'))
            continue;

        juce::StringArray parts;
        // No quote characters are given, so a | inside the description makes seven parts and the
        // line fails.
        parts.addTokens(line, "|", "");
        if (parts.size() != fieldCount)
            fail(lineNumber, "expected " + juce::String(fieldCount) + " fields separated by |, found " +
                                 juce::String(parts.size()));

        FactoryPreset preset;
        preset.name = parts[0].trim();
        preset.description = parts[fieldCount - 1].trim();
        if (preset.name.isEmpty())
            fail(lineNumber, "the preset has no name");
        // The name becomes a file name and a Turtle string.
        if (preset.name.containsAnyOf("/\\\"\t") || preset.name.startsWithChar('.'))
            fail(lineNumber, "the name \"" + preset.name + "\" cannot be a file name");
        if (preset.description.isEmpty() || preset.description.containsAnyOf("\"\\"))
            fail(lineNumber, "the description is empty or holds a quote or backslash");
        // Each value is checked against its own parameter's range before the preset is kept, so
        // one bad column fails the whole parse.
        for (int f = 0; f < 4; ++f)
            preset.*(fields[f].value) = parseValue(lineNumber, parts[f + 1], fields[f].id);

        // Names are compared case-insensitively and by slug: "Long Hall" and "long-hall" differ as
        // text but share the slug "long-hall", so the second fails.
        for (const auto& earlier : result)
            if (earlier.name.equalsIgnoreCase(preset.name) || presetSlug(earlier.name) == presetSlug(preset.name))
                fail(lineNumber, "the name \"" + preset.name + "\" is already used by \"" + earlier.name + "\"");
        result.push_back(preset);
    }
    if (result.empty())
        throw std::runtime_error("the file holds no presets");
    return result;
}

juce::MemoryBlock presetStateBlob(const FactoryPreset& preset)
{
    std::vector<std::pair<juce::String, juce::String>> values;
    for (const auto& field : fields)
        values.emplace_back(field.id, host::formatNumber(preset.*(field.value)));
    return parameterStateBlob(values);
}

juce::NamedValueSet valuesInStateBlob(const juce::MemoryBlock& blob)
{
    juce::NamedValueSet values;
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    // A blob that is not XML of the parameter-tree type gives an empty set rather than an error.
    if (xml == nullptr || !xml->hasTagName(parameterTreeType))
        return values;
    for (const auto* child : xml->getChildWithTagNameIterator("PARAM"))
        if (child->hasAttribute("id") && child->hasAttribute("value"))
            values.set(child->getStringAttribute("id"),
                       static_cast<float>(child->getStringAttribute("value").getDoubleValue()));
    return values;
}

juce::String presetSlug(const juce::String& name)
{
    juce::String slug;
    bool pendingDash = false;
    // "  Long Hall!" becomes "long-hall": a dash is written only between kept characters, so
    // leading and trailing separators vanish and runs collapse into one dash.
    for (const auto c : name.toLowerCase())
    {
        // Characters at 128 and above count as separators even when they are letters, so the slug
        // stays ASCII.
        if (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128)
        {
            if (pendingDash && slug.isNotEmpty())
                slug << '-';
            slug << juce::String::charToString(c);
            pendingDash = false;
        }
        else
            pendingDash = true;
    }
    return slug;
}
} // namespace presets
