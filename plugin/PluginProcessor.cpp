#include "PluginProcessor.h"

#include "ParameterLayout.h"

#include <limits>

BrackwindAudioProcessor::BrackwindAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      treeState(*this, nullptr, parameterTreeType, createParameterLayout())
{
}

const juce::String BrackwindAudioProcessor::getName() const
{
    return "brackwind";
}

void BrackwindAudioProcessor::prepareToPlay(double, int)
{
}

void BrackwindAudioProcessor::releaseResources()
{
}

void BrackwindAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio passes through unchanged until the reverb engine is hosted here.
}

double BrackwindAudioProcessor::getTailLengthSeconds() const
{
    // The reverb rings for seconds and, frozen, forever: an infinite tail keeps
    // hosts from cutting it off on silent input or at the end of a bounce.
    return std::numeric_limits<double>::infinity();
}

bool BrackwindAudioProcessor::acceptsMidi() const
{
    return false;
}

bool BrackwindAudioProcessor::producesMidi() const
{
    return false;
}

bool BrackwindAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* BrackwindAudioProcessor::createEditor()
{
    return nullptr;
}

bool BrackwindAudioProcessor::hasEditor() const
{
    return false;
}

int BrackwindAudioProcessor::getNumPrograms()
{
    return 1;
}

int BrackwindAudioProcessor::getCurrentProgram()
{
    return 0;
}

void BrackwindAudioProcessor::setCurrentProgram(int)
{
}

const juce::String BrackwindAudioProcessor::getProgramName(int)
{
    return {};
}

void BrackwindAudioProcessor::changeProgramName(int, const juce::String&)
{
}

void BrackwindAudioProcessor::getStateInformation(juce::MemoryBlock&)
{
}

void BrackwindAudioProcessor::setStateInformation(const void*, int)
{
}

bool BrackwindAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrackwindAudioProcessor();
}
