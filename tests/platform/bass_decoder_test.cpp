// Decoders and channel mixing of our audio library, used directly.
#include <gtest/gtest.h>

#include <list>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bass/decoder.h"
#include "platform/bass/mixer.h"
#include "support/test_support.h"
#include "bass_wav.h"

using namespace velm::bass;
using bassfixtures::MakeWav;

namespace {

// Memory sources do not own their bytes: keep every buffer for the whole run.
const std::string& Keep(const std::string& bytes) {
    // The list never moves or frees its strings, so each data() pointer stays valid after later
    // calls add more; a vector could reallocate and leave earlier memory sources reading freed
    // bytes. Every call stores a new copy, even for bytes already kept.
    static std::list<std::string> kept;
    kept.push_back(bytes);
    return kept.back();
}

// Copies the bytes into Keep's storage before making the memory source, so the decoder reads a
// buffer that outlives both the caller's string and the returned decoder. A null result means
// CDecoder::Open refused the data, which the rejection test relies on.
std::unique_ptr<CDecoder> OpenBytes(const std::string& bytes) {
    const std::string& kept = Keep(bytes);
    return CDecoder::Open(CSource::FromMemory(kept.data(), static_cast<uint32_t>(kept.size())));
}

// Read takes and returns a count of frames, so only n * Channels() samples of each block are
// appended; for stereo, a read of 300 frames adds 600 samples. A return of 0 is the only way out
// of the loop.
std::vector<int16_t> ReadAll(CDecoder& d) {
    std::vector<int16_t> all, block(777 * d.Channels());
    for (;;) {
        size_t n = d.Read(block.data(), 777);
        if (!n) break;
        all.insert(all.end(), block.begin(), block.begin() + n * d.Channels());
    }
    return all;
}

// Widens the name one char at a time, which keeps plain ASCII names intact. A failed read is a
// non-fatal failure tagged with the name, and the empty string is still returned, so the caller's
// ASSERT on the opened decoder is what ends the test.
std::string Fixture(const char* name) {
    std::string bytes;
    std::wstring wname(name, name + strlen(name));
    EXPECT_TRUE(testsupport::ReadBytes(testsupport::SourcePath(L"tests/platform/audio/" + wname), bytes)) << name;
    return bytes;
}

// One channel of a decoded interleaved buffer.
std::vector<double> Channel(const std::vector<int16_t>& pcm, int channels, int which) {
    // Starts at the channel's own offset and steps by the channel count through the interleaved
    // frames; dividing by 32768 maps 16-bit values into [-1, 1), so 16384 becomes 0.5.
    std::vector<double> out;
    for (size_t i = which; i < pcm.size(); i += channels) out.push_back(pcm[i] / 32768.0);
    return out;
}

// Root mean square over the half-open range [from, to); callers pass a range with at least one
// sample.
double Rms(const std::vector<double>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Counts sign changes between neighbours in [from, to), with 0 taken as positive; a sine changes
// sign twice per period, so crossings per second come to about twice its frequency.
int Crossings(const std::vector<double>& v, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((v[i - 1] < 0) != (v[i] < 0)) ++n;
    return n;
}

} // namespace

// Every case is wrapped as two stereo frames at 8000 Hz, so each must supply exactly four samples,
// and must decode to the same 16 bits again after Rewind, which checks that rewinding resets the
// read position.
TEST(BassWav, DecodesEverySampleFormatExactly) {
    struct Case {
        const char* name;
        uint16_t tag, bits;
        std::string samples;  // two frames of stereo in the file's encoding
        std::vector<int16_t> expected;
    };
    // The expected values show float samples scaled by 32768 and limited to the 16-bit range: 0.5
    // gives 16384, -0.25 gives -8192, -1.0 gives -32768.
    float f[4] = {0.5f, -0.25f, 1.5f, -1.0f};  // 1.5 clips
    // The arrays' raw bytes become the sample data, which matches WAV's little-endian layout only
    // on a little-endian host.
    std::string floats(reinterpret_cast<const char*>(f), sizeof f);
    double d[4] = {0.5, -0.25, 0.0, -1.0};
    std::string doubles(reinterpret_cast<const char*>(d), sizeof d);
    const Case cases[] = {
        {"u8", 1, 8, std::string("\x80\xC0\x00\xFF", 4), {0, 16384, -32768, 32512}},
        {"s16", 1, 16, std::string("\x01\x00\xFF\xFF\x00\x80\xFF\x7F", 8), {1, -1, -32768, 32767}},
        {"s24", 1, 24, std::string("\x00\x34\x12\xFF\xFF\xFF\x00\x00\x80\x00\x00\x00", 12), {0x1234, -1, -32768, 0}},
        {"s32", 1, 32, std::string("\x00\x00\x34\x12\x00\x00\x00\x80\x00\x00\xFF\x7F\x00\x00\x00\x00", 16),
         {0x1234, -32768, 32767, 0}},
        {"f32", 3, 32, floats, {16384, -8192, 32767, -32768}},
        {"f64", 3, 64, doubles, {16384, -8192, 0, -32768}},
        {"extensible s16", 0xFFFE, 16, std::string("\x01\x00\xFF\xFF\x00\x80\xFF\x7F", 8), {1, -1, -32768, 32767}},
    };
    for (const Case& c : cases) {
        auto dec = OpenBytes(MakeWav(c.tag, 2, 8000, c.bits, c.samples));
        ASSERT_TRUE(dec) << c.name;
        EXPECT_EQ(dec->Rate(), 8000) << c.name;
        EXPECT_EQ(dec->Channels(), 2) << c.name;
        EXPECT_EQ(ReadAll(*dec), c.expected) << c.name;
        ASSERT_TRUE(dec->Rewind()) << c.name;
        EXPECT_EQ(ReadAll(*dec), c.expected) << c.name << " after rewind";
    }
}

TEST(BassWav, SkipsOtherChunksAndStopsAtShortData) {
    // A padded odd-sized chunk before "data", and a data size larger than the file.
    std::string wav = MakeWav(1, 1, 11025, 16, std::string("\x10\x00\x20\x00\x30\x00", 6));
    size_t data = wav.find("data");
    // RIFF pads a chunk of odd size to an even length, so the decoder has to skip the three
    // declared bytes plus one pad byte to land on "data"; the offset is then moved past the
    // inserted 12 bytes.
    wav.insert(data, std::string("LIST\x03\x00\x00\x00" "abc\x00", 12));
    data += 12;
    wav[data + 4] = '\x40';  // claims 64 bytes, holds 6
    auto dec = OpenBytes(wav);
    ASSERT_TRUE(dec);
    // The decoder has to stop at the end of the file rather than trust the size in the chunk
    // header, so only the three samples actually present come out.
    EXPECT_EQ(ReadAll(*dec), (std::vector<int16_t>{0x10, 0x20, 0x30}));
}

TEST(BassWav, RejectsDamagedOrUnsupportedFiles) {
    // good is a valid one-channel file whose prefixes give the damaged cases: by MakeWav's layout,
    // 12 bytes keep only the RIFF header and "WAVE", and 24 bytes end inside the fmt chunk's body.
    std::string good = MakeWav(1, 1, 8000, 16, std::string(4, '\0'));
    std::string adpcm = MakeWav(2, 1, 8000, 4, std::string(4, '\0'));
    std::string noChannels = MakeWav(1, 0, 8000, 16, std::string(4, '\0'));
    std::string noFormat = good;
    // Renaming the "fmt " tag leaves a data chunk with no format chunk before it.
    noFormat.replace(noFormat.find("fmt "), 4, "junk");
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"text", "just some text, not a sound at all"},
        {"header only", good.substr(0, 12)},
        {"cut in format", good.substr(0, 24)},
        {"adpcm", adpcm},
        {"no channels", noChannels},
        {"no format chunk", noFormat},
        {"ogg signature only", "OggS" + std::string(40, '\0')},
        {"mp3 sync then garbage", std::string("\xFF\xFB", 2) + std::string(3000, 'x')},
    };
    // Each input has to fail to open, including ones that begin with an Ogg or MP3 signature but
    // hold nothing decodable, so a matching signature alone is not enough to succeed.
    for (const auto& b : bad) EXPECT_FALSE(OpenBytes(b.second)) << b.first;
}

