// The APC codec library: header, decoder, encoder, error texts and trace.
#include "media/apc.h"

#include "host/host.h"
#include "media/adpcm_tables.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Indexed by the library's return codes, 0 to 16, in that order; Adpcm_GetErrorText rejects any
// code outside 0..16 before it reads this table, so the table's size and that check must change
// together.
constexpr const char* kErrorTexts[17] = {
    "The request completed successfully.",
    "Wrong Adpcm library version.",
    "You must call Adpcm_Init() first.",
    "PcmSize parameter must be even (Pcm samples are 16 bits).",
    "PcmSize parameter must not be 0.",
    "PcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "Frequency parameter must not be NULL.",
    "AdpcmSize parameter must not be 0.",
    "AdpcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "fStereo parameter must not be NULL.",
    "StreamDatas parameter must not be NULL.",
    "File is not a valid APC file.",
    "Invalid APC file version.",
    "Unknown ErrorCode parameter",
    "szOutStr parameter must not be NULL.",
};

// Every image begins with these 8 bytes: Adpcm_EncodeStart writes them and CheckHeader refuses any
// image without them.
constexpr char kMagic[8] = {'V', 'O', 'R', 'N', '_', 'A', 'P', 'C'};
// Formatted by VersionText as "1.20"; only those 4 characters go into the header at offset 8, with
// no terminator.
constexpr int kVersionMajor = 1, kVersionMinor = 20;

// Set by Adpcm_Init; until then every public call except the two trace calls returns
// kAdpcmNotInitialised.
std::atomic<bool> g_initialised{false};
// Guards g_log, so that opening or closing the log never races a trace that is writing to it.
std::mutex g_traceLock;
host::File* g_log = nullptr;

