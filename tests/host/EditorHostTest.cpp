// The editor as a DAW sees it: opened from the built bundle through JUCE's VST3
// hosting. Needs a display (the tests run under Xvfb).

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
TEST(EditorHost, HostOpensAFixedSizeEditor)
{
    auto instance = host::loadPlugin();
    ASSERT_TRUE(instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 300);
    EXPECT_EQ(editor->getHeight(), 560);
    EXPECT_FALSE(editor->isResizable());
}

// The value the plug-in itself saves for a parameter.
double savedValue(juce::AudioPluginInstance& instance, const char* id)
{
    const auto blob = host::componentState(instance);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (xml == nullptr || xml->getChildByAttribute("id", id) == nullptr)
        throw std::runtime_error(std::string("the saved state holds no ") + id);
    return xml->getChildByAttribute("id", id)->getDoubleAttribute("value");
}

struct AutomationCase
{
    const char* id;
    float normalised;
    double value; // in the parameter's own units, after the skew
};

TEST(EditorHost, AutomationReachesThePluginWhileTheEditorIsOpen)
{
    auto instance = host::loadPlugin();
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    const AutomationCase cases[] = {
        { "dry_wet", 0.0f, 0.0 },      { "dry_wet", 0.5f, 0.5 },    { "variation", 1.0f, 1.0 },
        { "variation", 0.8f, 0.4753 }, { "comb_time", 0.0f, 0.01 }, { "comb_time", 0.5f, 0.396 },
        { "feedback", 1.0f, 1.0 },     { "feedback", 0.5f, 0.707 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " automated to " << c.normalised);
        auto* parameter = host::findParameter(*instance, c.id);
        ASSERT_NE(parameter, nullptr);
        parameter->setValueNotifyingHost(c.normalised);
        EXPECT_NEAR(savedValue(*instance, c.id), c.value, 0.001);
    }
}
} // namespace
