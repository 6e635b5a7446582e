// FLAC input through libFLAC itself: unlike JUCE's reader it says when the
// stream ends early or a frame cannot be decoded, and counts frames in 64 bits.

#include "InputFile.h"

#include "RenderError.h"

#include <FLAC/stream_decoder.h>

#include <vector>

namespace render
{
namespace
{
// Decodes a FLAC file one frame at a time through libFLAC callbacks. writeCallback converts each
// frame to floats in pending, and read hands that frame out across as many calls as it takes.
class FlacFileSource final : public AudioSource
{
public:
    explicit FlacFileSource(const juce::File& sourceFile)
        : file(sourceFile)
        , decoder(FLAC__stream_decoder_new())
    {
        // FLAC__stream_decoder_new returns null only when it cannot allocate, so this is reported
        // as out of memory.
        if (decoder == nullptr)
            throw std::bad_alloc();
        // Passing this as client data lets the static callbacks reach the object.
        if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), writeCallback, metadataCallback,
                                           errorCallback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            failInput(file, "cannot be read");
        // metadataCallback sets numChannels from STREAMINFO, so 0 here means the file never gave
        // one.
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || numChannels == 0 || decodeError)
            failInput(file, "not a WAV, AIFF or FLAC file, or damaged");

        // total_samples of 0 means unknown: the frames are decoded once with counting set, so
        // writeCallback only adds up block sizes, and then the decoder rewinds.
        if (promised == 0)
        {
            // An encoder that did not know the length wrote none: count the frames.
            counting = true;
            if (!FLAC__stream_decoder_process_until_end_of_stream(decoder) || decodeError)
                failInput(file, "cannot be decoded to the end (" + errorText + ")");
            counting = false;
            const auto counted = decoded;
            // Starting the tally again from 0 lets writeCallback's decoded > promised check work
            // for the real reads.
            decoded = 0;
            if (!FLAC__stream_decoder_reset(decoder) || !FLAC__stream_decoder_process_until_end_of_metadata(decoder))
                failInput(file, "cannot be read");
            promised = counted; // the header, read again, still says 0
        }
    }

    ~FlacFileSource() override { FLAC__stream_decoder_delete(decoder); }

    int channels() const override { return static_cast<int>(numChannels); }
    double sampleRate() const override { return rate; }
    std::int64_t length() const override { return static_cast<std::int64_t>(promised); }

    // Decodes a frame only when the pending one is used up. For example, with 4096-frame blocks
    // and count 1024, the first call decodes a frame and takes 1024, and the next three calls take
    // the remaining 3072 without decoding.
    void read(float* const* destination, int count) override
    {
        int done = 0;
        while (done < count)
        {
            if (pendingStart == pendingEnd)
                decodeNextFrame();
            const int take = std::min(count - done, pendingEnd - pendingStart);
            for (unsigned channel = 0; channel < numChannels; ++channel)
                std::copy_n(pending[channel].data() + pendingStart, take, destination[channel] + done);
            pendingStart += take;
            done += take;
        }
    }

private:
    // process_single can return after metadata or nothing without producing a frame, so the loop
    // runs until decoded grows. Since read never asks past length(), reaching end of stream here
    // means the file holds fewer frames than promised.
    void decodeNextFrame()
    {
        const auto before = decoded;
        while (decoded == before)
        {
            const bool ok = FLAC__stream_decoder_process_single(decoder);
            const auto state = FLAC__stream_decoder_get_state(decoder);
            // End of stream is checked before decodeError so that a stream that simply stops
            // reports the shortfall.
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                failInput(file, shortfallText(static_cast<std::int64_t>(decoded), static_cast<std::int64_t>(promised)));
            if (decodeError)
                failInput(file, "cannot be decoded past frame " + juce::String(static_cast<juce::int64>(before)) +
                                    " of the " + juce::String(static_cast<juce::int64>(promised)) +
                                    " frames its header promises (" + errorText + ")");
            if (!ok || state == FLAC__STREAM_DECODER_ABORTED)
                failInput(file, shortfallText(static_cast<std::int64_t>(decoded), static_cast<std::int64_t>(promised)));
        }
    }

    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* data)
    {
        auto& self = *static_cast<FlacFileSource*>(data);
        const auto frames = frame->header.blocksize;
        self.decoded += frames;
        if (self.counting)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        // A frame with another channel count, or frames beyond the header's total, sets the error
        // and aborts the decode.
        if (frame->header.channels != self.numChannels || self.decoded > self.promised)
        {
            self.decodeError = true;
            self.errorText = "a frame does not match the stream's header";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // 2^(bits-1) maps the integer range onto -1 to 1: with 16 bits the scale is 1/32768, so
        // -32768 becomes -1.0.
        const float scale = 1.0f / static_cast<float>(1u << (self.bitsPerSample - 1));
        for (unsigned channel = 0; channel < self.numChannels; ++channel)
        {
            auto& samples = self.pending[channel];
            samples.resize(frames);
            for (unsigned i = 0; i < frames; ++i)
                samples[i] = static_cast<float>(buffer[channel][i]) * scale;
        }
        self.pendingStart = 0;
        self.pendingEnd = static_cast<int>(frames);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        auto& self = *static_cast<FlacFileSource*>(data);
        // Only STREAMINFO carries what the source needs, and other metadata blocks are ignored.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = metadata->data.stream_info;
        self.rate = info.sample_rate;
        self.numChannels = info.channels;
        self.bitsPerSample = info.bits_per_sample;
        self.promised = info.total_samples;
        self.pending.resize(info.channels);
        // Reserving the largest block size lets writeCallback's resize reuse memory.
        for (auto& samples : self.pending)
            samples.reserve(info.max_blocksize);
    }

    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        auto& self = *static_cast<FlacFileSource*>(data);
        // Only the first error is kept, so errorText names the cause rather than what followed it.
        if (self.decodeError)
            return;
        self.decodeError = true;
        switch (status)
        {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
                self.errorText = "lost sync";
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                self.errorText = "bad frame header";
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                self.errorText = "frame checksum mismatch";
                break;
            default:
                self.errorText = "undecodable data";
                break;
        }
    }

    juce::File file;
    FLAC__StreamDecoder* decoder;
    double rate = 0.0;
    unsigned numChannels = 0;
    unsigned bitsPerSample = 16;
    // Frames the header promises, or the counted total when the header gives 0.
    FLAC__uint64 promised = 0;
    // Frames passed to writeCallback so far, compared with promised to find missing or extra
    // frames.
    FLAC__uint64 decoded = 0;
    bool counting = false;
    bool decodeError = false;
    juce::String errorText;
    std::vector<std::vector<float>> pending; // the last decoded frame, per channel
    // pending[channel][pendingStart, pendingEnd) is what read has not yet handed out; equal means
    // a new frame is needed.
    int pendingStart = 0;
    int pendingEnd = 0;
};
} // namespace

// The constructor decodes the metadata and throws through failInput, so callers get a ready source
// or an exception.
std::unique_ptr<AudioSource> openFlacFile(const juce::File& file)
{
    return std::make_unique<FlacFileSource>(file);
}
} // namespace render