// Little-endian whatever the host's byte order: the bytes 0x44 0xAC 0x00 0x00 read as 44100.
int32_t LoadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The inverse of LoadI32: lowest byte first.
void StoreI32(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// `out` needs 5 bytes: 4 characters and the terminator. Because snprintf's bound is 5, a longer
// version text would be cut to 4 characters.
void VersionText(char out[5]) {
    std::snprintf(out, 5, "%d.%02d", kVersionMajor, kVersionMinor);
}

// 0 when the image starts with a valid header, else 13 or 14.
uint8_t CheckHeader(const uint8_t* image, ApcHeader* header) {
    // Reads offsets 0 to 31 with no length given, so the caller must supply at least that many
    // bytes.
    if (std::memcmp(image, kMagic, 8) != 0) return kAdpcmNotApc;
    char version[5];
    VersionText(version);
    if (std::memcmp(image + 8, version, 4) != 0) return kAdpcmBadFileVersion;
    std::memcpy(header->magic, image, 8);
    std::memcpy(header->version, image + 8, 4);
    // Each field is a little-endian 32-bit value; bit 0 of the flags marks a stereo image.
    header->samples = LoadI32(image + 12);
    header->frequency = LoadI32(image + 16);
    header->leftPredictor = LoadI32(image + 20);
    header->rightPredictor = LoadI32(image + 24);
    header->flags = LoadI32(image + 28);
    return kAdpcmOk;
}

// Rebuilds the difference from the code: step/8, plus step, step/2 and step/4 for each magnitude
// bit that is set. With step 16 and code 5, d = 2 + 16 + 4 = 22; code 13 gives -22.
int Dequantize(int code, int step) {
    int d = step >> 3;
    if (code & 4) d += step;
    if (code & 2) d += step >> 1;
    if (code & 1) d += step >> 2;
    return (code & 8) ? -d : d;
}

// Successive approximation against step, step/2 and step/4, mirroring Dequantize. Example: x = -22
// with step 16 gives sign 8, then 22 >= 16 sets 4 (6 left), 6 < 8 leaves 2 clear, 6 >= 4 sets 1,
// so code 13.
int Quantize(int x, int step) {
    int code = 0;
    if (x < 0) {
        code = 8;
        x = -x;
    }
    if (x >= step) {
        code |= 4;
        x -= step;
    }
    step >>= 1;
    if (x >= step) {
        code |= 2;
        x -= step;
    }
    step >>= 1;
    if (x >= step) code |= 1;
    return code;
}

// Example: index 0 and code 4 move the index to 2, so the step becomes 9; a code below 4 at index
// 0 stays at 0 because of the clamp.
void NextStep(int code, int* index, int* step) {
    int i = *index + kAdpcmIndexMoves[code & 7];
    *index = i < 0 ? 0 : (i > 88 ? 88 : i);
    *step = kAdpcmSteps[*index];
}

// One sample of one channel: the accumulator wraps in 32 bits and its low
// 16 bits are the sample.
int16_t DecodeNibble(AdpcmDecodeState* s, int channel, int code) {
    // The unsigned accumulator wraps modulo 2^32 on a negative difference rather than overflowing;
    // no clamp is applied here.
    s->predictor[channel] += uint32_t(Dequantize(code, s->step[channel]));
    NextStep(code, &s->index[channel], &s->step[channel]);
    return int16_t(uint16_t(s->predictor[channel] & 0xFFFF));
}

// Tracks the decoder exactly: it clamps the difference to 16 bits, quantizes it, and keeps the
// reconstruction that DecodeNibble would produce. Because that reconstruction is held within 16
// bits, the decoder's wrapping accumulator yields the same sample.
int EncodeSample(AdpcmEncodeState* s, int channel, int16_t sample) {
    int32_t x = int32_t(sample) - s->predictor[channel];
    x = x < -32768 ? -32768 : (x > 32767 ? 32767 : x);
    s->difference = x;
    int code = Quantize(x, s->step[channel]);
    int32_t p;
    // Swaps the code through the back-off tables until the reconstruction lies within
    // -32768..32767.
    for (;;) {
        p = s->predictor[channel] + Dequantize(code, s->step[channel]);
        if (p > 32767) code = kApcBackOffOverflow[code];
        else if (p < -32768) code = kApcBackOffUnderflow[code];
        else break;
    }
    // The next prediction starts from the reconstruction, not the input sample, so rounding errors
    // do not build up between encoder and decoder.
    s->predictor[channel] = p;
    NextStep(code, &s->index[channel], &s->step[channel]);
    s->code = code;
    return code;
}

// Packs mono codes two to a byte, the first in the high nibble: codes 5 then 13 give 0x5D. The
// half byte waits in `pending` until its partner arrives.
void Emit(AdpcmEncodeState* s, int code) {
    if (s->phase == 0) {
        s->pending = uint8_t(code << 4);
        s->phase = 1;
    } else {
        *s->out++ = uint8_t(s->pending | code);
        s->phase = 0;
    }
}

// Passes vsnprintf one byte less than the buffer, so a newline and terminator still fit after the
// longest text. The lock is held through the writes, so lines from different threads do not
// interleave.
void TraceText(const char* format, va_list args, bool line) {
    std::lock_guard<std::mutex> lock(g_traceLock);
    // With no log open nothing is written, not even to the debug output.
    if (!g_log) return;
    char text[4096];
    std::vsnprintf(text, sizeof text - 1, format, args);
    if (line) {
        size_t n = std::strlen(text);
        text[n] = '\n';
        text[n + 1] = 0;
    }
    host::OutputDebugString(text);
    host::FilePuts(text, g_log);
    host::FileFlush(g_log);
}

}  // namespace

// Checks only the version; calling it again is harmless.
uint8_t Adpcm_Init(uint8_t version) {
    if (version != kAdpcmLibraryVersion) return kAdpcmWrongVersion;
    g_initialised = true;
    return kAdpcmOk;
}

// The size is in bytes, 2 per sample per channel: 1000 stereo samples give 4000. The order of the
// checks decides which error is returned when several arguments are bad.
uint8_t Adpcm_GetInfo(const uint8_t* image, int32_t* pcmSize, int32_t* frequency, int32_t* stereo) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!image) return kAdpcmBufferNull;
    if (!pcmSize) return kAdpcmPcmSizeNull;
    if (!frequency) return kAdpcmFrequencyNull;
    if (!stereo) return kAdpcmStereoNull;
    ApcHeader h;
    if (uint8_t e = CheckHeader(image, &h)) return e;
    *stereo = h.flags & 1;
    *pcmSize = int32_t(uint32_t(h.samples) * (*stereo ? 4u : 2u));
    *frequency = h.frequency;
    return kAdpcmOk;
}

