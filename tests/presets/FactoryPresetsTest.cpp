// The factory presets' source file and what the build makes of it (without the plug-in).

#include "FactoryPresets.h"
#include "Lv2Presets.h"
#include "ParameterLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <tuple>

namespace
{
// Parses the preset source file that BRACKWIND_PRESET_SOURCE names.
std::vector<presets::FactoryPreset> factoryPresets()
{
    return presets::parseFactoryPresets(juce::File(BRACKWIND_PRESET_SOURCE).loadFileAsString());
}

// The defaults of the plug-in's own layout, held by a throw-away processor. They
// come back through the normalised default, so within a few float steps.
juce::NamedValueSet parameterDefaults()
{
    // The graph acts as the processor the tree state registers its parameters with, so the layout
    // can be read without the plug-in.
    juce::AudioProcessorGraph holder;
    const juce::AudioProcessorValueTreeState tree{ holder, nullptr, parameterTreeType, createParameterLayout() };
    juce::NamedValueSet defaults;
    for (auto* parameter : holder.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            defaults.set(ranged->getParameterID(), ranged->convertFrom0to1(ranged->getDefaultValue()));
    return defaults;
}

// Returns the runtime_error's message, or "(no error)" when parsing succeeds, so searching for an
// expected message fails on text that is wrongly accepted.
std::string parseError(const juce::String& text)
{
    try
    {
        presets::parseFactoryPresets(text);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(no error)";
}

TEST(FactoryPresets, AtLeastEightPresetsEachWithItsOwnNameValuesAndDescription)
{
    const auto list = factoryPresets();
    ASSERT_GE(list.size(), 8u);
    // Presets with the same four values, or names that differ only in case, count as duplicates.
    std::set<std::tuple<float, float, float, float>> values;
    std::set<juce::String> names;
    for (const auto& p : list)
    {
        EXPECT_TRUE(values.insert({ p.dryWet, p.variation, p.combTime, p.feedback }).second)
            << p.name << " has the same values as another preset";
        EXPECT_TRUE(names.insert(p.name.toLowerCase()).second) << p.name;
        EXPECT_TRUE(p.description.isNotEmpty()) << p.name;
    }
}

TEST(FactoryPresets, DefaultHoldsTheParameterDefaults)
{
    const auto list = factoryPresets();
    const auto found = std::find_if(list.begin(), list.end(), [](const auto& p) { return p.name == "Default"; });
    ASSERT_NE(found, list.end());
    const auto defaults = parameterDefaults();
    // Exactly four parameters, so the layout holds none that the preset table leaves out.
    ASSERT_EQ(defaults.size(), 4);
    // EXPECT_FLOAT_EQ allows the few float steps that the normalised round trip can lose.
    EXPECT_FLOAT_EQ(found->dryWet, static_cast<float>(defaults[ParameterIds::dryWet]));
    EXPECT_FLOAT_EQ(found->variation, static_cast<float>(defaults[ParameterIds::variation]));
    EXPECT_FLOAT_EQ(found->combTime, static_cast<float>(defaults[ParameterIds::combTime]));
    EXPECT_FLOAT_EQ(found->feedback, static_cast<float>(defaults[ParameterIds::feedback]));
}

TEST(FactoryPresets, ReadsFieldsInColumnOrderSkippingCommentsAndBlankLines)
{
    // Columns are name, dry_wet, variation, comb_time, feedback and description, split on bars and
    // trimmed. The comment line and blank line are skipped, and commas stay inside the
    // description.
    const auto list =
        presets::parseFactoryPresets("# a comment\n\n  Room A | 0.25 | 0.5 | 0.1 | 0.75 | Text, with commas.  \n"
                                     "Frozen|1|0|3.9|1|Held.");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Room A");
    EXPECT_EQ(list[0].dryWet, 0.25f);
    EXPECT_EQ(list[0].variation, 0.5f);
    EXPECT_EQ(list[0].combTime, 0.1f);
    EXPECT_EQ(list[0].feedback, 0.75f);
    EXPECT_EQ(list[0].description, "Text, with commas.");
    // 3.9 is the top of the comb_time range, and the second line shows fields parse with no spaces
    // around the bars.
    EXPECT_EQ(list[1].combTime, 3.9f);
    EXPECT_EQ(list[1].description, "Held.");
}

TEST(FactoryPresets, RefusesMalformedLinesNamingTheLine)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Line numbers count blank lines, as the second case shows. Names clash when they match
    // ignoring case or give the same slug, as "Big Hall" and "big-hall" both give big-hall.
    const Case cases[] = {
        { "A | 1 | 0.1 | 1 | 0.3", "line 1: expected 6 fields" },
        { "\nA | x | 0.1 | 1 | 0.3 | d", "line 2: dry_wet \"x\" is not a number" },
        { "A | 1 | 0.1 | 1 | nan | d", "feedback \"nan\" is not a number" },
        { "A | 1.5 | 0.1 | 1 | 0.3 | d", "dry_wet 1.5 is out of range 0 to 1" },
        { "A | 1 | 0.1 | 0.005 | 0.3 | d", "comb_time 0.005 is out of range 0.01 to 3.9" },
        { " | 1 | 0.1 | 1 | 0.3 | d", "has no name" },
        { "A/B | 1 | 0.1 | 1 | 0.3 | d", "cannot be a file name" },
        { "A | 1 | 0.1 | 1 | 0.3 | say \"hi\"", "the description is empty or holds a quote" },
        { "Hall | 1 | 0.1 | 1 | 0.3 | d\nhall | 1 | 0.2 | 1 | 0.3 | d", "line 2: the name \"hall\" is already used" },
        { "Big Hall | 1 | 0.1 | 1 | 0.3 | d\nbig-hall | 1 | 0.2 | 1 | 0.3 | d", "already used by \"Big Hall\"" },
        { "# only a comment\n", "holds no presets" },
    };
    for (const auto& c : cases)
        EXPECT_NE(parseError(c.text).find(c.expected), std::string::npos)
            << c.text << "\n  gave: " << parseError(c.text);
}

TEST(FactoryPresets, StateBlobIsThePluginsFormatWithTheFourValues)
{
    // Aggregate order is name, dryWet, variation, combTime, feedback, description.
    presets::FactoryPreset preset{ "P", 0.25f, 0.5f, 0.1f, 0.75f, "d" };
    const auto blob = presets::presetStateBlob(preset);
    const auto* bytes = static_cast<const char*>(blob.getData());
    // The blob is an 8-byte header, the text and a zero byte, so more than 9 bytes means some
    // text.
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The length field counts only the text: the size minus the 8 header bytes and the terminator.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);

    const auto values = presets::valuesInStateBlob(blob);
    EXPECT_EQ(static_cast<float>(values[ParameterIds::dryWet]), 0.25f);
    EXPECT_EQ(static_cast<float>(values[ParameterIds::variation]), 0.5f);
    EXPECT_EQ(static_cast<float>(values[ParameterIds::combTime]), 0.1f);
    EXPECT_EQ(static_cast<float>(values[ParameterIds::feedback]), 0.75f);
    // The order a new instance writes: ascending IDs.
    const juce::String text(bytes + 8, static_cast<size_t>(blob.getSize() - 9));
    // Ascending order puts comb_time before dry_wet before feedback before variation.
    EXPECT_LT(text.indexOf("comb_time"), text.indexOf("dry_wet"));
    EXPECT_LT(text.indexOf("feedback"), text.indexOf("variation"));
}

TEST(FactoryPresets, ValuesInStateBlobIgnoresDataThatIsNotTheState)
{
    // Bytes without the framing give an empty set instead of throwing.
    EXPECT_EQ(presets::valuesInStateBlob(juce::MemoryBlock("garbage", 7)).size(), 0);
    juce::MemoryBlock other;
    // Correctly framed XML with a root other than the state's is ignored too.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("Other"), other);
    EXPECT_EQ(presets::valuesInStateBlob(other).size(), 0);
}

TEST(FactoryPresets, SlugsAreLowerCaseWordsJoinedByDashes)
{
    // Names are lower-cased, runs of spaces and dashes collapse to one dash, and the ends are
    // trimmed: "  Wide -- Spread 2 " gives wide-spread-2.
    EXPECT_EQ(presets::presetSlug("Long Hall"), "long-hall");
    EXPECT_EQ(presets::presetSlug("  Wide -- Spread 2 "), "wide-spread-2");
    // The URI is the plug-in URI, then ":preset:", then the slug.
    EXPECT_EQ(presets::lv2PresetUri("urn:zil:brackwind", "Slap Echo"), "urn:zil:brackwind:preset:slap-echo");
}

TEST(FactoryPresets, ManifestGetsThePresetListOnceHoweverOftenItIsWritten)
{
    const juce::String manifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n<urn:p>\n\ta lv2:Plugin .\n";
    // The state blobs are left empty, since these cases check only the manifest text.
    const std::vector<presets::Lv2Preset> first = { { { "One", 1, 0, 1, 0, "d" }, {} },
                                                    { { "Two", 1, 0, 1, 0.5f, "d" }, {} } };
    const std::vector<presets::Lv2Preset> second = { { { "Three", 1, 0, 1, 0, "d" }, {} } };

    const auto once = presets::manifestWithPresets(manifest, "urn:p", first);
    // The original manifest is kept, with trailing white space trimmed, ahead of the preset list.
    EXPECT_TRUE(once.startsWith(manifest.trimEnd()));
    EXPECT_TRUE(once.contains("<urn:p:preset:one>"));
    EXPECT_TRUE(once.contains("<urn:p:preset:two>"));
    // Writing the same list into its own output changes nothing, so repeated writes leave a single
    // copy.
    EXPECT_EQ(presets::manifestWithPresets(once, "urn:p", first), once);

    // A different list replaces the earlier block instead of being added to it, and the plug-in's
    // own statements remain.
    const auto replaced = presets::manifestWithPresets(once, "urn:p", second);
    EXPECT_FALSE(replaced.contains("preset:one"));
    EXPECT_TRUE(replaced.contains("<urn:p:preset:three>"));
    EXPECT_TRUE(replaced.contains("a lv2:Plugin"));
}

TEST(FactoryPresets, ManifestLeavesOutTheFrameworksUnnamedProgram)
{
    // As JUCE's LV2 wrapper writes the manifest: the plug-in, then each program as a preset.
    const auto program = [](int number, const char* label)
    {
        // Builds one program entry as the framework's wrapper does: URIs suffixed preset1,
        // preset2, … with the stored program index one lower.
        return juce::String("<urn:p:preset") + juce::String(number) +
               ">\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:p> ;\n\trdfs:label \"" + label +
               "\" ;\n\tstate:state [ <urn:p:Program> \"" + juce::String(number - 1) + "\"^^xsd:int ; ] .\n\n";
    };
    const juce::String plugin = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n<urn:p>\n\ta lv2:Plugin ;\n"
                                "\trdfs:seeAlso <dsp.ttl> .\n\n";
    const std::vector<presets::Lv2Preset> list = { { { "One", 1, 0, 1, 0, "d" }, {} } };

    // Unnamed programs of this plug-in are dropped wherever they sit, a named one is kept, and an
    // unnamed preset for another URI is left as it is.
    const struct
    {
        juce::String manifest;
        juce::String expectedStart; // what stays before the factory presets
    } cases[] = {
        { plugin + program(1, ""), plugin },
        { plugin + program(1, "Warm") + program(2, ""), plugin + program(1, "Warm") },
        { program(1, "") + plugin, plugin },
        { plugin + "<urn:other:preset1>\n\ta pset:Preset ;\n\trdfs:label \"\" ;\n\tlv2:appliesTo <urn:p> .\n\n",
          plugin + "<urn:other:preset1>\n\ta pset:Preset ;\n\trdfs:label \"\" ;\n\tlv2:appliesTo <urn:p> .\n\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.manifest.toStdString());
        const auto written = presets::manifestWithPresets(c.manifest, "urn:p", list);
        // The factory block follows the kept text after one blank line and a "# Factory presets"
        // header.
        EXPECT_TRUE(written.startsWith(c.expectedStart.trimEnd() + "\n\n# Factory presets")) << written;
        EXPECT_TRUE(written.contains("<urn:p:preset:one>"));
        // Writing again gives the same text, also after unnamed programs were dropped.
        EXPECT_EQ(presets::manifestWithPresets(written, "urn:p", list), written);
    }
}

TEST(FactoryPresets, Lv2PresetsCarryTheStateAsJucesWrapperStoresIt)
{
    presets::FactoryPreset preset{ "Long Hall", 0.5f, 0.25f, 0.06f, 0.9f, "A hall." };
    const auto blob = presets::presetStateBlob(preset);
    const auto ttl = presets::lv2PresetsTtl("urn:p", { { preset, blob } });
    // Each preset is a pset:Preset applying to the plug-in, labelled with its name and commented
    // with its description.
    EXPECT_TRUE(ttl.contains("<urn:p:preset:long-hall>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:p> ;"));
    EXPECT_TRUE(ttl.contains("rdfs:label \"Long Hall\""));
    EXPECT_TRUE(ttl.contains("rdfs:comment \"A hall.\""));
    // The state is the blob in base64 under the plug-in URI's StateString key.
    EXPECT_TRUE(ttl.contains("<urn:p:StateString> \"" + blob.toBase64Encoding() + "\""));
}
} // namespace
