/*
 * Helpers shared by the renderer tests: a temporary directory per object, and readers and writers
 * for audio fixtures through JUCE, libsndfile and the renderer's own input reader. It also holds
 * signal measurements and two ways to run the built renderer program. runRenderer goes through the
 * shell, captures both output streams and waits. RendererProcess forks and execs directly, so that
 * a test can signal the running child and then collect its exit status and peak memory with wait4.
 * Both give the program an empty temporary HOME. Failures are recorded as GoogleTest failures, and
 * the helpers return empty results or return early instead of throwing.
 */
#include "RenderTestSupport.h"

#include "InputFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support
{
TemporaryDirectory::TemporaryDirectory()
    // Unique across processes too: ctest may run several of these tests at once.
    : directory(juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("brackwind-render-test-" + juce::Uuid().toString()))
{
    directory.createDirectory();
}

TemporaryDirectory::~TemporaryDirectory()
{
    // Removes the contents too, so files handed out by file() are gone once the object is
    // destroyed.
    directory.deleteRecursively();
}

WavFile readAudio(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Null when none of the registered formats recognises the file. The test failure is then
    // recorded and an empty WavFile with no channels and rate 0 is returned.
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return {};
    }
    // Bit depth and the floating-point flag come from the file's header, so tests can check the
    // encoding the renderer chose.
    WavFile wav{ juce::AudioBuffer<float>(static_cast<int>(reader->numChannels),
                                          static_cast<int>(reader->lengthInSamples)),
                 reader->sampleRate, static_cast<int>(reader->bitsPerSample), reader->usesFloatingPointData };
    // Reads every frame from the start of the file into the whole buffer in one call.
    reader->read(&wav.samples, 0, wav.samples.getNumSamples(), 0, true, true);
    return wav;
}

WavFile decodeAudio(const juce::File& file)
{
    try
    {
        // Throws RenderError when the file cannot be opened. Only that type is caught here and
        // turned into a recorded failure and an empty result.
        const auto source = render::openAudioFile(file);
        WavFile decoded{ juce::AudioBuffer<float>(source->channels(), static_cast<int>(source->length())),
                         source->sampleRate(), 0, false };
        source->read(decoded.samples.getArrayOfWritePointers(), decoded.samples.getNumSamples());
        return decoded;
    }
    catch (const render::RenderError& error)
    {
        ADD_FAILURE() << error.what();
        return {};
    }
}

void writeWithSndfile(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int format)
{
    // Zeroed before filling, because for writing libsndfile takes only the rate, channel count and
    // format from it.
    SF_INFO info = {};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = samples.getNumChannels();
    info.format = format;
    // On failure sf_strerror(nullptr) gives the error of the last failed open. ASSERT_NE then
    // returns from this void function.
    SNDFILE* handle = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE(handle, nullptr) << file.getFullPathName() << ": " << sf_strerror(nullptr);
    // libsndfile writes interleaved frames: channel c of frame i sits at i * channels + c, so
    // frame 3's right channel in stereo is at index 7.
    std::vector<float> interleaved(static_cast<size_t>(samples.getNumSamples() * samples.getNumChannels()));
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            interleaved[static_cast<size_t>(i * samples.getNumChannels() + channel)] = samples.getSample(channel, i);
    // sf_writef_float counts frames, not samples, so it is compared with the frame count.
    EXPECT_EQ(sf_writef_float(handle, interleaved.data(), samples.getNumSamples()), samples.getNumSamples());
    EXPECT_EQ(sf_close(handle), 0);
}

double signalToNoise(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    double signal = 0.0, noise = 0.0;
    // Walks expected's channels and length only, so actual must be at least that large.
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const double wanted = expected.getSample(channel, i);
            const double error = actual.getSample(channel, i) - wanted;
            signal += wanted * wanted;
            noise += error * error;
        }
    // The ratio of signal energy to error energy in dB. The 1e-30 floor keeps identical buffers
    // finite: a signal energy of 1 with no error gives 300 dB. A silent expected gives minus
    // infinity.
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits,
                const juce::String& format)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    // Any format string other than "aiff" or "flac" falls back to WAV.
    if (format == "aiff")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer(audioFormat->createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(samples.getNumChannels()), bits, {}, 0));
    ASSERT_NE(writer, nullptr) << format << " " << bits << " bits";
    // Released only once the writer owns the stream, as in the other writers. Until then the
    // unique_ptr frees it on failure.
    stream.release();
    // The writer is destroyed on return, which completes the file.
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples()));
}

void patchWavFmt(const juce::File& from, const juce::File& to, int offset, const void* value, int size)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE(from.loadFileAsData(bytes));
    const auto* begin = static_cast<const char*>(bytes.getData());
    // Finds the first place the four bytes "fmt " occur, without walking the chunk list. The
    // offset is counted from that position.
    const auto* fmt = std::search(begin, begin + bytes.getSize(), "fmt ", "fmt " + 4);
    ASSERT_NE(fmt, begin + bytes.getSize()) << from.getFullPathName();
    // Overwrites size bytes in place. value's bytes go in as they lie in memory, so on a
    // little-endian machine an integer lands in WAV's little-endian order.
    bytes.copyFrom(value, static_cast<int>(fmt - begin) + offset, static_cast<size_t>(size));
    ASSERT_TRUE(to.replaceWithData(bytes.getData(), bytes.getSize()));
}

