/*
 * Checks the four float parameters a BrackwindAudioProcessor exposes through its treeState: their
 * host order and metadata, each normalisable range and default, the plain value at half travel,
 * and how host writes are clamped and snapped. The parameterCases table drives the first two tests
 * and gives the ids in the order getParameters must return them. parameter() looks an id up by
 * name and throws when it is absent, so a missing id fails the test rather than crashing it.
 */
#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ParameterCase
{
    const char* id;
    // These are compared with EXPECT_EQ against the NormalisableRange fields, so they must match
    // the layout exactly, not within a tolerance.
    float start, end, interval, skew, defaultValue;
    // Checked within 0.0005 because skewed normalisation is inexact; for example comb_time's
    // default 1.0 in 0.01..3.9 with skew 0.3 gives (0.99 / 3.89)^0.3 ≈ 0.663, and feedback's 0.3
    // with skew 2 gives 0.3² = 0.09.
    float defaultNormalised;
};

// Host order, with the normalised default a host sees.
const ParameterCase parameterCases[] = {
    { "dry_wet", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, 1.0f },
    { "variation", 0.0f, 1.0f, 0.0001f, 0.3f, 0.1f, 0.5012f },
    { "comb_time", 0.01f, 3.9f, 0.0001f, 0.3f, 1.0f, 0.6630f },
    { "feedback", 0.0f, 1.0f, 0.001f, 2.0f, 0.3f, 0.09f },
};

juce::RangedAudioParameter& parameter(BrackwindAudioProcessor& processor, const char* id)
{
    auto* p = processor.treeState.getParameter(id);
    // Throwing turns a renamed or missing id into a test failure that names it, instead of a null
    // dereference.
    if (p == nullptr)
        throw std::runtime_error(std::string("missing parameter ") + id);
    return *p;
}
} // namespace

TEST(Parameters, FourFloatsInHostOrderNamedAsTheirIds)
{
    BrackwindAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The loop below indexes params and parameterCases by position, so the count must match before
    // it runs.
    ASSERT_EQ(params.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& expected = parameterCases[i];
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(params[i]);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->getParameterID(), expected.id);
        EXPECT_EQ(p->getVersionHint(), 0);
        // getName with a 100-character limit must return the id unchanged, so the display name is
        // the id itself.
        EXPECT_EQ(p->getName(100), expected.id);
        EXPECT_EQ(p->getLabel(), juce::String());
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST(Parameters, RangesSkewsAndDefaults)
{
    BrackwindAudioProcessor processor;
    for (const auto& c : parameterCases)
    {
        SCOPED_TRACE(c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(&parameter(processor, c.id));
        ASSERT_NE(p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(range.interval, c.interval);
        EXPECT_EQ(range.skew, c.skew);
        EXPECT_FALSE(range.symmetricSkew);
        EXPECT_EQ(p->get(), c.defaultValue);
        // The tree holds the value as it comes back from the normalised position.
        EXPECT_FLOAT_EQ(processor.treeState.getRawParameterValue(c.id)->load(), c.defaultValue);
        // This is the normalised default a host reads, compared with the table's
        // defaultNormalised.
        EXPECT_NEAR(static_cast<juce::AudioProcessorParameter*>(p)->getDefaultValue(), c.defaultNormalised, 0.0005f);
    }
}

TEST(Parameters, HalfTravelFollowsTheSkew)
{
    BrackwindAudioProcessor processor;
    const struct
    {
        const char* id;
        float valueAtHalf;
    } cases[] = { { "dry_wet", 0.5f }, { "variation", 0.0992f }, { "comb_time", 0.3964f }, { "feedback", 0.707f } };
    for (const auto& c : cases)
        EXPECT_NEAR(parameter(processor, c.id).convertFrom0to1(0.5f), c.valueAtHalf, 0.0006f) << c.id;
}

TEST(Parameters, HostValuesAreSnappedAndClamped)
{
    BrackwindAudioProcessor processor;
    const struct
    {
        const char* id;
        float requested;
        float expected;
    } cases[] = {
        { "dry_wet", 0.123f, 0.12f },       { "feedback", 0.4567f, 0.457f }, { "variation", 0.12345f, 0.1235f },
        { "comb_time", 1.23456f, 1.2346f }, { "comb_time", 0.0f, 0.01f },    { "comb_time", 9.0f, 3.9f },
        { "feedback", 1.0f, 1.0f },         { "variation", 0.0f, 0.0f },     { "dry_wet", -1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(processor, c.id);
        // convertTo0to1 clamps to the range first, so comb_time 9.0 lands at 1.0 and reads back as
        // 3.9, and dry_wet -1 reads back as 0. The stored value then comes back on the interval
        // grid, so feedback 0.4567 on a 0.001 grid reads 0.457.
        p.setValueNotifyingHost(p.convertTo0to1(c.requested));
        EXPECT_NEAR(processor.treeState.getRawParameterValue(c.id)->load(), c.expected, 1e-5f)
            << c.id << " " << c.requested;
    }
}

TEST(Parameters, TreeHasTheParametersType)
{
    BrackwindAudioProcessor processor;
    // The tree's type is the root tag name that saved state blobs carry.
    EXPECT_EQ(processor.treeState.state.getType().toString(), "Parameters");
    // treeState was built without an undo manager.
    EXPECT_EQ(processor.treeState.undoManager, nullptr);
}
