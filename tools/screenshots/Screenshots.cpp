// brackwind_screenshots OUTPUT_DIR
// Renders the editor offscreen at a few parameter settings and writes one PNG each.

#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <utility>
#include <vector>

namespace
{
// One image: its file name inside the output directory and the plain parameter values to set
// before the editor is built; an empty list leaves every default.
struct Shot
{
    const char* fileName;
    std::vector<std::pair<const char*, float>> values;
};

bool writeShot(const juce::File& directory, const Shot& shot)
{
    // A fresh processor for each shot, so values set for one image never carry into the next.
    BrackwindAudioProcessor processor;
    for (const auto& [id, value] : shot.values)
    {
        auto* parameter = processor.treeState.getParameter(id);
        // Parameters take normalised values, so each plain value is first converted with that
        // parameter's own range.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    const auto file = directory.getChildFile(shot.fileName);
    // A JUCE FileOutputStream appends to an existing file, so the old image is removed to keep
    // stale bytes from following the new PNG.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::cerr << "could not write " << file.getFullPathName() << '\n';
        return false;
    }
    std::cout << file.getFullPathName() << '\n';
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: brackwind_screenshots OUTPUT_DIR\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!directory.createDirectory())
    {
        std::cerr << "could not create " << directory.getFullPathName() << '\n';
        return 1;
    }

    const Shot shots[] = {
        { "editor-default.png", {} },
        { "editor-dry.png", { { ParameterIds::dryWet, 0.0f } } },
        { "editor-frozen.png", { { ParameterIds::feedback, 1.0f } } },
        { "editor-long-comb-time.png", { { ParameterIds::combTime, 3.9f }, { ParameterIds::variation, 1.0f } } },
    };
    auto ok = true;
    for (const auto& shot : shots)
        ok = writeShot(directory, shot) && ok;
    return ok ? 0 : 1;
}
