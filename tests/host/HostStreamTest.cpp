// The built VST3 bundle, loaded by path, as a host that streams its project file in
// blocks drives it: the state is restored and saved through host streams that move a few
// bytes per call, lack ISizeableStream, announce a wrong size, or end or fail part of the
// way through. Nothing may be lost, and a failure must be reported as one.
#include "BlobFraming.h"
#include "Vst3Harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using hostStream::Bytes;
using hostStream::Shape;
using Steinberg::kResultTrue;

// state with the text of parameter id's value replaced in its XML and the length field
// set to match: what the plug-in saves with that value.
Bytes withValue(const Bytes& state, const std::string& id, const std::string& text)
{
    const auto split = blobFraming::splitWrapperTrailer(state.data(), state.size());
    std::string plugin(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(split.pluginSize));
    const std::string key = "id=\"" + id + "\" value=\"";
    const auto start = plugin.find(key);
    if (start == std::string::npos)
        return {};
    const auto valueStart = start + key.size();
    plugin.replace(valueStart, plugin.find('"', valueStart) - valueStart, text);
    const auto length = static_cast<std::uint32_t>(plugin.size() - 9);
    for (int i = 0; i < 4; ++i)
        plugin[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xffu);

    Bytes result(plugin.begin(), plugin.end());
    result.insert(result.end(), state.begin() + static_cast<std::ptrdiff_t>(split.pluginSize), state.end());
    return result;
}

std::string describe(const Shape& shape)
{
    return "pieces of " + std::to_string(shape.piece) + (shape.sizeable ? "" : ", without ISizeableStream") +
           (shape.oversize > 0 ? ", announcing " + std::to_string(shape.oversize) + " bytes too many" : "") +
           (shape.limit != Shape{}.limit ? (shape.ends ? ", ending" : ", failing") + std::string(" after ") +
                                               std::to_string(shape.limit) + " bytes"
                                         : "");
}

class HostStreamTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        loadError = vst3Harness::load(BRACKWIND_VST3_MODULE);
        if (!loadError.empty())
            return;
        defaults = vst3Harness::save().bytes;
        // A state that the bundle saved itself, with a value changed from its default.
        vst3Harness::setState(withValue(defaults, "dry_wet", "0.25"));
        changed = vst3Harness::save().bytes;
    }

    void SetUp() override
    {
        ASSERT_EQ(loadError, "");
        ASSERT_NE(changed, defaults);
        ASSERT_NE(std::string(changed.begin(), changed.end()).find("id=\"dry_wet\" value=\"0.25\""), std::string::npos);
    }

    // Puts the component in state through a whole stream.
    static void reset(const Bytes& state)
    {
        ASSERT_EQ(vst3Harness::setState(state), kResultTrue);
        ASSERT_EQ(vst3Harness::save().bytes, state);
    }

    static inline std::string loadError;
    static inline Bytes defaults, changed;
};

TEST_F(HostStreamTest, AStateReadInPiecesRestoresWhole)
{
    const Shape shapes[] = {
        { 1 }, { 7 }, { 100 }, { 4096 }, { 1, false }, { 7, false }, { 7, true, 50 },
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(describe(shape));
        reset(defaults);
        EXPECT_EQ(vst3Harness::setState(changed, shape), kResultTrue);
        const auto saved = vst3Harness::save();
        EXPECT_EQ(saved.result, kResultTrue);
        EXPECT_EQ(saved.bytes, changed) << "saved " << saved.bytes.size() << " bytes";
    }
}

TEST_F(HostStreamTest, AStateWrittenInPiecesArrivesWhole)
{
    reset(changed);
    const std::size_t pieces[] = { 1, 7, 100 };
    for (const auto piece : pieces)
    {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const auto saved = vst3Harness::save({ piece });
        EXPECT_EQ(saved.result, kResultTrue);
        EXPECT_EQ(saved.bytes, changed) << "saved " << saved.bytes.size() << " bytes";
    }
}

TEST_F(HostStreamTest, AStreamThatStopsTakingBytesFailsTheSave)
{
    reset(changed);
    for (const bool ends : { true, false })
        for (const std::size_t limit : { std::size_t{ 0 }, std::size_t{ 100 }, changed.size() - 1 })
        {
            Shape shape{ 7 };
            shape.limit = limit;
            shape.ends = ends;
            SCOPED_TRACE(describe(shape));
            EXPECT_NE(vst3Harness::save(shape).result, kResultTrue);
        }
}

TEST_F(HostStreamTest, AStreamThatFailsMidwayKeepsThePreviousState)
{
    // Among the places to fail: right behind the plug-in's own part, where what came so
    // far is a complete state of the plug-in without the wrapper's trailer.
    const auto pluginSize = blobFraming::splitWrapperTrailer(defaults.data(), defaults.size()).pluginSize;
    for (const bool sizeable : { true, false })
        for (const std::size_t limit : { std::size_t{ 0 }, std::size_t{ 100 }, pluginSize, defaults.size() - 1 })
        {
            Shape shape{ 7, sizeable };
            shape.limit = limit;
            SCOPED_TRACE(describe(shape));
            reset(changed);
            EXPECT_NE(vst3Harness::setState(defaults, shape), kResultTrue);
            EXPECT_EQ(vst3Harness::save().bytes, changed);
        }
}
} // namespace
