// The built VST3 module driven as a host drives it during playback: parameter changes
// arrive with process(), on the audio thread. The framework's wrapper hands them to the
// processor at once and tells the parameters' listeners later, on the message thread; the
// block they arrive with already sounds them, and a state saved right after holds them.
#include "HostStream.h"
#include "Vst3Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using namespace Steinberg;

constexpr int32 blockFrames = 512;

struct Session
{
    vst3Session::Plugin plugin = vst3Session::load(BRACKWIND_VST3_MODULE);
    vst3Session::StereoBlock io{ blockFrames };
    vst3Session::Changes changes;

    Session()
    {
        vst3Session::activate(plugin, 48000.0, blockFrames);
        for (std::size_t i = 0; i < io.in.size(); ++i)
            io.in[i] = static_cast<float>((i * 7919u) % 1000u) / 1000.0f - 0.5f;
    }
    ~Session() { vst3Session::deactivate(plugin); }

    // One block, with the parameter named title set at its start, if any.
    void process(const std::string& title = {}, double normalised = 0.0)
    {
        changes.used = 0;
        if (!title.empty())
            changes.add(plugin.parameterId(title).value()).points.push_back({ 0, normalised });
        auto data = io.data(blockFrames, &changes);
        ASSERT_EQ(plugin.processor->process(data), kResultTrue);
    }

    double savedValue(const std::string& id)
    {
        hostStream::Stream out;
        EXPECT_EQ(plugin.component->getState(&out), kResultTrue);
        const std::string text(out.contents().begin(), out.contents().end());
        const std::string key = "id=\"" + id + "\" value=\"";
        const auto at = text.find(key);
        return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size()));
    }
};

TEST(HostAutomation, AChangeSoundsInTheBlockItArrivesWith)
{
    Session session;
    session.process(); // dry_wet at its default, 1: all reverb
    EXPECT_NE(session.io.out, session.io.in);

    session.process("dry_wet", 0.0); // all dry, from this block's first frame
    EXPECT_EQ(session.io.out, session.io.in);
}

TEST(HostAutomation, AStateSavedRightAfterHoldsTheChange)
{
    struct Case
    {
        const char* id;
        double normalised;
        double value; // in the parameter's own units, after the skew
    };
    const Case cases[] = {
        { "dry_wet", 0.25, 0.25 },  { "variation", 1.0, 1.0 },   { "variation", 0.8, 0.4753 },
        { "comb_time", 0.0, 0.01 }, { "comb_time", 0.5, 0.396 }, { "feedback", 0.5, 0.707 },
    };
    Session session;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " automated to " << c.normalised);
        session.process(c.id, c.normalised);
        EXPECT_NEAR(session.savedValue(c.id), c.value, 0.001);
    }
}
} // namespace
