#include "BackgroundComponent.h"
#include "EditorTestSupport.h"
#include "LookAndFeel.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

using editortest::parameterValue;
using editortest::setParameter;

namespace
{
// The editor's child that carries a parameter's name as its accessible title.
juce::Slider& sliderFor(BrackwindEditor& editor, const juce::String& id)
{
    for (auto* child : editor.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*>(child); slider != nullptr && slider->getTitle() == id)
            return *slider;
    throw std::runtime_error("no slider titled " + id.toStdString());
}

struct Control
{
    const char* id;
    juce::Rectangle<int> bounds;
    juce::Slider::SliderStyle style;
    bool visibleLook; // drawn by the dry/wet look rather than the empty knob
};

// Bottom to top, as the editor stacks them over the background.
const Control controls[] = {
    { ParameterIds::feedback, { 20, 65, 125, 125 }, juce::Slider::RotaryVerticalDrag, false },
    { ParameterIds::variation, { 25, 250, 250, 250 }, juce::Slider::RotaryVerticalDrag, false },
    { ParameterIds::dryWet, { 25, 205, 265, 40 }, juce::Slider::RotaryHorizontalDrag, true },
    { ParameterIds::combTime, { 155, 65, 125, 125 }, juce::Slider::RotaryVerticalDrag, false },
};

TEST(Editor, ProcessorCreatesIt)
{
    BrackwindAudioProcessor processor;
    EXPECT_TRUE(processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    EXPECT_NE(dynamic_cast<BrackwindEditor*>(editor.get()), nullptr);
}

TEST(Editor, IsAFixedWindowWithTheBackgroundUnderFourControls)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);

    EXPECT_EQ(editor.getWidth(), 300);
    EXPECT_EQ(editor.getHeight(), 560);
    EXPECT_FALSE(editor.isResizable());

    ASSERT_EQ(editor.getNumChildComponents(), 5);
    auto* background = dynamic_cast<BackgroundComponent*>(editor.getChildComponent(0));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getBounds(), juce::Rectangle<int>(0, 0, 300, 560));
    EXPECT_NE(background->getCachedComponentImage(), nullptr) << "the artwork is buffered to an image";

    for (int i = 0; i < 4; ++i)
    {
        const auto& control = controls[i];
        SCOPED_TRACE(control.id);
        auto* slider = dynamic_cast<juce::Slider*>(editor.getChildComponent(i + 1));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getTitle(), control.id);
        EXPECT_EQ(slider->getBounds(), control.bounds);
        EXPECT_EQ(slider->getSliderStyle(), control.style);
        EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE(slider->isVisible());
        auto& look = slider->getLookAndFeel();
        EXPECT_EQ(dynamic_cast<DryWetLookAndFeel*>(&look) != nullptr, control.visibleLook);
        EXPECT_EQ(dynamic_cast<EmptyKnob*>(&look) != nullptr, !control.visibleLook);
    }

    // Resizing by other means keeps every child where it was designed to be.
    editor.setSize(400, 700);
    EXPECT_EQ(sliderFor(editor, ParameterIds::combTime).getBounds(), juce::Rectangle<int>(155, 65, 125, 125));
    EXPECT_EQ(background->getBounds(), juce::Rectangle<int>(0, 0, 400, 700));
}

TEST(Editor, SlidersStartAtTheParametersCurrentValues)
{
    BrackwindAudioProcessor processor;
    struct Setting
    {
        const char* id;
        float value;
    };
    const Setting settings[] = {
        { ParameterIds::dryWet, 0.37f },
        { ParameterIds::variation, 0.8f },
        { ParameterIds::combTime, 2.5f },
        { ParameterIds::feedback, 1.0f },
    };
    for (const auto& s : settings)
        setParameter(processor, s.id, s.value);

    BrackwindEditor editor(processor);
    for (const auto& s : settings)
    {
        const auto& slider = sliderFor(editor, s.id);
        EXPECT_NEAR(slider.getValue(), parameterValue(processor, s.id), 1.0e-6) << s.id;
        EXPECT_NEAR(slider.getValue(), s.value, 1.0e-4) << s.id;
        EXPECT_DOUBLE_EQ(slider.getMaximum(), processor.treeState.getParameterRange(s.id).end) << s.id;
    }
}

// Counts the gestures that reach the host.
struct GestureCounter : juce::AudioProcessorListener
{
    int begins = 0;
    int ends = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};

juce::MouseEvent mouseEvent(juce::Slider& slider, juce::Point<float> position, juce::Point<float> downPosition,
                            bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &slider, &slider, now, downPosition, now, 1, dragged);
}

// Presses at from, drags to to and lets go, as the mouse would.
void drag(juce::Slider& slider, juce::Point<float> from, juce::Point<float> to)
{
    slider.mouseDown(mouseEvent(slider, from, from, false));
    slider.mouseDrag(mouseEvent(slider, to, from, true));
    slider.mouseUp(mouseEvent(slider, to, from, true));
}

struct DragCase
{
    const char* id;
    juce::Point<float> from; // in the slider's own coordinates
    juce::Point<float> move;
    float expectedNormalised; // starting from the middle of the range
};

