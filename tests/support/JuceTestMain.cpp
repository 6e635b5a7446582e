#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Runs every test on the JUCE message thread, as the framework would run the
// plug-in's non-audio code in a host. The run has a home of its own, removed at the
// end: the framework's desktop code writes into the home (dconf's cache, when it asks
// the desktop for its colour scheme), and the user's installs are not the tests' to see.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string home = (std::filesystem::temp_directory_path() / "brackwind-test-home-XXXXXX").string();
    const bool ownHome = ::mkdtemp(home.data()) != nullptr;
    if (ownHome)
        ::setenv("HOME", home.c_str(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (ownHome)
        std::filesystem::remove_all(home);
    return result;
}
