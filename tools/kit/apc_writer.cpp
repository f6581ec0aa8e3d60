// The kit's APC encoder, written from the format: each sample's difference
// from the channel's prediction is quantised to a code against the step;
// a code whose reconstruction would leave the 16-bit range is backed off
// through the format's two tables until it fits.
#include "tools/kit/apc_writer.h"

#include "media/adpcm_tables.h"
#include "tools/kit/byte_writer.h"

#include <algorithm>

namespace kit {

namespace {

// Per-channel ADPCM state: the sample the decoder will have reconstructed so far and the step
// index into kAdpcmSteps. Each call to Code advances both, so codes must be produced in sample
// order for the channel.
struct Channel {
    int32_t predicted;
    int index = 0;

    // Rebuilds the difference a 4-bit code stands for. Bit 3 is the sign, bits 2, 1 and 0 add s,
    // s/2 and s/4, and s/8 is always added. For example, with s = 16, code 5 gives 2 + 16 + 4 =
    // 22.
    int32_t Delta(unsigned code) const {
        int32_t s = kAdpcmSteps[index];
        int32_t magnitude = (s >> 3) + ((code & 4) ? s : 0) + ((code & 2) ? s >> 1 : 0) + ((code & 1) ? s >> 2 : 0);
        return (code & 8) ? -magnitude : magnitude;
    }

    // The greedy loop tests s, then s/2, then s/4. For example, with predicted 0, sample 30 and s
    // 16: 30 sets bit 4 (rest 14), 14 sets bit 2 (rest 6), 6 sets bit 1, so code 7 rebuilds 2 + 16
    // + 8 + 4 = 30.
    unsigned Code(int16_t sample) {
        int32_t want = std::clamp<int32_t>(int32_t(sample) - predicted, -32768, 32767);
        unsigned code = want < 0 ? 8u : 0u;
        int32_t rest = want < 0 ? -want : want;
        int32_t s = kAdpcmSteps[index];
        for (unsigned bit = 4; bit; bit >>= 1, s >>= 1) {
            if (rest >= s) {
                code |= bit;
                rest -= s;
            }
        }
        int32_t next = predicted + Delta(code);
        // The back-off repeats until the reconstruction fits, so predicted always stays within the
        // 16-bit range that the decoder keeps.
        while (next > 32767 || next < -32768) {
            code = next > 32767 ? kApcBackOffOverflow[code] : kApcBackOffUnderflow[code];
            next = predicted + Delta(code);
        }
        predicted = next;
        // Only the magnitude bits move the index, and the clamp keeps it within 0..88.
        index = std::clamp(index + kAdpcmIndexMoves[code & 7], 0, 88);
        return code;
    }
};

}  // namespace

// ApcCodes and ApcHeaderFor treat the first 32 bytes of the result as this header, with the
// per-channel count at bytes 12 to 15, right after the 12 text characters.
std::vector<uint8_t> EncodeApc(const std::vector<int16_t>& pcm, int32_t frequency, bool stereo) {
    size_t channels = stereo ? 2 : 1;
    size_t perChannel = pcm.size() / channels;
    // Both channels start predicting their own first sample, so the first code's wanted difference
    // is zero. An empty input starts both at 0.
    Channel left{perChannel ? pcm[0] : int16_t(0)};
    Channel right{stereo && perChannel ? pcm[1] : int16_t(0)};
    ByteWriter w;
    for (char c : std::string("VORN_APC1.20")) w.U8(uint8_t(c));
    w.I32(int32_t(perChannel));
    w.I32(frequency);
    w.I32(left.predicted);
    w.I32(right.predicted);
    w.I32(stereo ? 1 : 0);
    if (stereo) {
        for (size_t i = 0; i < perChannel; ++i) {
            unsigned l = left.Code(pcm[2 * i]);
            unsigned r = right.Code(pcm[2 * i + 1]);
            w.U8(uint8_t(l << 4 | r));
        }
    } else {
        // Mono packs two codes a byte, the earlier one in the high nibble. An odd last sample gets
        // a zero low nibble without advancing the channel.
        for (size_t i = 0; i < perChannel; i += 2) {
            unsigned high = left.Code(pcm[i]);
            unsigned low = i + 1 < perChannel ? left.Code(pcm[i + 1]) : 0;
            w.U8(uint8_t(high << 4 | low));
        }
    }
    return w.Take();
}

// Returns the code bytes after the 32-byte header. An image of 32 bytes or fewer gives none.
std::vector<uint8_t> ApcCodes(const std::vector<uint8_t>& image) {
    if (image.size() <= 32) return {};
    return std::vector<uint8_t>(image.begin() + 32, image.end());
}

// A short image is zero-padded to 32 bytes. The count is then written little-endian at 12 to 15,
// so 1000 gives E8 03 00 00.
std::vector<uint8_t> ApcHeaderFor(const std::vector<uint8_t>& image, int32_t samplesPerChannel) {
    std::vector<uint8_t> header(image.begin(), image.begin() + std::min<size_t>(32, image.size()));
    header.resize(32);
    for (int i = 0; i < 4; ++i) header[12 + i] = uint8_t(uint32_t(samplesPerChannel) >> (8 * i));
    return header;
}

}  // namespace kit
