// brackwind-render: renders an audio file, or the built-in demo, through the
// Brackwind VST3 bundle loaded as a DAW loads it.

#include "Arguments.h"
#include "AtomicFile.h"
#include "Automation.h"
#include "DemoSignal.h"
#include "FileContents.h"
#include "InputFile.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "Pipeline.h"
#include "PluginHost.h"
#include "PresetFiles.h"
#include "Progress.h"
#include "RenderError.h"
#include "Renderer.h"
#include "Resampler.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <optional>
#include <unistd.h>
#include <utility>

namespace
{
constexpr double demoSampleRate = 48000.0;

// Order matters here: inputs, the plug-in path and output capacity are all checked before any
// output is created or the plug-in is loaded. The render goes to temporary files, which are
// committed only after it completes and no signal arrived.
int run(const render::Options& options)
{
    using render::RenderError;

    // Everything the user named is checked before the slow part.
    const auto automation = options.automation.has_value() ? render::readAutomationFile(*options.automation)
                                                           : std::vector<render::AutomationPoint>{};
    std::optional<std::pair<juce::File, juce::MemoryBlock>> preset;
    if (options.preset.has_value())
    {
        // Preset folders are searched under the home directory, with the build's own preset folder
        // added when there is one.
        auto folders = host::presetFolders(juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        if (const auto built = host::builtPresetFolder())
            folders.add(*built);
        const auto file = host::findPreset(*options.preset, folders);
        preset.emplace(file, host::readPresetFile(file));
    }
    std::optional<juce::MemoryBlock> state;
    if (options.state.has_value())
        state = host::readFileData(*options.state, "state");
    const auto pluginPath =
        options.plugin.value_or(host::defaultPluginPath(juce::File::getSpecialLocation(juce::File::userHomeDirectory)));

    // The demo is generated at the requested rate, or at 48000 Hz, so it needs no resampling.
    const double demoRate = options.sampleRate.has_value() ? *options.sampleRate : demoSampleRate;
    std::unique_ptr<render::AudioSource> input =
        options.input.has_value() ? render::openAudioFile(*options.input)
                                  : std::make_unique<render::BufferSource>(render::makeDemoSignal(demoRate), demoRate);
    // Resampling is added only when a rate was requested that differs from the file's own.
    const double sampleRate = options.sampleRate.has_value() ? *options.sampleRate : input->sampleRate();
    if (sampleRate != input->sampleRate())
        input = render::resampled(std::move(input), sampleRate);

    const int channels = input->channels();
    // The tail is rounded to whole frames: 2.5 s at 48000 Hz gives 120000 frames added after the
    // input.
    const auto tailSamples = static_cast<std::int64_t>(std::llround(options.tailSeconds * sampleRate));
    const auto totalFrames = input->length() + tailSamples;
    // Checks, before anything is written, that the chosen format can hold this many frames and
    // channels.
    render::checkCapacity(options.output, options.format, channels, options.bits, totalFrames);

    // The output is written to a temporary file and replaces the target only on commit.
    render::AtomicFile output(options.output);
    std::optional<render::AtomicFile> stateOutput;
    if (options.saveState.has_value())
        stateOutput.emplace(*options.saveState);

    auto plugin = host::loadPlugin(pluginPath, sampleRate, options.blockSize, channels);
    if (preset.has_value())
        host::restoreState(*plugin, preset->second, preset->first.getFullPathName());
    // The state blob is applied after the preset, so it is restored last.
    if (state.has_value())
        host::restoreState(*plugin, *state, options.state->getFullPathName());
    // A signal during loading stops the run before the render starts.
    render::throwIfInterrupted();

    // Decoding and encoding run on threads of their own beside the plug-in.
    const int chunkFrames = render::chunkFramesFor(options.blockSize);
    // readAhead and writeBehind wrap the file source and writer, moving chunks of chunkFrames
    // between their threads and the render.
    auto source = render::readAhead(std::move(input), chunkFrames);
    auto sink = render::writeBehind(render::createAudioFileWriter(output.temporary(), render::encodingOf(options),
                                                                  sampleRate, channels, output.target()),
                                    channels, chunkFrames);

    // The tty flag tells Progress whether stderr is a terminal.
    render::Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto totalSeconds = static_cast<double>(totalFrames) / sampleRate;
    // The callback receives the completed fraction and passes along the elapsed wall-clock seconds
    // and the output's length in seconds.
    render::RenderJob job{ options.blockSize, tailSamples, options.parameters, automation, [&](double fraction) {
                              progress.update(fraction, (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0,
                                              totalSeconds);
                          } };
    const auto frames = render::render(*plugin, *source, *sink, job);
    // The sink is finished before the plug-in's resources are released and before anything is
    // committed.
    sink->finish();
    progress.finish();
    plugin->releaseResources();

    if (stateOutput.has_value())
    {
        // The state is taken after the render, so it includes what automation and parameters
        // changed.
        const auto blob = host::pluginState(*plugin);
        if (!stateOutput->temporary().replaceWithData(blob.getData(), blob.getSize()))
            throw RenderError(("cannot write " + stateOutput->target().getFullPathName()).toStdString());
    }
    // A signal that came during the render or the state write stops here, so neither target is
    // replaced.
    render::throwIfInterrupted();
    output.commit();
    if (stateOutput.has_value())
        stateOutput->commit();

    // The reported length uses the frames the render returned, not totalFrames.
    std::cout << "Rendered " << (options.input.has_value() ? options.input->getFullPathName() : "the demo")
              << " through " << pluginPath.getFullPathName() << "\n"
              << "to " << options.output.getFullPathName() << " ("
              << juce::String(static_cast<double>(frames) / sampleRate, 2) << " s, "
              << (channels == 1 ? "mono" : "stereo") << ", " << juce::roundToInt(sampleRate) << " Hz, "
              << render::encodingName(render::encodingOf(options)) << ")\n";
    return 0;
}

void printError(const std::string& message)
{
    std::cerr << "brackwind-render: error: " << message << std::endl;
}
} // namespace

int main(int argc, char* argv[])
{
    // Signals are caught before anything else, so one that arrives during startup is recorded
    // rather than killing the process.
    render::catchInterrupts();
    // VST3 hosting needs JUCE's message manager, run on this thread.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    render::Options options;
    try
    {
        options = render::parseArguments(arguments);
    }
    catch (const render::UsageError& error)
    {
        printError(error.what());
        // Exit status 2 means the arguments were wrong; nothing was run.
        return 2;
    }

    if (options.showHelp)
    {
        const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        std::cout << render::usageText(host::installedPluginPath(home), host::builtPluginPath());
        return 0;
    }
    if (options.showVersion)
    {
        std::cout << "brackwind-render " << BRACKWIND_VERSION << "\n";
        return 0;
    }

    try
    {
        return run(options);
    }
    catch (const render::Interrupted& interruption)
    {
        // The temporary files are gone by now; the output is as it was.
        printError(interruption.what());
        // 128 plus the signal number: for example, SIGINT (2) exits with 130.
        return 128 + interruption.signal;
    }
    catch (const std::exception& error)
    {
        printError(error.what());
        // Any other failure, including RenderError, exits with 1 after its one-line message.
        return 1;
    }
}