// The fixtures hold 0.25 s of a 441 Hz sine at half scale in the left channel
// and silence in the right (made with sox and lame).
TEST(BassCompressed, DecodesToneFixtures) {
    struct Case {
        const char* file;
        int rate, channels;
        size_t minFrames, maxFrames;
    };
    // The Ogg fixture has to give exactly 11025 frames (0.25 s at 44100 Hz); the MP3 bounds allow
    // 1152 frames fewer and 2 × 1152 more. At 22050 Hz, 0.25 s is 5512.5 frames, so both 5512 and
    // 5513 are admitted.
    const Case cases[] = {
        {"tone441_left.ogg", 44100, 2, 11025, 11025},
        {"tone441_left.mp3", 44100, 2, 11025 - 1152, 11025 + 2 * 1152},
        {"tone441_mono22k.mp3", 22050, 1, 5512 - 1152, 5513 + 2 * 1152},
    };
    for (const Case& c : cases) {
        std::string bytes = Fixture(c.file);
        auto dec = OpenBytes(bytes);
        ASSERT_TRUE(dec) << c.file;
        EXPECT_EQ(dec->Rate(), c.rate) << c.file;
        ASSERT_EQ(dec->Channels(), c.channels) << c.file;
        std::vector<int16_t> pcm = ReadAll(*dec);
        size_t frames = pcm.size() / c.channels;
        EXPECT_GE(frames, c.minFrames) << c.file;
        EXPECT_LE(frames, c.maxFrames) << c.file;
        // Makes sure the window from frames/4 to 3*frames/4 below is long enough to measure.
        ASSERT_GT(frames, 4000u) << c.file;
        std::vector<double> left = Channel(pcm, c.channels, 0);
        // Look at the middle to stay clear of encoder ramps.
        size_t from = frames / 4, to = frames * 3 / 4;
        // A sine at half scale has an RMS of 0.5/√2 ≈ 0.354; the 0.03 tolerance leaves room for
        // lossy coding.
        EXPECT_NEAR(Rms(left, from, to), 0.5 / std::sqrt(2.0), 0.03) << c.file;
        double seconds = static_cast<double>(to - from) / c.rate;
        // For 11025 frames the window runs from 2756 to 8268, 5512 frames or about 0.125 s, so a
        // 441 Hz tone gives about 110 sign changes, about 882 per second, within 3%.
        EXPECT_NEAR(Crossings(left, from, to) / seconds, 2 * 441.0, 2 * 441.0 * 0.03) << c.file;
        if (c.channels == 2) {
            // The silent right channel has to stay below an RMS of 0.01.
            EXPECT_LT(Rms(Channel(pcm, 2, 1), from, to), 0.01) << c.file;
        }

        ASSERT_TRUE(dec->Rewind()) << c.file;
        std::vector<int16_t> again = ReadAll(*dec);
        // Rewind has to reproduce the first pass sample for sample, not just roughly.
        EXPECT_EQ(again, pcm) << c.file << " after rewind";
    }
}

