/*
 * Writes the factory presets as LV2 Turtle. lv2PresetsTtl produces presets.ttl, giving each preset
 * its label, comment and base-64 state blob. manifestWithPresets rewrites an existing manifest in
 * three steps: it drops the statements for unnamed programs, cuts out any block between the two
 * markers, then appends a fresh marked block that points each preset to presets.ttl. Both outputs
 * take preset URIs from lv2PresetUri, so the manifest and presets.ttl name the same subjects.
 */
#include "Lv2Presets.h"

namespace presets
{
namespace
{
// The text between these markers is replaced on each run; changing either marker would leave an
// older block behind.
constexpr const char* beginMarker = "# Factory presets (brackwind-presets)";
constexpr const char* endMarker = "# End of factory presets";

juce::String iri(const juce::String& uri)
{
    return "<" + uri + ">";
}

juce::String quoted(const juce::String& text)
{
    // Backslashes are escaped before quotes; in the other order the backslash added before a quote
    // would itself be doubled. a"b becomes "a\"b".
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// The framework's LV2 wrapper lists each of the processor's programs in the manifest
// as a preset: "<URI:presetN>", labelled with the program's name, one statement
// between blank lines. The plug-in's one program is the framework's unnamed
// placeholder (VST3 hosts keep seeing it); as an LV2 preset it would be a blank
// line in a host's preset menu, so statements of unnamed programs are left out.
bool isUnnamedProgram(const juce::String& statement, const juce::String& pluginUri)
{
    const auto text = statement.trimStart();
    const auto prefix = "<" + pluginUri + ":preset";
    if (!text.startsWith(prefix))
        return false;
    // For plug-in URI P, "<P:preset3>" gives "3"; a factory preset's "<P:preset:hall>" gives
    // ":hall" and is kept.
    const auto number = text.substring(prefix.length()).upToFirstOccurrenceOf(">", false, false);
    // Only a statement whose label is exactly empty is dropped.
    return number.isNotEmpty() && number.containsOnly("0123456789") && text.contains("rdfs:label \"\" ;");
}

juce::String withoutUnnamedPrograms(const juce::String& manifest, const juce::String& pluginUri)
{
    juce::String kept;
    int start = 0;
    while (start < manifest.length())
    {
        // Each piece keeps its trailing "\n\n", so the kept pieces join back into the original
        // text minus the dropped ones; the last piece runs to the end.
        const auto found = manifest.indexOf(start, "\n\n");
        const auto end = found < 0 ? manifest.length() : found + 2;
        const auto statement = manifest.substring(start, end);
        if (!isUnnamedProgram(statement, pluginUri))
            kept << statement;
        start = end;
    }
    return kept;
}
} // namespace

juce::String lv2PresetUri(const juce::String& pluginUri, const juce::String& presetName)
{
    return pluginUri + ":preset:" + presetSlug(presetName);
}

juce::String lv2PresetsTtl(const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const auto& entry : presets)
    {
        ttl << "\n"
            << iri(lv2PresetUri(pluginUri, entry.preset.name)) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo " << iri(pluginUri) << " ;\n"
            << "\trdfs:label " << quoted(entry.preset.name) << " ;\n"
            << "\trdfs:comment " << quoted(entry.preset.description) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t" << iri(pluginUri + ":StateString") << " " << quoted(entry.stateBlob.toBase64Encoding()) << "\n"
            << "\t] .\n";
    }
    return ttl;
}

juce::String manifestWithPresets(const juce::String& manifest, const juce::String& pluginUri,
                                 const std::vector<Lv2Preset>& presets)
{
    auto text = withoutUnnamedPrograms(manifest, pluginUri);
    const auto begin = text.indexOf(beginMarker);
    // If the begin marker has no end marker after it, everything from the begin marker on is
    // dropped.
    if (begin >= 0)
    {
        const auto end = text.indexOf(begin, endMarker);
        text = text.substring(0, begin) +
               (end >= 0 ? text.substring(end + juce::String(endMarker).length()).trimCharactersAtStart("\n")
                         : juce::String());
    }
    // The trailing whitespace is trimmed and exactly one blank line is added, so running again on
    // the output gives the same text.
    text = text.trimEnd() + "\n\n" + beginMarker + "\n";
    for (const auto& entry : presets)
        text << iri(lv2PresetUri(pluginUri, entry.preset.name)) << "\n"
             << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
             << "\t<http://lv2plug.in/ns/lv2core#appliesTo> " << iri(pluginUri) << " ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#label> " << quoted(entry.preset.name) << " ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n\n";
    text << endMarker << "\n";
    return text;
}
} // namespace presets
