#include "PluginProcessor.h"

#include "BlockRules.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "StateBlob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

BrackwindAudioProcessor::TreeParameter::TreeParameter(juce::AudioProcessorValueTreeState& tree, const char* id)
    : parameter(*tree.getParameter(id))
    , treeValue(*tree.getRawParameterValue(id))
    , treeSeen(treeValue.load())
    , heard(treeSeen)
{
}

float BrackwindAudioProcessor::TreeParameter::value() noexcept
{
    // A change of the tree's own value is its listener having run (a state restored, a
    // knob turned, or a host's change told late): that is the value it holds.
    const float held = treeValue.load(std::memory_order_relaxed);
    if (!sameBits(held, treeSeen))
        heard = treeSeen = held;
    // The listener takes the parameter's value unless it is approximately the one it
    // holds (the unsnapped default the tree starts with, for one): the same rule, applied
    // to every value this thread sees, keeps the sound the same to the bit whenever the
    // listener runs. The tree itself, until then, would give a value set back to its
    // default as the unsnapped default it started with.
    const float incoming = parameter.convertFrom0to1(parameter.getValue());
    if (!juce::approximatelyEqual(heard, incoming))
        heard = incoming;
    return heard;
}

namespace
{
// True when the framework's number reader (behind getDoubleAttribute and the tree's
// conversions) would overflow an int reading the text's exponent, which has more
// than nine significant digits. The reader takes white space, a sign, digits with at
// most one point (at least one digit), then e or E, a sign and the exponent digits.
bool exponentOverflows(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    bool point = false, digit = false;
    for (; p.isDigit() || (!point && *p == '.'); ++p)
    {
        point = point || *p == '.';
        digit = digit || p.isDigit();
    }
    if (!digit || (*p != 'e' && *p != 'E'))
        return false;
    ++p;
    if (*p == '+' || *p == '-')
        ++p;
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    return digits > 9;
}
} // namespace

BrackwindAudioProcessor::BrackwindAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , treeState(*this, nullptr, parameterTreeType, createParameterLayout())
    , parameterRefs{ { treeState, ParameterIds::dryWet },
                     { treeState, ParameterIds::combTime },
                     { treeState, ParameterIds::variation },
                     { treeState, ParameterIds::feedback } }
{
}

const juce::String BrackwindAudioProcessor::getName() const
{
    return "brackwind";
}

void BrackwindAudioProcessor::prepareToPlay(double sampleRate, int)
{
    engine.prepare(BlockRules::engineRateFor(sampleRate));
}

void BrackwindAudioProcessor::releaseResources() {}

void BrackwindAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int inputChannels = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int channel = inputChannels; channel < getTotalNumOutputChannels() && channel < buffer.getNumChannels();
         ++channel)
        buffer.clear(channel, 0, numSamples);

    engineParameters = BlockRules::blockParameters({ parameterRefs.dryWet.value(), parameterRefs.combTime.value(),
                                                     parameterRefs.variation.value(), parameterRefs.feedback.value() },
                                                   engineParameters);
    engine.updateParameters(engineParameters);

    if (inputChannels == 2 && buffer.getNumChannels() >= 2)
    {
        engine.process(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples);
    }
    else if (buffer.getNumChannels() >= 1)
    {
        // Mono: the signal feeds both engine inputs, so that every comb pair hears
        // it whatever the cross-mix; the left output is kept. The right input is a
        // copy in fixed scratch, piece by piece.
        float* mono = buffer.getWritePointer(0);
        for (int done = 0; done < numSamples;)
        {
            const int piece = std::min(numSamples - done, static_cast<int>(monoScratch.size()));
            std::copy(mono + done, mono + done + piece, monoScratch.begin());
            engine.process(mono + done, monoScratch.data(), piece);
            done += piece;
        }
    }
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
    return new BrackwindEditor(*this);
}

bool BrackwindAudioProcessor::hasEditor() const
{
    return true;
}

int BrackwindAudioProcessor::getNumPrograms()
{
    return 1;
}

int BrackwindAudioProcessor::getCurrentProgram()
{
    return 0;
}

void BrackwindAudioProcessor::setCurrentProgram(int) {}

const juce::String BrackwindAudioProcessor::getProgramName(int)
{
    return {};
}

void BrackwindAudioProcessor::changeProgramName(int, const juce::String&) {}

void BrackwindAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto xml = treeState.copyState().createXml();
    destData.reset();
    copyXmlToBinary(*xml, destData);
}

void BrackwindAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Anything not recognised as a saved parameter tree is ignored and changes nothing.
    const auto xml = parseStateXml(data, sizeInBytes);
    if (xml == nullptr || !isParameterTree(*xml))
        return;

    // Parameters the blob does not mention keep their current values (the tree alone
    // would reset them to their defaults), and so does a parameter whose saved value
    // is not a finite number, which would otherwise reach the engine as NaN or infinity
    // (nor one with an exponent too long for the framework to read).
    // The framework takes a parameter's value from any child with its "id", whatever
    // the child's tag, so every child's value is checked.
    for (const char* id :
         { ParameterIds::combTime, ParameterIds::dryWet, ParameterIds::feedback, ParameterIds::variation })
    {
        const double current = treeState.getRawParameterValue(id)->load();
        bool mentioned = false;
        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute("id") != id)
                continue;
            mentioned = mentioned || child->hasTagName("PARAM");
            if (child->hasAttribute("value") && (exponentOverflows(child->getStringAttribute("value")) ||
                                                 !std::isfinite(child->getDoubleAttribute("value"))))
                child->setAttribute("value", current);
        }
        if (!mentioned)
        {
            auto* child = xml->createNewChildElement("PARAM");
            child->setAttribute("id", id);
            child->setAttribute("value", current);
        }
    }
    treeState.replaceState(juce::ValueTree::fromXml(*xml));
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
