/*
 * Fuzzes setStateInformation with 3000 blobs derived from one saved state by an mt19937 with a
 * fixed seed, so any failure reproduces. After every restore, each parameter must be finite and
 * inside its range. When formatRejects predicts that the header will be refused, the state saved
 * before and after the restore must be byte-identical. savedBlob supplies the valid start, and
 * mutate applies one of seven kinds of damage per iteration. One processor is reused throughout,
 * so accepted blobs carry over into later iterations.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Mutated and random state blobs from a fixed seed: restoring must never crash,
// must leave every parameter finite and in range, and a blob the format rejects
// must change nothing.
namespace
{
juce::MemoryBlock savedBlob()
{
    BrackwindAudioProcessor processor;
    // Two values away from their defaults, so the source blob differs from a default state.
    fixture::setParameter(processor, "dry_wet", 0.37f);
    fixture::setParameter(processor, "comb_time", 2.5f);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

juce::MemoryBlock mutate(const juce::MemoryBlock& original, std::mt19937& rng)
{
    std::vector<char> bytes(static_cast<const char*>(original.getData()),
                            static_cast<const char*>(original.getData()) + original.getSize());
    const auto pick = [&](size_t n)
    { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (rng() % 7)
    {
        case 0: // flip bits
            for (int i = 0, n = 1 + int(rng() % 8); i < n && !bytes.empty(); ++i)
                bytes[pick(bytes.size())] ^= static_cast<char>(1 << (rng() % 8));
            break;
        case 1: // truncate
            // pick(size + 1) allows every length from 0 up to the full size.
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 2: // extend with random bytes
            for (int i = 0, n = 1 + int(rng() % 64); i < n; ++i)
                bytes.push_back(static_cast<char>(rng()));
            break;
        case 3: // random length field
        {
            const auto length = static_cast<juce::uint32>(rng());
            // Overwrites the four bytes after the magic, and only when the blob is long enough to
            // contain them.
            if (bytes.size() >= 8)
                std::memcpy(bytes.data() + 4, &length, 4);
            break;
        }
        case 4: // replace a stretch of the text with random printable characters
            for (size_t i = pick(bytes.size()), n = 1 + rng() % 16; n > 0 && i < bytes.size(); ++i, --n)
                bytes[i] = static_cast<char>(' ' + rng() % 95);
            break;
        case 5: // random XML under the right header
        {
            juce::String xml = "<?xml version=\"1.0\"?> <Parameters>";
            for (int i = 0, n = int(rng() % 6); i < n; ++i)
            {
                static const char* ids[] = { "dry_wet", "comb_time", "variation", "feedback", "x", "" };
                // Values mix valid, out-of-range, non-finite, empty and non-numeric text. Unknown
                // and empty ids appear too.
                static const char* values[] = { "0.5", "-1e30", "1e30", "nan", "inf", "", "abc", "0x10", "3.9" };
                xml << "<PARAM id=\"" << ids[rng() % 6] << "\" value=\"" << values[rng() % 9] << "\"/>";
            }
            // One time in four the root is left unclosed.
            if (rng() % 4 != 0)
                xml << "</Parameters>";
            juce::MemoryOutputStream out;
            // Same layout as the framework's blob: magic, UTF-8 byte count of the text, the text,
            // and a zero byte.
            out.writeInt(0x21324356);
            out.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()));
            out << xml;
            out.writeByte(0);
            return out.getMemoryBlock();
        }
        default: // pure noise
            bytes.resize(rng() % 200);
            for (auto& b : bytes)
                b = static_cast<char>(rng());
            break;
    }
    return { bytes.data(), bytes.size() };
}

bool formatRejects(const juce::MemoryBlock& blob)
{
    // Fewer than 9 bytes cannot hold the 8-byte header and the trailing zero.
    if (blob.getSize() < 9)
        return true;
    const auto* bytes = static_cast<const juce::uint8*>(blob.getData());
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356)
        return true;
    // The length is read as a signed int, so both 0 and any value with the top bit set count as
    // rejected.
    return static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4)) <= 0;
}
} // namespace

TEST(StateFuzz, MutatedBlobsNeverCorruptTheParameters)
{
    const auto valid = savedBlob();
    std::mt19937 rng(20261213);
    BrackwindAudioProcessor processor;
    int rejected = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        const auto blob = mutate(valid, rng);
        juce::MemoryBlock before;
        // Captured every iteration because an earlier accepted blob may have changed the state.
        processor.getStateInformation(before);
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            // getValue is normalised, so it is converted back to plain units before comparing with
            // the range ends.
            const float value = ranged->convertFrom0to1(ranged->getValue());
            ASSERT_TRUE(std::isfinite(value)) << iteration;
            ASSERT_GE(value, ranged->getNormalisableRange().start) << iteration;
            ASSERT_LE(value, ranged->getNormalisableRange().end) << iteration;
        }
        if (formatRejects(blob))
        {
            ++rejected;
            juce::MemoryBlock after;
            processor.getStateInformation(after);
            ASSERT_EQ(after, before) << iteration;
        }
    }
    // Confirms that enough blobs hit the rejection check for its equality assertion to be
    // exercised.
    EXPECT_GT(rejected, 100); // the mutations reach the rejection paths
}