TEST(BassCompressed, TruncatedFilesDecodeWhatTheyHold) {
    std::string mp3 = Fixture("tone441_left.mp3");
    // Half of the MP3's bytes still have to open and give between 2000 and 11025 frames: decoding
    // stops quietly at the cut instead of failing.
    auto dec = OpenBytes(mp3.substr(0, mp3.size() / 2));
    ASSERT_TRUE(dec);
    size_t frames = ReadAll(*dec).size() / 2;
    EXPECT_GT(frames, 2000u);
    EXPECT_LT(frames, 11025u);
    // The Ogg fixture keeps its sound in one page after 4 KB of headers: cut in
    // that page it may open but gives less than all; cut in the headers it is no sound.
    std::string ogg = Fixture("tone441_left.ogg");
    auto cut = OpenBytes(ogg.substr(0, 4400));
    // At 4400 bytes either outcome is allowed; only if it opens must it give fewer than all 11025
    // frames.
    if (cut) {
        EXPECT_LT(ReadAll(*cut).size() / 2, 11025u);
    }
    // 2000 bytes lie within the Ogg headers, so opening has to fail.
    EXPECT_FALSE(OpenBytes(ogg.substr(0, 2000)));
}

TEST(BassSource, FileWindowAndMissingFile) {
    testsupport::TempDir dir;
    std::string wav = MakeWav(1, 1, 8000, 16, std::string("\x01\x00\x02\x00", 4));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"a.wav"), "junk" + wav + "tail"));
    // The window starts at offset 4 and spans exactly wav.size() bytes, so the "junk" before and
    // "tail" after lie outside it and the decoder sees only the embedded WAV.
    auto dec = CDecoder::Open(CSource::FromFile(dir.File(L"a.wav"), 4, static_cast<uint32_t>(wav.size())));
    ASSERT_TRUE(dec);
    EXPECT_EQ(ReadAll(*dec), (std::vector<int16_t>{1, 2}));
    EXPECT_FALSE(CSource::FromFile(dir.File(L"missing.wav"), 0, 0));
    // A missing file and an offset past the file's end both give no source.
    EXPECT_FALSE(CSource::FromFile(dir.File(L"a.wav"), 100000, 0));
}

