// The editor as a DAW sees it: opened from the built bundle through JUCE's VST3
// hosting. Needs a display (the tests run under Xvfb).

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(EditorHost, AutomationReachesThePluginWhileTheEditorIsOpen)
{
    auto instance = host::loadPlugin();
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    // The hosted parameter reads its value back from the plug-in's controller.
    for (const auto* name : { "dry_wet", "variation", "comb_time", "feedback" })
    {
        SCOPED_TRACE(name);
        auto* parameter = host::findParameter(*instance, name);
        ASSERT_NE(parameter, nullptr);
        for (const auto normalised : { 0.0f, 0.5f, 1.0f })
        {
            parameter->setValueNotifyingHost(normalised);
            EXPECT_NEAR(parameter->getValue(), normalised, 0.002f);
        }
    }
}
} // namespace
