#include "ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brackwindClap
{
namespace
{
void copyText(const juce::String& text, char* destination, std::size_t size)
{
    // Cut at a character's boundary, always terminated.
    text.copyToUTF8(destination, size);
}
} // namespace

Parameters::Parameters(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        jassert(ranged != nullptr);
        parameters.push_back(ranged);
        floats.push_back(dynamic_cast<const juce::AudioParameterFloat*>(ranged));
        ids.push_back(idFor(ranged->getParameterID()));
        defaults.push_back(plainAt(static_cast<int>(parameters.size() - 1)));
    }
    jassert(parameters.size() <= 64); // one bit each in the pending set
}

clap_id Parameters::idFor(const juce::String& parameterId)
{
    return juce::VST3ClientExtensions::convertJuceParameterId(parameterId, true);
}

int Parameters::indexOf(clap_id id) const noexcept
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
}

double Parameters::plainAt(int index) const
{
    if (const auto* value = floats[static_cast<std::size_t>(index)])
        return value->get();
    const auto* parameter = parameters[static_cast<std::size_t>(index)];
    return parameter->convertFrom0to1(parameter->getValue());
}

bool Parameters::info(std::uint32_t index, clap_param_info_t& info) const
{
    if (index >= count())
        return false;
    const auto* parameter = parameters[index];
    const auto& range = parameter->getNormalisableRange();
    info = {};
    info.id = ids[index];
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = nullptr; // events are looked up by ID: four parameters
    copyText(parameter->getName(CLAP_NAME_SIZE - 1), info.name, sizeof info.name);
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = defaults[index];
    return true;
}

bool Parameters::value(clap_id id, double& plain) const
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    plain = plainAt(index);
    return true;
}

bool Parameters::valueToText(clap_id id, double plain, char* display, std::uint32_t size) const
{
    const int index = indexOf(id);
    if (index < 0 || display == nullptr || size == 0 || std::isnan(plain))
        return false;
    // The text the VST3 shows for the same value: the parameter's own conversion.
    const auto* parameter = parameters[static_cast<std::size_t>(index)];
    const auto& range = parameter->getNormalisableRange();
    const float normalised = parameter->convertTo0to1(
        static_cast<float>(std::clamp(plain, static_cast<double>(range.start), static_cast<double>(range.end))));
    copyText(parameter->getText(normalised, static_cast<int>(std::min<std::uint32_t>(size - 1, 1024))), display, size);
    return true;
}

bool Parameters::textToValue(clap_id id, const char* display, double& plain) const
{
    const int index = indexOf(id);
    if (index < 0 || display == nullptr)
        return false;
    const auto* parameter = parameters[static_cast<std::size_t>(index)];
    const float normalised = parameter->getValueForText(juce::String::fromUTF8(display));
    if (!std::isfinite(normalised))
        return false;
    plain = parameter->convertFrom0to1(std::clamp(normalised, 0.0f, 1.0f));
    return true;
}

bool Parameters::setFromHost(clap_id id, double plain) noexcept
{
    const int index = indexOf(id);
    if (index < 0 || std::isnan(plain))
        return false;
    auto* parameter = parameters[static_cast<std::size_t>(index)];
    const auto& range = parameter->getNormalisableRange();
    const auto clamped =
        static_cast<float>(std::clamp(plain, static_cast<double>(range.start), static_cast<double>(range.end)));
    // As in the VST3 and LV2, a value the parameter holds already is no change and its
    // listeners are not told: the value tree takes whatever value it first hears of, so
    // telling it would change what the processor reads when the main thread gets to it.
    const float normalised = parameter->convertTo0to1(clamped);
    if (juce::approximatelyEqual(parameter->getValue(), normalised))
        return true;
    // An atomic store in the parameter; its listeners are told later, on the main thread.
    parameter->setValue(normalised);
    pending.fetch_or(std::uint64_t{ 1 } << index, std::memory_order_acq_rel);
    return true;
}

void Parameters::notifyPending()
{
    auto bits = pending.exchange(0, std::memory_order_acq_rel);
    for (std::size_t index = 0; bits != 0; ++index, bits >>= 1)
        if ((bits & 1u) != 0)
            parameters[index]->sendValueChangedMessageToListeners(parameters[index]->getValue());
}
} // namespace brackwindClap