namespace {

// A mono channel holding a constant level, for checking gains and timing.
std::unique_ptr<CChannel> ConstantChannel(int16_t level, size_t frames, int rate) {
    std::string samples;
    // Appends the two raw bytes of level for each frame, in host byte order.
    for (size_t i = 0; i < frames; ++i) samples.append(reinterpret_cast<const char*>(&level), 2);
    // The 0 flags make a playable channel, unlike the FlagDecode channel further down, which
    // refuses Play.
    return std::unique_ptr<CChannel>(new CChannel(OpenBytes(MakeWav(1, 1, rate, 16, samples)), 0));
}

// Frames mixed until the channel stops, and the first output frame.
size_t MixToEnd(CChannel& c, int outRate, float* first) {
    // The buffer holds 256 stereo float frames and is cleared before every MixInto call, so each
    // block shows only this channel's contribution.
    std::vector<float> mix(2 * 256);
    size_t total = 0;
    bool firstSeen = false;
    // Runs until the channel leaves the playing state, with a cap of 1,000,000 frames so a channel
    // that never stops still ends the test.
    while (c.State() == StatePlaying && total < 1000000) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        c.MixInto(mix.data(), 256, outRate);
        if (!firstSeen) {
            first[0] = mix[0];
            first[1] = mix[1];
            firstSeen = true;
        }
        size_t played = 256;
        // A full block counts as 256 frames; only the block in which the channel stopped is
        // scanned, up to its first fully silent frame. This works because the source is a nonzero
        // constant, and at volume 0 it gives a total of 0.
        if (c.State() != StatePlaying) {
            // Count the frames that got sound in the last block.
            played = 0;
            while (played < 256 && (mix[2 * played] != 0 || mix[2 * played + 1] != 0)) ++played;
        }
        total += played;
    }
    return total;
}

} // namespace

TEST(BassChannel, VolumePanAndSpeed) {
    struct Case {
        int freq, volume, pan;
        float left, right;
        size_t frames;  // output frames at 8000 Hz for 800 source frames at 8000 Hz
    };
    // Traces: 16384 reads as 0.5, volume 50 halves it to 0.25, pan -50 keeps the left at 0.5 and
    // halves the right to 0.25. At 16000 Hz each output frame at 8000 Hz consumes two source
    // frames, so 800 frames last 400; at 4000 Hz they last 1600.
    const Case cases[] = {
        {0, 100, 0, 0.5f, 0.5f, 800},      // native rate, full volume
        {-1, 50, 0, 0.25f, 0.25f, 800},    // keep rate, half volume
        {0, 100, 100, 0.0f, 0.5f, 800},    // hard right
        {0, 100, -50, 0.5f, 0.25f, 800},   // half left
        {16000, 100, 0, 0.5f, 0.5f, 400},  // double speed: half the time
        {4000, 100, 0, 0.5f, 0.5f, 1600},  // half speed
        {0, 0, 0, 0.0f, 0.0f, 0},          // silent (ends unheard)
    };
    for (const Case& c : cases) {
        auto ch = ConstantChannel(16384, 800, 8000);
        ch->SetAttributes(c.freq, c.volume, c.pan);
        ASSERT_TRUE(ch->Play(true));
        float first[2];
        size_t frames = MixToEnd(*ch, 8000, first);
        EXPECT_NEAR(first[0], c.left, 1e-4) << c.freq << "/" << c.volume << "/" << c.pan;
        EXPECT_NEAR(first[1], c.right, 1e-4) << c.freq << "/" << c.volume << "/" << c.pan;
        // Length is not checked at volume 0, because MixToEnd counts frames by their sound and
        // silent output has none.
        if (c.volume) {
            EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(c.frames), 2.0) << c.freq;
        }
        EXPECT_EQ(ch->State(), StateStopped);
    }
}