TEST(Editor, DraggingAControlChangesItsParameterInOneGesture)
{
    // A full drag is 250 pixels; every drag starts from half way.
    const DragCase cases[] = {
        { ParameterIds::feedback, { 10.0f, 110.0f }, { 0.0f, -50.0f }, 0.7f },
        { ParameterIds::feedback, { 62.0f, 62.0f }, { 0.0f, 100.0f }, 0.1f },
        { ParameterIds::combTime, { 115.0f, 10.0f }, { 0.0f, -50.0f }, 0.7f },
        { ParameterIds::combTime, { 62.0f, 62.0f }, { 30.0f, 25.0f }, 0.4f }, // sideways moves count for nothing
        { ParameterIds::variation, { 5.0f, 240.0f }, { 0.0f, -125.0f }, 1.0f },
        { ParameterIds::variation, { 200.0f, 20.0f }, { 0.0f, 50.0f }, 0.3f },
        { ParameterIds::dryWet, { 5.0f, 5.0f }, { 50.0f, 0.0f }, 0.7f },
        { ParameterIds::dryWet, { 260.0f, 35.0f }, { -75.0f, -20.0f }, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " dragged by " << c.move.x << ", " << c.move.y);
        BrackwindAudioProcessor processor;
        auto* parameter = processor.treeState.getParameter(c.id);
        parameter->setValueNotifyingHost(0.5f);
        BrackwindEditor editor(processor);
        GestureCounter gestures;
        processor.addListener(&gestures);

        auto& slider = sliderFor(editor, c.id);
        drag(slider, c.from, c.from + c.move);

        EXPECT_NEAR(parameter->getValue(), c.expectedNormalised, 0.002);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        processor.removeListener(&gestures);
    }
}

TEST(Editor, HostChangesMoveTheSliders)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);
    for (const auto* id :
         { ParameterIds::dryWet, ParameterIds::variation, ParameterIds::combTime, ParameterIds::feedback })
    {
        SCOPED_TRACE(id);
        auto* parameter = processor.treeState.getParameter(id);
        const auto& slider = sliderFor(editor, id);
        for (const auto normalised : { 0.0f, 0.25f, 1.0f })
        {
            parameter->setValueNotifyingHost(normalised);
            EXPECT_NEAR(slider.getValue(), parameter->convertFrom0to1(normalised), 1.0e-4);
        }
    }
}

// A host's automation arrives on the audio thread, where the framework's wrappers only
// store the value; the sliders follow when the wrapper tells the listeners, on the
// message thread.
TEST(Editor, AutomationFromTheAudioThreadMovesTheSlidersOnTheMessageThread)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);
    for (const auto* id :
         { ParameterIds::dryWet, ParameterIds::variation, ParameterIds::combTime, ParameterIds::feedback })
    {
        SCOPED_TRACE(id);
        auto* parameter = processor.treeState.getParameter(id);
        const auto& slider = sliderFor(editor, id);
        for (const auto normalised : { 0.0f, 0.25f, 1.0f })
        {
            const auto before = slider.getValue();
            std::thread audio([&] { parameter->setValueWithDeferredNotification(normalised); });
            audio.join();
            EXPECT_EQ(slider.getValue(), before) << "a listener ran on the audio thread";
            EXPECT_TRUE(parameter->sendPendingValueChangedMessage());
            EXPECT_NEAR(slider.getValue(), parameter->convertFrom0to1(normalised), 1.0e-4);
            EXPECT_FALSE(parameter->sendPendingValueChangedMessage()) << "told twice";
        }
    }
}

// An editor that counts the parameter notices it receives. Its memory is cleared
// when it is deleted and kept until the test ends, so that a parameter still holding
// a closed editor as listener crashes the test at once rather than calling into
// freed memory by luck.
struct ProbeEditor : BrackwindEditor
{
    using BrackwindEditor::BrackwindEditor;
    int notices = 0;
    void parameterValueChanged(int, float) override { ++notices; }

    static void operator delete(void* memory, std::size_t size)
    {
        std::memset(memory, 0, size);
        graveyard().push_back(memory);
    }

    static std::vector<void*>& graveyard()
    {
        static std::vector<void*> memories;
        return memories;
    }

    static void releaseGraveyard()
    {
        for (auto* memory : graveyard())
            ::operator delete(memory);
        graveyard().clear();
    }
};

void changeEveryParameter(BrackwindAudioProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(normalised);
}

TEST(Editor, OpeningAndClosingFiftyTimesLeavesTheParametersListenersAsTheyWere)
{
    BrackwindAudioProcessor processor;
    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<ProbeEditor>(processor);
        editortest::render(*editor);
        changeEveryParameter(processor, 0.1f);
        ASSERT_EQ(editor->notices, static_cast<int>(processor.getParameters().size()));
    }

    // No closed editor may still be listening.
    changeEveryParameter(processor, 0.2f);

    // A new editor hears each parameter exactly once: registered on all, no more.
    ProbeEditor editor(processor);
    changeEveryParameter(processor, 0.6f);
    EXPECT_EQ(editor.notices, static_cast<int>(processor.getParameters().size()));

    // Anything an editor left allocated shows in the sanitizer build's leak check.
    ProbeEditor::releaseGraveyard();
}
} // namespace
