/*
 * Pins the host-facing contract of BrackwindAudioProcessor: which bus layouts it accepts, its
 * default stereo buses, its name and MIDI flags, its single unnamed program and its infinite tail.
 * makeLayout turns each LayoutCase into a BusesLayout. It adds a bus only when that side's flag is
 * set, so a layout with no bus can be told apart from one whose bus is present but disabled.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    // When false, the input side gets no bus at all and the input set is ignored.
    bool hasInput;
    Set input;
    bool hasOutput;
    Set output;
    // The result checkBusesLayoutSupported must return for this layout.
    bool accepted;
};

juce::AudioProcessor::BusesLayout makeLayout(const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    if (c.hasInput)
        layout.inputBuses.add(c.input);
    if (c.hasOutput)
        layout.outputBuses.add(c.output);
    return layout;
}
} // namespace

TEST(ProcessorContract, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // Only equal mono or stereo sets on both sides pass. Mismatched widths, a disabled input,
    // matching 5.1, a missing output and an empty layout are all refused.
    const LayoutCase cases[] = {
        { "stereo/stereo", true, Set::stereo(), true, Set::stereo(), true },
        { "mono/mono", true, Set::mono(), true, Set::mono(), true },
        { "mono/stereo", true, Set::mono(), true, Set::stereo(), false },
        { "stereo/mono", true, Set::stereo(), true, Set::mono(), false },
        { "disabled/stereo", true, Set::disabled(), true, Set::stereo(), false },
        { "5.1/5.1", true, Set::create5point1(), true, Set::create5point1(), false },
        { "stereo/none", true, Set::stereo(), false, Set(), false },
        { "none/none", false, Set(), false, Set(), false },
    };

    BrackwindAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ(processor.checkBusesLayoutSupported(makeLayout(c)), c.accepted) << c.name;
}

TEST(ProcessorContract, DefaultBusesAreStereoInputAndOutput)
{
    BrackwindAudioProcessor processor;
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), Set::stereo());
    // isEnabled is checked only for the input bus.
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());

    // A host switching to mono gets it, and back again.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(Set::mono());
    mono.outputBuses.add(Set::mono());
    // setBusesLayout consults checkBusesLayoutSupported, so this succeeds only because mono/mono
    // is accepted. The channel totals then follow the new layout.
    ASSERT_TRUE(processor.setBusesLayout(mono));
    EXPECT_EQ(processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 1);
}

TEST(ProcessorContract, IdentityMidiAndPrograms)
{
    BrackwindAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "brackwind");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    // No bypass parameter is exposed, so getParameters holds only the four floats checked in
    // ParameterTest.
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.setCurrentProgram(3);
    // With one program, setCurrentProgram has no visible effect and the current index stays 0 even
    // for an index past the end.
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.changeProgramName(0, "renamed");
    // Names stay empty for valid and out-of-range indices alike, including -1, and the earlier
    // rename leaves them empty too.
    for (int index : { 0, 1, 7, -1 })
        EXPECT_EQ(processor.getProgramName(index), juce::String()) << index;
}

TEST(ProcessorContract, ReportsAnInfiniteTail)
{
    BrackwindAudioProcessor processor;
    const double tail = processor.getTailLengthSeconds();
    EXPECT_TRUE(std::isinf(tail));
    // std::isinf also accepts negative infinity, so the sign is checked separately.
    EXPECT_GT(tail, 0.0);
}
