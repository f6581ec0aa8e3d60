// The APC codec: split decodes equal one-shot decodes, the 16-bit wrap, the
// error codes, and the kit's encoder against the library's.
#include "media/adpcm_tables.h"
#include "media/apc.h"
#include "test_support.h"
#include "tools/kit/apc_writer.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Fixture for the codec tests. The base fixture's SetUp runs first, and then the library is
// initialised with kAdpcmLibraryVersion. ASSERT_EQ aborts SetUp, so a failed init stops the test
// before any codec call.
class ApcTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_EQ(Adpcm_Init(kAdpcmLibraryVersion), kAdpcmOk);
    }
};

// Builds interleaved PCM one frame at a time, with one sample per channel. Channel c plays
// hz*(c+1), so a stereo right channel runs at twice the left's frequency. The timebase is always
// 22050, whatever rate the image is later given. The mt19937 noise of ±300 depends only on the
// seed, so a seed always yields the same buffer.
std::vector<int16_t> Tone(size_t frames, int channels, double hz, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-300, 300);
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = amplitude * std::sin(2 * M_PI * hz * (c + 1) * double(i) / 22050.0) + noise(rng);
            // Clamps before rounding, because tone plus noise can pass the int16 range. With
            // amplitude 32767, a peak plus 300 of noise becomes 32767; this clipping gives the
            // full-scale case its name in the encoder test.
            pcm.push_back(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
        }
    return pcm;
}

// Decodes a whole image in one call, sized from the header. EXPECT_EQ only records a bad status,
// so the vector is returned even then.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& image) {
    int32_t size = 0, rate = 0, stereo = 0;
    EXPECT_EQ(Adpcm_GetInfo(image.data(), &size, &rate, &stereo), kAdpcmOk);
    // The header reports PCM size in bytes, at two per sample. For example, 100 mono samples
    // report 200, as ErrorCodesAndTexts checks, and give 100 samples here.
    std::vector<int16_t> out(size_t(size) / 2);
    EXPECT_EQ(Adpcm_DecodeBuffer(image.data(), out.data()), kAdpcmOk);
    return out;
}

// The decoder's rule written out once more with 64-bit sums: the sample is
// the low 16 bits of the running total.
std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& image, bool stereo, size_t perChannel) {
    // 64-bit totals keep the true sum even past the int32 range, for example from predictor
    // 0x7FFFFFF0 plus positive deltas. This leaves the final mask as the only place where wrapping
    // happens.
    int64_t total[2];
    int32_t first[2];
    // The left and right predictors are bytes 20..23 and 24..27, copied in host byte order. The
    // wrap test writes 0x7FFFFFF0 low byte first, so it relies on a little-endian host.
    std::memcpy(&first[0], &image[20], 4);
    std::memcpy(&first[1], &image[24], 4);
    total[0] = first[0];
    total[1] = first[1];
    int index[2] = {0, 0};
    std::vector<int16_t> out;
    // Rebuilds one sample from a 4-bit code. The delta is step/8, plus step for bit 2, step/2 for
    // bit 1 and step/4 for bit 0; bit 3 negates it. With step 16: code 7 gives 2+16+8+4 = 30, and
    // code 15 gives −30.
    auto one = [&](int ch, int code) {
        int s = kAdpcmSteps[index[ch]];
        int d = s / 8 + ((code & 4) ? s : 0) + ((code & 2) ? s / 2 : 0) + ((code & 1) ? s / 4 : 0);
        total[ch] += (code & 8) ? -d : d;
        // The index moves by the table entry for the low three bits. It is clamped to 0..88, so
        // kAdpcmSteps is never read outside those indices.
        index[ch] = std::clamp(index[ch] + kAdpcmIndexMoves[code & 7], 0, 88);
        // Going through uint64 keeps negative totals well defined. A total of −1 becomes 0xFFFF,
        // which is −1. A total of 32768 becomes 0x8000, which is −32768.
        out.push_back(int16_t(uint16_t(uint64_t(total[ch]) & 0xFFFF)));
    };
    // Codes start at byte 32, after the header. Stereo uses one byte per frame, with the high
    // nibble for left and the low nibble for right. Mono packs two samples per byte, high nibble
    // first; for example, i=5 reads byte 34's low nibble.
    for (size_t i = 0; i < perChannel; ++i) {
        if (stereo) {
            uint8_t b = image[32 + i];
            one(0, b >> 4);
            one(1, b & 15);
        } else {
            uint8_t b = image[32 + i / 2];
            one(0, (i % 2) ? (b & 15) : (b >> 4));
        }
    }
    return out;
}

