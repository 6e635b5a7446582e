// The editor repaints every 33 ms while it is open. These cases render whole frames
// offscreen, the way a timer tick does: the background from its cached image, the
// sliders, and the overlay advanced by one step. The peer is JUCE's generic editor for
// the same processor, at the same size: what a host shows for a plug-in without an
// editor of its own.

#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
struct Setting
{
    const char* id;
    float value;
};

void setParameters(BrackwindAudioProcessor& processor, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
    {
        auto* parameter = processor.treeState.getParameter(s.id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(s.value));
    }
}

// One timer frame: the tick, then a full repaint into the frame buffer.
void renderFrames(benchmark::State& state, std::initializer_list<Setting> settings)
{
    BrackwindAudioProcessor processor;
    setParameters(processor, settings);
    BrackwindEditor editor(processor);
    juce::Image frame(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The first frame builds the background's cache, as the first paint does.
        juce::Graphics g(frame);
        editor.paintEntireComponent(g, false);
    }
    for (auto _ : state)
    {
        editor.timerCallback();
        juce::Graphics g(frame);
        editor.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(frame.getPixelAt(150, 375));
    }
}

// The cost the cache saves: the background painted from scratch, pattern included.
void BM_BackgroundUncached(benchmark::State& state)
{
    juce::Component parent;
    BackgroundComponent background;
    parent.setSize(300, 560);
    parent.addAndMakeVisible(background);
    background.setBounds(parent.getLocalBounds());
    juce::Image frame(juce::Image::ARGB, 300, 560, true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        background.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(frame.getPixelAt(150, 30));
    }
}

void BM_GenericEditorFrame(benchmark::State& state)
{
    BrackwindAudioProcessor processor;
    juce::GenericAudioProcessorEditor editor(processor);
    editor.setSize(300, 560);
    juce::Image frame(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        editor.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(frame.getPixelAt(150, 280));
    }
}

void BM_EditorFrameDefaults(benchmark::State& state)
{
    renderFrames(state, {});
}

// The largest figures: a disc filling its panel, the ring spread out, closed arcs.
void BM_EditorFrameLargestFigures(benchmark::State& state)
{
    renderFrames(
        state,
        { { ParameterIds::combTime, 3.9f }, { ParameterIds::variation, 1.0f }, { ParameterIds::feedback, 0.999f } });
}
} // namespace

BENCHMARK(BM_EditorFrameDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameLargestFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenericEditorFrame)->Unit(benchmark::kMicrosecond);

namespace
{
// Prints the cost of a frame against the generic editor's after the usual table.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
                secondsPerFrame[run.run_name.str()] = run.GetAdjustedRealTime() * 1e-6; // reported in us
    }

    void printSummary() const
    {
        const auto ours = secondsPerFrame.find("BM_EditorFrameDefaults");
        const auto generic = secondsPerFrame.find("BM_GenericEditorFrame");
        if (ours == secondsPerFrame.end() || generic == secondsPerFrame.end())
            return;
        std::printf("\nOne editor frame: Brackwind %.3f ms, JUCE's generic editor %.3f ms; ratio %.2f; "
                    "at 30 frames a second %.1f %% of one core\n",
                    ours->second * 1e3, generic->second * 1e3, ours->second / generic->second,
                    ours->second * 30.0 * 100.0);
    }

private:
    std::map<std::string, double> secondsPerFrame;
};
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