juce::AudioBuffer<float> testSignal(int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> signal(channels, length);
    // A fixed seed gives the same signal every run. One generator serves all channels, so the
    // bursts differ between channels.
    juce::Random random(42);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            // A burst for the first 20 ms of every 100 ms: at 48 kHz, frames 0 to 959 of each
            // 4800.
            const bool burst = std::fmod(t, 0.1) < 0.02;
            // 220 Hz in channel 0 and 330 Hz in channel 1, at amplitude 0.25. Bursts add at most
            // ±0.25, so samples stay within ±0.5.
            const auto tone = 0.25 * std::sin(juce::MathConstants<double>::twoPi * (220.0 + 110.0 * channel) * t);
            signal.setSample(channel, i,
                             static_cast<float>(tone) + (burst ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f));
        }
    return signal;
}

double rms(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < start + length; ++i)
            sum += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
    // The mean square is taken over all channels. The max with 1 makes a zero length give 0
    // instead of dividing by zero. start + length must lie within the buffer.
    return std::sqrt(sum / std::max(1, length * buffer.getNumChannels()));
}

namespace
{
std::string quoted(const juce::String& argument)
{
    // Single-quotes an argument for the shell. Each quote inside becomes '\'' (close, escaped
    // quote, reopen), so it's becomes 'it'\''s'.
    return "'" + argument.replace("'", "'\\''").toStdString() + "'";
}
} // namespace

RunResult runRenderer(const juce::StringArray& arguments)
{
    // One directory holds the captured streams and another serves as the empty home. Both are
    // deleted on return, after the captures have been read.
    const TemporaryDirectory capture;
    const auto out = capture.file("stdout");
    const auto err = capture.file("stderr");
    const TemporaryDirectory home;
    // The HOME= prefix sets the variable for this one command only.
    std::string command = "HOME=" + quoted(home.path().getFullPathName()) + " " + quoted(BRACKWIND_RENDER_PROGRAM);
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    // stdin comes from /dev/null, so the program can never wait for input.
    command += " >" + quoted(out.getFullPathName()) + " 2>" + quoted(err.getFullPathName()) + " </dev/null";

    const int status = std::system(command.c_str());
    RunResult result;
    // -1 when the shell or program did not exit normally, for instance when it was killed by a
    // signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out.loadFileAsString().toStdString();
    result.err = err.loadFileAsString().toStdString();
    return result;
}
RendererProcess::RendererProcess(const juce::StringArray& arguments)
{
    // The strings must outlive execv, because argv points into their buffers through non-const
    // data().
    std::vector<std::string> strings{ BRACKWIND_RENDER_PROGRAM };
    for (const auto& argument : arguments)
        strings.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& string : strings)
        argv.push_back(string.data());
    // execv needs the null pointer that ends the array.
    argv.push_back(nullptr);

    // Made before the fork: the child only swaps it in (HOME is set, so nothing grows).
    std::string homeVariable = "HOME=" + home.path().getFullPathName().toStdString();
    // 0 in the child, the child's id in the parent, and -1 if the fork failed.
    pid = ::fork();
    if (pid == 0)
    {
        // The child's three standard streams all go to /dev/null.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::putenv(homeVariable.data());
        // The test's own handlers are not the program's to inherit.
        std::signal(SIGINT, SIG_DFL);
        // Then execv replaces the child with the renderer. If execv fails, the child leaves with
        // 127 through _exit, which skips the atexit handlers and stdio buffers it copied from the
        // test.
        std::signal(SIGTERM, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // A failed fork leaves pid at -1, so signal asserts, while wait and the destructor do nothing.
    EXPECT_GT(pid, 0);
}

RendererProcess::~RendererProcess()
{
    // A child still running is killed and then reaped by wait, so it does not linger. After a
    // successful wait pid is -1, so nothing is killed twice.
    if (pid > 0)
    {
        ::kill(pid, SIGKILL);
        wait();
    }
}

void RendererProcess::signal(int signalNumber) const
{
    // ASSERT returns from this function when there is no process.
    ASSERT_GT(pid, 0);
    ::kill(pid, signalNumber);
}

RendererProcess::Ending RendererProcess::wait()
{
    Ending ending;
    int status = 0;
    rusage usage = {};
    // Blocks until the child ends and collects its resource usage. With no process, or if waiting
    // fails, it returns the default Ending: not exited, code -1, peak 0.
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return ending;
    // Cleared so that a second wait or the destructor does nothing.
    pid = -1;
    ending.exited = WIFEXITED(status);
    ending.exitCode = ending.exited ? WEXITSTATUS(status) : -1;
    ending.peakKilobytes = usage.ru_maxrss;
    return ending;
}
} // namespace testing_support
