/*
 * Fills a two-channel buffer, sized for the given rate, with the shared demo signal.
 */
#include "DemoSignal.h"

namespace render
{
juce::AudioBuffer<float> makeDemoSignal(double sampleRate)
{
    juce::AudioBuffer<float> demo(2, DemoSignal::length(sampleRate));
    DemoSignal::generate(sampleRate, demo.getWritePointer(0), demo.getWritePointer(1));
    return demo;
}
} // namespace render
