#pragma once

// The processor's parameters as a CLAP host sees them: plain values, stable IDs, the
// texts the framework gives, and values from the host's events set without locking.
#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace brackwindClap
{
class Parameters
{
public:
    explicit Parameters(juce::AudioProcessor& processor);

    // A parameter's CLAP ID: the same number the framework's VST3 wrapper gives it (the
    // hash of its string ID with the top bit clear), so it never changes while the
    // string ID stays.
    static clap_id idFor(const juce::String& parameterId);

    std::uint32_t count() const noexcept { return static_cast<std::uint32_t>(parameters.size()); }
    // The index of the parameter with this ID, or -1.
    int indexOf(clap_id id) const noexcept;
    clap_id idAt(int index) const noexcept { return ids[static_cast<std::size_t>(index)]; }

    // [main-thread]
    bool info(std::uint32_t index, clap_param_info_t& info) const;
    bool value(clap_id id, double& plain) const;
    bool valueToText(clap_id id, double plain, char* display, std::uint32_t size) const;
    bool textToValue(clap_id id, const char* display, double& plain) const;

    // A host's value, clamped to the range (a NaN is ignored): stored in the parameter's
    // atomic value, which the next block reads, and marked for the listeners. Locks and
    // allocates nothing: [audio-thread], or the main thread while not processing.
    bool setFromHost(clap_id id, double plain) noexcept;

    // Whether values wait for their listeners.
    bool anyPending() const noexcept { return pending.load(std::memory_order_acquire) != 0; }
    // [main-thread] Tells the listeners (the value tree's adapters, the editor) of every
    // value the host set since the last call.
    void notifyPending();

    // The plain value of the parameter at index, as the processor reads it.
    double plainAt(int index) const;

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    // The same parameters where they hold a float, which they give back exactly (a
    // default need not lie on the range's steps).
    std::vector<const juce::AudioParameterFloat*> floats;
    std::vector<clap_id> ids;
    // Each value as the processor was created with it: the default, exactly.
    std::vector<double> defaults;
    // One bit per parameter whose listeners have not been told of the host's value.
    std::atomic<std::uint64_t> pending{ 0 };
};
} // namespace brackwindClap