// The step index starts at 0 (step 7) on both channels; a negative sample count in the header
// leaves nothing to decode.
uint8_t Adpcm_DecodeStart(const uint8_t* image, AdpcmDecodeState* state) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!image) return kAdpcmBufferNull;
    if (!state) return kAdpcmStateNull;
    ApcHeader h;
    if (uint8_t e = CheckHeader(image, &h)) return e;
    *state = AdpcmDecodeState{};
    state->stereo = (h.flags & 1) != 0;
    state->next = image + kApcHeaderSize;
    state->frequency = h.frequency;
    state->samples = h.samples;
    state->remaining = h.samples > 0 ? h.samples : 0;
    state->predictor[0] = uint32_t(h.leftPredictor);
    state->predictor[1] = uint32_t(h.rightPredictor);
    state->step[0] = state->step[1] = kAdpcmSteps[0];
    return kAdpcmOk;
}

// `samples` counts frames: stereo writes two values per count. Asking for 16 when 10 remain
// decodes 10, reports 6 as the shortfall and advances *out past what was written. A mono half byte
// carries over between calls through `phase`.
uint8_t Adpcm_Decode(int16_t** out, AdpcmDecodeState* state, int32_t samples, int32_t* shortfall) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!out || !*out) return kAdpcmPcmSizeZero;
    if (!state) return kAdpcmBufferNull;
    int32_t n = samples > 0 ? samples : 0;
    int32_t missing = 0;
    if (n > state->remaining) {
        missing = n - state->remaining;
        n = state->remaining;
    }
    int16_t* o = *out;
    for (int32_t i = 0; i < n; ++i) {
        if (state->stereo) {
            uint8_t b = *state->next++;
            *o++ = DecodeNibble(state, 0, b >> 4);
            *o++ = DecodeNibble(state, 1, b & 15);
        } else if (state->phase == 0) {
            state->pending = *state->next++;
            *o++ = DecodeNibble(state, 0, state->pending >> 4);
            state->phase = 1;
        } else {
            *o++ = DecodeNibble(state, 0, state->pending & 15);
            state->phase = 0;
        }
    }
    state->remaining -= n;
    *out = o;
    if (shortfall) *shortfall = missing;
    return kAdpcmOk;
}

// `output` must hold every frame in the header, times the channel count.
uint8_t Adpcm_DecodeBuffer(const uint8_t* image, int16_t* output) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!output) return kAdpcmPcmSizeZero;
    AdpcmDecodeState state;
    if (uint8_t e = Adpcm_DecodeStart(image, &state)) return e;
    int16_t* o = output;
    int32_t missing = 0;
    return Adpcm_Decode(&o, &state, state.remaining, &missing);
}

// Four bits per 16-bit sample make a quarter of the bytes, and 33 adds the 32 bytes of header
// fields plus one byte. Mono 1002 bytes: 501 codes fill 251 bytes, and 32 + 251 = 1002/4 + 33 =
// 283.
uint8_t Adpcm_GetEncodedSize(int32_t pcmSize, int32_t* size, int32_t stereo) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (stereo && pcmSize % 4 != 0) return kAdpcmPcmSizeOdd;
    if (pcmSize == 0) return kAdpcmPcmSizeZero;
    if (!size) return kAdpcmSizeNull;
    *size = pcmSize / 4 + 33;
    return kAdpcmOk;
}

