#include "ParameterRanges.h"

#include "ParameterLayout.h"

#include <iomanip>
#include <sstream>

namespace host
{
namespace
{
std::vector<ParameterRange> readLayout()
{
    // A layout hands its parameters only to a tree on a processor; an empty graph
    // is the smallest concrete processor to hold one for a moment.
    juce::AudioProcessorGraph holder;
    const juce::AudioProcessorValueTreeState tree{ holder, nullptr, parameterTreeType, createParameterLayout() };

    std::vector<ParameterRange> ranges;
    for (auto* parameter : holder.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranges.push_back({ ranged->getParameterID(), ranged->getNormalisableRange() });
    return ranges;
}
} // namespace

juce::String ParameterRange::text() const
{
    return formatNumber(range.start) + " to " + formatNumber(range.end);
}

const std::vector<ParameterRange>& parameterRanges()
{
    static const auto ranges = readLayout();
    return ranges;
}

const ParameterRange* findParameterRange(const juce::String& id)
{
    for (const auto& parameter : parameterRanges())
        if (parameter.id == id)
            return &parameter;
    return nullptr;
}

juce::String parameterIdList()
{
    juce::StringArray ids;
    for (const auto& parameter : parameterRanges())
        ids.add(parameter.id);
    return ids.joinIntoString(", ");
}

juce::String formatNumber(float value)
{
    // Fixed notation with as few decimals as give the value back: 3600 stays "3600".
    for (int decimals = 0; decimals < 10; ++decimals)
    {
        std::ostringstream text;
        text << std::fixed << std::setprecision(decimals) << value;
        if (std::stof(text.str()) == value)
            return text.str();
    }
    std::ostringstream text;
    text << std::setprecision(9) << value;
    return text.str();
}
} // namespace host