// For several lengths, each split point k from 0 to frames must give the same output as one call.
// The one-shot output must also equal the 64-bit model.
TEST_F(ApcTest, EverySplitPointDecodesAsOneShot) {
    for (int channels : {1, 2}) {
        for (size_t frames : {size_t(1), size_t(2), size_t(37), size_t(64)}) {
            std::vector<int16_t> pcm = Tone(frames, channels, 440, 12000, 7);
            std::vector<uint8_t> image = kit::EncodeApc(pcm, 22050, channels == 2);
            std::vector<int16_t> whole = DecodeAll(image);
            ASSERT_EQ(whole.size(), pcm.size());
            EXPECT_EQ(whole, ReferenceDecode(image, channels == 2, frames));
            for (size_t k = 0; k <= frames; ++k) {
                AdpcmDecodeState s;
                ASSERT_EQ(Adpcm_DecodeStart(image.data(), &s), kAdpcmOk);
                // The 8 extra samples keep any write past the last frame inside the vector. The
                // resize drops them before the comparison.
                std::vector<int16_t> out(pcm.size() + 8, 0x5555);
                int16_t* o = out.data();
                int32_t missing = -1;
                // Counts are in frames. Asking for k frames moves o by k*channels samples, and
                // missing stays 0 when every frame asked for was there.
                ASSERT_EQ(Adpcm_Decode(&o, &s, int32_t(k), &missing), kAdpcmOk);
                EXPECT_EQ(missing, 0);
                EXPECT_EQ(o, out.data() + k * channels);
                // This asks for frames+3 with frames−k left, so the shortfall is k+3. For example,
                // with frames=37 and k=10, 40 are asked, 27 remain and 13 are missing.
                ASSERT_EQ(Adpcm_Decode(&o, &s, int32_t(frames + 3), &missing), kAdpcmOk);
                EXPECT_EQ(missing, int32_t(k + 3));  // asked beyond the end: the shortfall
                out.resize(pcm.size());
                EXPECT_EQ(out, whole) << channels << " channels, split after " << k;
            }
        }
    }
    // Many small pieces, uneven, continue across pending bytes.
    std::vector<int16_t> pcm = Tone(1001, 1, 97, 20000, 3);
    std::vector<uint8_t> image = kit::EncodeApc(pcm, 22050, false);
    AdpcmDecodeState s;
    ASSERT_EQ(Adpcm_DecodeStart(image.data(), &s), kAdpcmOk);
    std::vector<int16_t> out(pcm.size());
    int16_t* o = out.data();
    std::mt19937 rng(11);
    // Random pieces of 0..8 frames, capped to what is left, often end between the two nibbles of a
    // mono byte. The decoder must carry the unused nibble into the next call. The loop only ends
    // if each call moves o by exactly want.
    while (o < out.data() + out.size()) {
        // rng()%9 spans 0..8, so requests for zero frames are part of the mix.
        int32_t want = std::min<int32_t>(int32_t(rng() % 9), int32_t(out.data() + out.size() - o));
        int32_t missing;
        ASSERT_EQ(Adpcm_Decode(&o, &s, want, &missing), kAdpcmOk);
    }
    EXPECT_EQ(out, DecodeAll(image));
}