TEST(BassChannel, AttributesClampAndKeep) {
    auto ch = ConstantChannel(100, 10, 22050);
    EXPECT_EQ(ch->Frequency(), 22050);
    // Volume 150 is held to 100 and pan -300 to -100, while a frequency of 30000 is taken as
    // given.
    ch->SetAttributes(30000, 150, -300);
    EXPECT_EQ(ch->Frequency(), 30000);
    EXPECT_EQ(ch->Volume(), 100);
    EXPECT_EQ(ch->Pan(), -100);
    // The Keep sentinels leave each attribute as it was.
    ch->SetAttributes(KeepFrequency, KeepVolume, KeepPan);
    EXPECT_EQ(ch->Frequency(), 30000);
    EXPECT_EQ(ch->Volume(), 100);
    EXPECT_EQ(ch->Pan(), -100);
    // Frequency 0 goes back to the source's 22050 Hz, and pan 200 is held to 100.
    ch->SetAttributes(0, 0, 200);
    EXPECT_EQ(ch->Frequency(), 22050);  // 0 = native
    EXPECT_EQ(ch->Volume(), 0);
    EXPECT_EQ(ch->Pan(), 100);
    ch->SetAttributes(5, 50, 0);
    EXPECT_EQ(ch->Frequency(), 100);  // lowest rate
}

TEST(BassChannel, PauseHoldsPositionAndRestartRewinds) {
    auto ch = ConstantChannel(8192, 1000, 8000);
    std::vector<float> mix(2 * 600, 0.0f);
    ASSERT_TRUE(ch->Play(true));
    // Mixes 600 of the 1000 frames before pausing.
    ch->MixInto(mix.data(), 600, 8000);
    EXPECT_TRUE(ch->Pause());
    EXPECT_EQ(ch->State(), StatePaused);
    // Pausing a channel that is already paused reports false.
    EXPECT_FALSE(ch->Pause());
    std::fill(mix.begin(), mix.end(), 0.0f);
    ch->MixInto(mix.data(), 600, 8000);
    EXPECT_EQ(mix[0], 0.0f);  // paused: silent
    ASSERT_TRUE(ch->Play(false));
    float first[2];
    EXPECT_NEAR(static_cast<double>(MixToEnd(*ch, 8000, first)), 400.0, 2.0);  // resumed where it was
    ASSERT_TRUE(ch->Play(false));  // an ended channel plays from the start
    EXPECT_NEAR(static_cast<double>(MixToEnd(*ch, 8000, first)), 1000.0, 2.0);
    // Restarting mid-sound, after 600 frames, goes back to frame 0, so all 1000 frames play again.
    ASSERT_TRUE(ch->Play(true));
    std::fill(mix.begin(), mix.end(), 0.0f);
    ch->MixInto(mix.data(), 600, 8000);
    ASSERT_TRUE(ch->Play(true));
    EXPECT_NEAR(static_cast<double>(MixToEnd(*ch, 8000, first)), 1000.0, 2.0);
}

TEST(BassChannel, DecodeOnlyStreamsDoNotPlay) {
    std::string wav = MakeWav(1, 1, 8000, 16, std::string(4, '\0'));
    // A channel made with FlagDecode refuses Play and stays stopped.
    CChannel ch(OpenBytes(wav), FlagDecode);
    EXPECT_FALSE(ch.Play(true));
    EXPECT_EQ(ch.State(), StateStopped);
}

TEST(BassMixer, RenderSumsChannelsAndClips) {
    CMixer mixer;  // not initialised: renders on demand only
    // Add takes the channel and gives a nonzero handle, a different one for each channel.
    DWORD a = mixer.Add(ConstantChannel(16384, 100, 44100));
    DWORD b = mixer.Add(ConstantChannel(8192, 100, 44100));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    int16_t out[2 * 4];
    {
        // Find and Play run while holding the mixer's own lock.
        std::lock_guard<std::mutex> hold(mixer.Lock());
        mixer.Find(a)->Play(true);
        mixer.Find(b)->Play(true);
    }
    mixer.Render(out, 4);
    // Render adds the channels into 16 bits: 16384 + 8192 = 24576, the same on both sides for mono
    // channels at pan 0.
    EXPECT_EQ(out[0], 16384 + 8192);
    EXPECT_EQ(out[1], 16384 + 8192);
    DWORD c = mixer.Add(ConstantChannel(32767, 100, 44100));
    {
        std::lock_guard<std::mutex> hold(mixer.Lock());
        mixer.Find(c)->Play(true);
    }
    // With 32767 added the sum is 57343, above the int16 maximum, so it has to clip to 32767 and
    // not wrap to a negative value.
    mixer.Render(out, 4);
    EXPECT_EQ(out[0], 32767);  // clipped, not wrapped
    EXPECT_TRUE(mixer.Remove(c));
    // A second Remove of the same handle fails because the channel is already gone.
    EXPECT_FALSE(mixer.Remove(c));
    mixer.StopAll();
    // After StopAll the channels left give no sound, so the render is all zeros.
    mixer.Render(out, 4);
    EXPECT_EQ(out[0], 0);
}