// Writes the whole header at once. Encoding starts again from pcm[0], whose difference is 0: code
// 0 rebuilds 7 >> 3 = 0, so the first sample comes back exactly.
uint8_t Adpcm_EncodeStart(AdpcmEncodeState* state, const int16_t* pcm, int32_t pcmSize, uint8_t* header,
                          int32_t frequency, int32_t stereo) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!state) return kAdpcmStateNull;
    if (!pcm) return kAdpcmPcmNull;
    if (pcmSize <= 0) return kAdpcmPcmSizeZero;
    if (!header) return kAdpcmBufferNull;
    if ((stereo && pcmSize % 4 != 0) || pcmSize % 2 != 0) return kAdpcmPcmSizeOdd;
    *state = AdpcmEncodeState{};
    state->stereo = stereo != 0;
    state->out = header + kApcHeaderSize;
    state->frequency = frequency;
    state->remaining = stereo ? pcmSize / 4 : pcmSize / 2;
    // Both channels start from their first sample, at step index 0.
    state->predictor[0] = pcm[0];
    state->predictor[1] = stereo ? pcm[1] : 0;
    state->step[0] = state->step[1] = kAdpcmSteps[0];
    std::memcpy(header, kMagic, 8);
    char version[5];
    VersionText(version);
    std::memcpy(header + 8, version, 4);
    // Stored as frames, matching what the decoder takes as its sample count.
    StoreI32(header + 12, state->remaining);
    StoreI32(header + 16, frequency);
    StoreI32(header + 20, state->predictor[0]);
    StoreI32(header + 24, state->predictor[1]);
    StoreI32(header + 28, stereo ? 1 : 0);
    return kAdpcmOk;
}

// Encodes every remaining frame in one call, so `pcm` must be the same samples given to
// Adpcm_EncodeStart. In stereo the left code goes in the high nibble.
uint8_t Adpcm_Encode(AdpcmEncodeState* state, const int16_t* pcm) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!state) return kAdpcmStateNull;
    if (!pcm) return kAdpcmPcmNull;
    for (; state->remaining > 0; --state->remaining) {
        if (state->stereo) {
            int left = EncodeSample(state, 0, *pcm++);
            int right = EncodeSample(state, 1, *pcm++);
            *state->out++ = uint8_t(left << 4 | right);
        } else {
            Emit(state, EncodeSample(state, 0, *pcm++));
        }
    }
    // An odd mono count leaves one code pending; it goes out with a zero low nibble.
    if (state->phase == 1) {
        *state->out++ = state->pending;
        state->phase = 0;
    }
    return kAdpcmOk;
}

// `imageSize` must equal exactly what Adpcm_GetEncodedSize gives; any other value returns
// kAdpcmSizeZero.
uint8_t Adpcm_EncodeBuffer(const int16_t* pcm, int32_t pcmSize, uint8_t* image, int32_t imageSize,
                           int32_t frequency, int32_t stereo) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (!pcm) return kAdpcmPcmNull;
    if (pcmSize <= 0) return kAdpcmPcmSizeZero;
    if (!image) return kAdpcmBufferNull;
    if (imageSize != pcmSize / 4 + 33) return kAdpcmSizeZero;
    if ((stereo && pcmSize % 4 != 0) || pcmSize % 2 != 0) return kAdpcmPcmSizeOdd;
    AdpcmEncodeState state;
    if (uint8_t e = Adpcm_EncodeStart(&state, pcm, pcmSize, image, frequency, stereo)) return e;
    return Adpcm_Encode(&state, pcm);
}

// The text is prefixed and cut by snprintf to kAdpcmErrorTextSize bytes.
uint8_t Adpcm_GetErrorText(int code, char* buffer) {
    if (!g_initialised) return kAdpcmNotInitialised;
    if (code < 0 || code > 16) return kAdpcmUnknownError;
    if (!buffer) return kAdpcmTextNull;
    std::snprintf(buffer, kAdpcmErrorTextSize, "Adpcm Error : %s", kErrorTexts[code]);
    return kAdpcmOk;
}

// Closes any open log before opening the new one, truncating it in text mode; a null name only
// closes.
uint8_t Adpcm_LogOpen(const char* name) {
    if (!g_initialised) return kAdpcmNotInitialised;
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (g_log) host::FileClose(g_log);
    g_log = name ? host::FileOpen(name, "wt") : nullptr;
    return kAdpcmOk;
}

uint8_t Adpcm_LogClose() {
    if (!g_initialised) return kAdpcmNotInitialised;
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (g_log) host::FileClose(g_log);
    g_log = nullptr;
    return kAdpcmOk;
}

// Skips the initialisation check, but it writes only while a log is open, and a log can only be
// opened after Adpcm_Init.
void Adpcm_Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceText(format, args, false);
    va_end(args);
}

// As Adpcm_Trace, with a line break added after the text.
void Adpcm_TraceLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceText(format, args, true);
    va_end(args);
}