TEST_F(ApcTest, TheDecoderWrapsPastTheSixteenBitRange) {
    // Predictor 32000 and the largest positive code over and over: the
    // running total passes 32767 and the samples wrap to negative values.
    std::vector<uint8_t> image = kit::EncodeApc({32000, 32000, 32000, 32000}, 22050, false);
    // Keeps the encoder's 32-byte header, which carries predictor 32000, and appends 40 bytes of
    // 0x77. Each nibble is 7: bit 3 is clear and bits 0..2 are set, which is the largest positive
    // code. That gives 80 samples.
    image.resize(32);
    for (int i = 0; i < 40; ++i) image.push_back(0x77);
    image[12] = 80;  // samples
    std::vector<int16_t> out = DecodeAll(image);
    std::vector<int16_t> model = ReferenceDecode(image, false, 80);
    EXPECT_EQ(out, model);
    bool wrapped = false;
    // Every code is positive, so the total only grows. A sample above 30000 followed by a negative
    // one can therefore only come from the 16-bit wrap.
    for (size_t i = 1; i < out.size(); ++i) wrapped |= out[i - 1] > 30000 && out[i] < 0;
    EXPECT_TRUE(wrapped);
    // Far past 2^31 the total still wraps by the same bits.
    std::vector<uint8_t> big = kit::EncodeApc({0, 0}, 22050, false);
    big.resize(32);
    // Predictor bytes are stored low first, giving 0x7FFFFFF0, 16 below 2^31. The positive codes
    // carry the total past 2^31, and the decoded samples must still equal the model's low 16 bits.
    big[20] = 0xF0;
    big[21] = 0xFF;
    big[22] = 0xFF;
    big[23] = 0x7F;  // predictor 0x7FFFFFF0
    for (int i = 0; i < 200; ++i) big.push_back(0x77);
    // Header bytes 12..13 hold 144 + 1*256 = 400, matching 200 appended bytes of two codes each.
    big[12] = 144;
    big[13] = 1;  // 400 samples
    EXPECT_EQ(DecodeAll(big), ReferenceDecode(big, false, 400));
}

TEST_F(ApcTest, TheKitEncoderMatchesTheLibraryAndRoundTripsWithinBounds) {
    struct Case {
        int channels;
        size_t frames;
        double hz, amplitude;
    } cases[] = {{1, 22050, 440, 12000}, {2, 11025, 300, 9000}, {1, 4001, 1200, 32767}, {2, 3, 50, 100}};
    for (const Case& c : cases) {
        std::vector<int16_t> pcm = Tone(c.frames, c.channels, c.hz, c.amplitude, 5);
        std::vector<uint8_t> kitImage = kit::EncodeApc(pcm, 22050, c.channels == 2);
        int32_t pcmSize = int32_t(pcm.size() * 2), imageSize = 0;
        ASSERT_EQ(Adpcm_GetEncodedSize(pcmSize, &imageSize, c.channels == 2), kAdpcmOk);
        // Four bits per 16-bit sample, plus 33 bytes, for mono and stereo alike. For example,
        // 22050 mono frames are 44100 bytes, giving 11025+33 = 11058.
        EXPECT_EQ(imageSize, pcmSize / 4 + 33);
        // Filled with 0xEE so any byte the library leaves unwritten still compares equal. The kit
        // image may be shorter and is compared only over its own length.
        std::vector<uint8_t> image(size_t(imageSize), 0xEE);
        ASSERT_EQ(Adpcm_EncodeBuffer(pcm.data(), pcmSize, image.data(), imageSize, 22050, c.channels == 2),
                  kAdpcmOk);
        ASSERT_LE(kitImage.size(), image.size());
        EXPECT_TRUE(std::equal(kitImage.begin(), kitImage.end(), image.begin()));
        // The split encoder gives the same image.
        std::vector<uint8_t> split(size_t(imageSize), 0xEE);
        AdpcmEncodeState es;
        // The split encoder is given the same source, both at start and at Encode. Its whole
        // buffer, including untouched 0xEE bytes, must match the one-shot image.
        ASSERT_EQ(Adpcm_EncodeStart(&es, pcm.data(), pcmSize, split.data(), 22050, c.channels == 2), kAdpcmOk);
        ASSERT_EQ(Adpcm_Encode(&es, pcm.data()), kAdpcmOk);
        EXPECT_EQ(split, image);

        // Stated bound: once the step has adapted (after the first 64
        // frames) the RMS error stays under 1% of full scale for tones below
        // half scale, and under 5% for a clipped full-scale tone; the
        // encoder's back-off keeps every decoded sample from wrapping.
        std::vector<int16_t> back = DecodeAll(kitImage);
        ASSERT_EQ(back.size(), pcm.size());
        // Skips the first 64 frames (64*channels samples). It is capped at size−1, so the 6-sample
        // stereo case starts at 5 and the RMS divides by 1, not 0.
        size_t from = std::min<size_t>(64 * c.channels, pcm.size() - 1);
        double sum = 0;
        for (size_t i = from; i < pcm.size(); ++i) {
            double e = double(back[i]) - double(pcm[i]);
            sum += e * e;
        }
        double rms = std::sqrt(sum / double(pcm.size() - from));
        // The bound is 1% of 32768 (327.68) below half scale, and 5% (1638.4) otherwise.
        double bound = (c.amplitude < 16384 ? 0.01 : 0.05) * 32768;
        if (c.frames > 64) {
            EXPECT_LT(rms, bound) << c.channels << "ch " << c.hz << " Hz: rms " << rms;
        }
        // A wrapped sample would sit tens of thousands away from its source, for example 32000
        // decoded as −32000. The limit of 32768 catches that in every case, even those skipped by
        // the RMS check.
        for (size_t i = 0; i < pcm.size(); ++i) ASSERT_LT(std::abs(int(back[i]) - int(pcm[i])), 32768) << i;
    }
}

