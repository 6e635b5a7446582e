#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Runs every test on the JUCE message thread, as the framework would run the
// plug-in's non-audio code in a host.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