TEST_F(ApcTest, ErrorCodesAndTexts) {
    std::vector<int16_t> pcm = Tone(100, 1, 440, 5000, 1);
    std::vector<uint8_t> image = kit::EncodeApc(pcm, 44100, false);
    int32_t size, rate, stereo;
    // SetUp already initialised the library; any other version number is refused.
    EXPECT_EQ(Adpcm_Init(1), kAdpcmWrongVersion);
    // The codes are 10 for a null image, 5, 7 and 11 for a null size, rate or stereo pointer, and
    // 0 for success.
    EXPECT_EQ(Adpcm_GetInfo(nullptr, &size, &rate, &stereo), 10);
    EXPECT_EQ(Adpcm_GetInfo(image.data(), nullptr, &rate, &stereo), 5);
    EXPECT_EQ(Adpcm_GetInfo(image.data(), &size, nullptr, &stereo), 7);
    EXPECT_EQ(Adpcm_GetInfo(image.data(), &size, &rate, nullptr), 11);
    ASSERT_EQ(Adpcm_GetInfo(image.data(), &size, &rate, &stereo), 0);
    EXPECT_EQ(size, 200);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(stereo, 0);
    std::vector<uint8_t> bad = image;
    // Bytes 8..11 hold four characters of version text; "1.50" there yields 14 from both GetInfo
    // and DecodeStart.
    std::memcpy(&bad[8], "1.50", 4);
    EXPECT_EQ(Adpcm_GetInfo(bad.data(), &size, &rate, &stereo), 14);
    AdpcmDecodeState s;
    EXPECT_EQ(Adpcm_DecodeStart(bad.data(), &s), 14);
    bad[0] = 'W';
    // This image carries both a wrong first byte and the wrong version, and gets 13. So the first
    // byte is checked before the version.
    EXPECT_EQ(Adpcm_DecodeStart(bad.data(), &s), 13);
    EXPECT_EQ(Adpcm_DecodeStart(image.data(), nullptr), 12);
    EXPECT_EQ(Adpcm_DecodeStart(nullptr, &s), 10);

    // 1000 asked with 300 left: 300 decoded, 700 missing.
    std::vector<uint8_t> image300 = kit::EncodeApc(Tone(300, 1, 440, 5000, 2), 22050, false);
    ASSERT_EQ(Adpcm_DecodeStart(image300.data(), &s), 0);
    std::vector<int16_t> out(1000);
    int16_t* o = out.data();
    int32_t missing;
    ASSERT_EQ(Adpcm_Decode(&o, &s, 1000, &missing), 0);
    EXPECT_EQ(missing, 700);
    EXPECT_EQ(o - out.data(), 300);
    int16_t* none = nullptr;
    // A pointer to a null output pointer gives 4, and a null state gives 10.
    EXPECT_EQ(Adpcm_Decode(&none, &s, 1, &missing), 4);
    EXPECT_EQ(Adpcm_Decode(&o, nullptr, 1, &missing), 10);

    int32_t encoded = 0;
    // The cases are 6 bytes stereo giving 3, zero bytes giving 4, and a null result pointer giving
    // 9. Ten mono bytes give 10/4+33 = 35, with integer division.
    EXPECT_EQ(Adpcm_GetEncodedSize(6, &encoded, 1), 3);
    EXPECT_EQ(Adpcm_GetEncodedSize(0, &encoded, 0), 4);
    EXPECT_EQ(Adpcm_GetEncodedSize(8, nullptr, 0), 9);
    ASSERT_EQ(Adpcm_GetEncodedSize(10, &encoded, 0), 0);
    EXPECT_EQ(encoded, 10 / 4 + 33);
    std::vector<uint8_t> img(100);
    EXPECT_EQ(Adpcm_EncodeBuffer(nullptr, 8, img.data(), 35, 22050, 0), 6);
    EXPECT_EQ(Adpcm_EncodeBuffer(pcm.data(), 0, img.data(), 33, 22050, 0), 4);
    EXPECT_EQ(Adpcm_EncodeBuffer(pcm.data(), 8, nullptr, 35, 22050, 0), 10);
    // For 8 PCM bytes the size is 8/4+33 = 35; the calls above pass 35, and 36 here is refused
    // with 8.
    EXPECT_EQ(Adpcm_EncodeBuffer(pcm.data(), 8, img.data(), 36, 22050, 0), 8);
    EXPECT_EQ(Adpcm_EncodeBuffer(pcm.data(), 6, img.data(), 34, 22050, 1), 3);
    AdpcmEncodeState es;
    EXPECT_EQ(Adpcm_EncodeStart(nullptr, pcm.data(), 8, img.data(), 22050, 0), 12);
    EXPECT_EQ(Adpcm_EncodeStart(&es, pcm.data(), 8, nullptr, 22050, 0), 10);

    char text[kAdpcmErrorTextSize];
    // Codes outside the table, 17 and −1, give 15, and a null buffer gives 16.
    EXPECT_EQ(Adpcm_GetErrorText(17, text), 15);
    EXPECT_EQ(Adpcm_GetErrorText(-1, text), 15);
    EXPECT_EQ(Adpcm_GetErrorText(3, nullptr), 16);
    ASSERT_EQ(Adpcm_GetErrorText(14, text), 0);
    EXPECT_STREQ(text, "Adpcm Error : Invalid APC file version.");
    ASSERT_EQ(Adpcm_GetErrorText(3, text), 0);
    EXPECT_STREQ(text, "Adpcm Error : PcmSize parameter must be even (Pcm samples are 16 bits).");
}

TEST_F(ApcTest, TheTraceGoesToTheLogAndTheDebuggerWhileALogIsOpen) {
    // Before LogOpen, and again after LogClose, a trace goes neither to the log nor to the
    // debugger, leaving exactly the two lines in between. TraceLine adds the newline, while Trace
    // writes its text as is.
    Adpcm_TraceLine("before %d", 1);
    ASSERT_EQ(Adpcm_LogOpen("apc.log"), 0);
    Adpcm_TraceLine("decoded %d samples", 300);
    Adpcm_Trace("no line end");
    ASSERT_EQ(Adpcm_LogClose(), 0);
    Adpcm_TraceLine("after");
    EXPECT_EQ(ReadFile("apc.log"), "decoded 300 samples\nno line end");
    const auto& lines = host::headless::DebugOutput();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "decoded 300 samples\n");
}

}  // namespace
