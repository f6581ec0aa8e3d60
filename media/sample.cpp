// Sample files and the sample ADPCM codec.
#include "media/sample.h"

#include "media/adpcm_tables.h"
#include "media/byte_reader.h"
#include "media/iss_fx.h"
#include "media/snd_layer.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/utils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// No whole sample is larger than this: a header that claims more is cut to
// it, as a short file is.
constexpr uint32_t kMaxSampleBytes = 64u << 20;

}  // namespace

// ---------------------------------------------------------------------------
// The ADPCM codec
// ---------------------------------------------------------------------------

int16_t SMP_AdpcmStep(AdpcmChannel* channel, uint8_t code) {
    // Decodes one 4-bit code into the next sample. The step is read at the current index, the
    // index then moves by the code's low three bits, and the predictor moves by the difference.
    // The index is clamped on entry too, so a channel holding an index outside 0..88 still reads
    // inside the step table.
    int index = std::clamp<int>(channel->index, 0, 88);
    int32_t step = kAdpcmSteps[index];
    channel->index = int16_t(std::clamp(index + kAdpcmIndexMoves[code & 7], 0, 88));
    // No step / 8 term: only the three magnitude bits count.
    int32_t diff = ((code & 4 ? 4 * step : 0) + (code & 2 ? 2 * step : 0) + (code & 1 ? step : 0)) >> 2;
    // Bit 3 is the sign. Worked: with step 16 and code 13 (8+4+1), diff is (64+16)>>2 = 20, and it
    // is subtracted.
    int32_t p = channel->predictor + ((code & 8) ? -diff : diff);
    // Saturates rather than wraps: a predictor of 32760 plus 20 stays at 32767.
    channel->predictor = int16_t(std::clamp<int32_t>(p, -32768, 32767));
    return channel->predictor;
}

namespace {

// The decoder's work per code, looked up: for each step index and the
// code's three magnitude bits, the difference and the next index.  Makes
// the same samples as SMP_AdpcmStep, its plain twin, with a shorter chain
// from one sample to the next.
struct AdpcmTables {
    int32_t diff[89][8];
    uint8_t next[89][8];
};

// Built at compile time. Each next entry is clamped to 0..88, so a lookup from any valid index
// stays inside both tables.
constexpr AdpcmTables MakeAdpcmTables() {
    AdpcmTables t{};
    for (int index = 0; index < 89; ++index) {
        int32_t step = kAdpcmSteps[index];
        for (int code = 0; code < 8; ++code) {
            t.diff[index][code] = ((code & 4 ? 4 * step : 0) + (code & 2 ? 2 * step : 0) + (code & 1 ? step : 0)) >> 2;
            int next = index + kAdpcmIndexMoves[code];
            t.next[index][code] = uint8_t(next < 0 ? 0 : next > 88 ? 88 : next);
        }
    }
    return t;
}
constexpr AdpcmTables kAdpcm = MakeAdpcmTables();

// A channel's state in registers while a run of codes is decoded.
struct FastChannel {
    int32_t predictor;
    uint32_t index;
    // The index is clamped only here. From then on every index comes from kAdpcm.next and so stays
    // in 0..88.
    explicit FastChannel(const AdpcmChannel& c)
        : predictor(c.predictor), index(uint32_t(std::clamp<int>(c.index, 0, 88))) {}
    // Writes the registers back so that the next run of codes continues where this one stopped;
    // without it each call would restart from the old state.
    void Store(AdpcmChannel* c) const {
        c->predictor = int16_t(predictor);
        c->index = int16_t(index);
    }
    int16_t Step(uint32_t code) {
        int32_t d = kAdpcm.diff[index][code & 7];
        index = kAdpcm.next[index][code & 7];
        predictor += (code & 8) ? -d : d;
        predictor = std::min(std::max(predictor, int32_t(-32768)), int32_t(32767));
        return int16_t(predictor);
    }
};

}  // namespace

// Each input byte gives two samples, high nibble first, so the output must hold 2 x count samples.
void SMP_AdpcmDecodeMono(const uint8_t* input, uint32_t count, int16_t* output, AdpcmChannel* channel) {
    FastChannel c(*channel);
    for (uint32_t i = 0; i < count; ++i) {
        output[2 * i] = c.Step(input[i] >> 4);
        output[2 * i + 1] = c.Step(input[i] & 15u);
    }
    c.Store(channel);
}

// The high nibble of each byte belongs to the left channel and the low nibble to the right. The
// output interleaves them, and each channel keeps its own predictor and index.
void SMP_AdpcmDecodeStereo(const uint8_t* input, uint32_t count, int16_t* output, AdpcmChannel* left,
                           AdpcmChannel* right) {
    FastChannel l(*left), r(*right);
    for (uint32_t i = 0; i < count; ++i) {
        output[2 * i] = l.Step(input[i] >> 4);
        output[2 * i + 1] = r.Step(input[i] & 15u);
    }
    l.Store(left);
    r.Store(right);
}

namespace {

// Per-stream state of the ADPCM codec. The output buffer holds one decoded block: four bytes (two
// 16-bit samples) per coded byte.
struct AdpcmState {
    uint8_t* output;  // block bytes x 4 + 4
    uint32_t blockBytes;
    AdpcmChannel channels[2];
};

// The PCM codec has no state. Create gives null, and decode hands back the input itself with the
// same length.
void* PcmCreate(uint32_t) {
    return nullptr;
}
int PcmRelease(void*) {
    return 1;
}
const uint8_t* PcmDecode(const uint8_t* input, void*, uint32_t bytes, uint32_t* outLength) {
    *outLength = bytes;
    return input;
}
int PcmReset(void*) {
    return 1;
}

// Both allocations go through HeapHooks. If the output buffer fails, the state is freed again, so
// nothing is left half made.
void* AdpcmCreate(uint32_t blockBytes) {
    auto* s = static_cast<AdpcmState*>(HeapHooks.allocate(sizeof(AdpcmState)));
    if (!s) return nullptr;
    *s = AdpcmState{};
    s->blockBytes = blockBytes;
    s->output = static_cast<uint8_t*>(HeapHooks.allocate(size_t(blockBytes) * 4 + 4));
    if (!s->output) {
        HeapHooks.free(s);
        return nullptr;
    }
    return s;
}

int AdpcmRelease(void* state) {
    auto* s = static_cast<AdpcmState*>(state);
    if (s) {
        HeapHooks.free(s->output);
        HeapHooks.free(s);
    }
    return 1;
}

// Zeroes both channels' predictor and index, as at the start of a stream; the output buffer is
// kept.
int AdpcmReset(void* state) {
    auto* s = static_cast<AdpcmState*>(state);
    if (s) s->channels[0] = s->channels[1] = AdpcmChannel{};
    return 1;
}

// The output holds one block: more input than that is not decoded.
template <bool Stereo>
const uint8_t* AdpcmDecode(const uint8_t* input, void* state, uint32_t bytes, uint32_t* outLength) {
    auto* s = static_cast<AdpcmState*>(state);
    if (!s) {
        *outLength = 0;
        return nullptr;
    }
    // Capped so the writes stay inside the buffer that AdpcmCreate sized from blockBytes.
    bytes = std::min(bytes, s->blockBytes);
    // Little-endian 16-bit samples, as the sound buffers take them.
    int16_t samples[512];
    uint8_t* o = s->output;
    // Decodes at most 256 coded bytes per pass, which is 512 samples, the size of samples. Worked:
    // 300 bytes go as 256 then 44, and outLength is 1200.
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = std::min<uint32_t>(bytes - done, 256);
        if (Stereo) SMP_AdpcmDecodeStereo(input + done, n, samples, &s->channels[0], &s->channels[1]);
        else SMP_AdpcmDecodeMono(input + done, n, samples, &s->channels[0]);
        for (uint32_t k = 0; k < 2 * n; ++k) {
            o[2 * k] = uint8_t(uint16_t(samples[k]));
            o[2 * k + 1] = uint8_t(uint16_t(samples[k]) >> 8);
        }
        // Each coded byte made two samples of two bytes each.
        o += 4 * n;
        done += n;
    }
    *outLength = bytes * 4;
    return s->output;
}

}  // namespace

// The three codecs share SampleCodec's order of create, release, decode and reset. Only the decode
// entry tells mono ADPCM from stereo ADPCM.
const SampleCodec SmpPcmCodec = {PcmCreate, PcmRelease, PcmDecode, PcmReset};
const SampleCodec SmpAdpcmStereoCodec = {AdpcmCreate, AdpcmRelease, AdpcmDecode<true>, AdpcmReset};
const SampleCodec SmpAdpcmMonoCodec = {AdpcmCreate, AdpcmRelease, AdpcmDecode<false>, AdpcmReset};

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// A nonzero gzip picks the gzip file table; zero picks the current one.
const FileTable* TableOf(int gzip) {
    return gzip ? &GzipFileTable : CurrentFileTable;
}

// n bytes or nothing, through either table.
bool ReadAll(const FileTable* table, FileHandle file, void* buffer, uint32_t n) {
    // Asks for one item of n bytes, so a short read counts as a failure.
    return table->Read(buffer, n, 1, file) == 1;
}

// Up to `size` bytes, as many as the file holds.  The gzip table answers
// only whether a whole read succeeded, so it is read in small pieces and a
// damaged stream loses at most the piece it ends in.
std::vector<uint8_t> ReadUpTo(FileHandle file, int gzip, uint32_t size) {
    const FileTable* table = TableOf(gzip);
    // Capped before reading, so a header that claims far more reads at most kMaxSampleBytes.
    size = std::min(size, kMaxSampleBytes);
    const uint32_t piece = gzip ? 4096 : 65536;
    std::vector<uint8_t> got;
    while (got.size() < size) {
        uint32_t n = std::min<uint32_t>(piece, size - uint32_t(got.size()));
        size_t old = got.size();
        got.resize(old + n);
        // A byte count through either table, so a file that ends inside a
        // piece keeps what it holds.
        size_t read = FileReadBytes(table, file, got.data() + old, n);
        got.resize(old + std::min<size_t>(read, n));
        // A short piece means the end of the data. The loop stops and returns the bytes held so
        // far.
        if (read < n) break;
    }
    return got;
}

}  // namespace

// Returns null with length 0 when no whole frame was read or the pool allocation fails. Otherwise
// the caller holds data from the audio pool, to be freed with SMP_Free.
uint8_t* SMP_Alloc(FileHandle file, int gzip, uint32_t size, uint32_t frameBytes, uint32_t* length) {
    std::vector<uint8_t> got = ReadUpTo(file, gzip, size);
    // A short read shortens the sample to the whole frames read.
    uint32_t n = uint32_t(got.size());
    // Worked: 16-bit stereo frames take 4 bytes, so 1003 bytes read keeps 1000.
    if (frameBytes > 1) n -= n % frameBytes;
    *length = n;
    if (n == 0) return nullptr;
    auto* data = static_cast<uint8_t*>(g_AudioPoolOps.AllocZero(n));
    if (!data) {
        *length = 0;
        return nullptr;
    }
    std::memcpy(data, got.data(), n);
    return data;
}

int SMP_DecodeBlocks(SndSample* sample, FileHandle file) {
    const SampleCodec& codec = (sample->flags & kSmpStereo) ? SmpAdpcmStereoCodec : SmpAdpcmMonoCodec;
    std::vector<uint8_t> coded = ReadUpTo(file, 0, std::min(sample->length, kMaxSampleBytes / 4));
    // Reads at most a quarter of kMaxSampleBytes, since decoding makes four bytes of each coded
    // byte and the result must stay within that cap.
    sample->data = nullptr;
    sample->length = 0;
    // Length and data are already cleared by this point, so any failure below leaves an empty
    // sample rather than the coded length.
    if (coded.empty() || sample->blockSize == 0) return 0;
    // No block is longer than the data read.
    uint32_t block = uint32_t(std::min<size_t>(sample->blockSize, coded.size()));
    void* state = codec.create(block);
    if (!state) return 0;
    // Four decoded bytes per coded byte, so this buffer holds every block's output.
    auto* out = static_cast<uint8_t*>(g_AudioPoolOps.AllocZero(uint32_t(coded.size() * 4)));
    if (!out) {
        codec.release(state);
        return 0;
    }
    uint32_t at = 0;
    // Worked: 5000 coded bytes with 2048-byte blocks decode as 2048, 2048 and 904, giving 20000
    // bytes. Reset is never called, so the channel state carries from block to block.
    for (size_t off = 0; off < coded.size(); off += block) {
        uint32_t n = uint32_t(std::min<size_t>(block, coded.size() - off));
        uint32_t produced = 0;
        const uint8_t* p = codec.decode(coded.data() + off, state, n, &produced);
        std::memcpy(out + at, p, produced);
        at += produced;
    }
    // The codec's buffer is released only after every block has been copied out of it.
    codec.release(state);
    sample->data = out;
    sample->length = at;
    return 1;
}

// Frees only the data; the length and the other fields stay as they were.
void SMP_Free(SndSample* sample) {
    if (!sample || !sample->data) return;
    g_AudioPoolOps.Free(sample->data);
    sample->data = nullptr;
}

// ---------------------------------------------------------------------------
// The readers
// ---------------------------------------------------------------------------

namespace {

// Bytes per frame: 1, 2 or 4.
uint32_t FrameBytes(uint16_t flags) {
    return ((flags & kSmp16Bit) ? 2u : 1u) * ((flags & kSmpStereo) ? 2u : 1u);
}

void ReadData(SndSample* sample, FileHandle file, int gzip, uint32_t size) {
    sample->data = SMP_Alloc(file, gzip, size, FrameBytes(sample->flags), &sample->length);
}

}  // namespace

// The SNX header holds rate, length, loop start and loop end, then a byte that sets 16-bit, a
// stereo byte and the block size in units of 1024 bytes. It is read through the gzip table, like
// the data.
int SMP_LoadSnx(FileHandle file, int loadFlags, SndSample* sample) {
    uint8_t h[25];
    if (!ReadAll(&GzipFileTable, file, h, sizeof h)) return 0;
    ByteReader r(h, sizeof h);
    sample->rate = r.U32();
    sample->length = r.U32();
    sample->loopStart = r.I32();
    sample->loopEnd = r.I32();
    uint8_t wide = r.U8(), stereo = r.U8();
    // Worked: a byte of 4 gives 4096.
    sample->blockSize = uint32_t(r.U8()) * 1024;
    sample->flags = uint16_t((wide ? kSmp16Bit : 0) | (stereo ? kSmpStereo : 0) | kSmpGzip);
    if (loadFlags & 1) ReadData(sample, file, 1, sample->length);
    return 1;
}

// The SNP and TRK header holds four skipped bytes, then the decoded length, loop start, loop end,
// block size, rate, flags and channel count. Lengths stay in coded bytes until SMP_DecodeBlocks
// replaces them with the decoded length.
int SMP_LoadSnp(FileHandle file, int loadFlags, SndSample* sample) {
    uint8_t h[32];
    if (!ReadAll(CurrentFileTable, file, h, sizeof h)) return 0;
    ByteReader r(h, sizeof h);
    r.Skip(4);
    int32_t decoded = r.I32();
    sample->loopStart = r.I32();
    sample->loopEnd = r.I32();
    int32_t block = r.I32();
    sample->rate = r.U16();
    sample->flags = r.U16();
    sample->channelCount = r.U8();
    // Lengths are decoded bytes, four per coded byte.
    if (decoded < 0 || block < 0) return 0;
    // Worked: a decoded length of 40000 is 10000 coded bytes.
    sample->length = uint32_t(decoded >> 2);
    sample->blockSize = uint32_t(block >> 2);
    // Coded data always decodes to 16-bit samples.
    if (sample->flags & kSmpAdpcm) sample->flags |= kSmp16Bit;
    if (!(loadFlags & 1)) return 1;
    // A whole sample has one channel state: parallel channels cannot be
    // decoded into it, and a block of 0 bytes never ends.
    if (sample->channelCount > 1 || sample->blockSize == 0) return 0;
    SMP_DecodeBlocks(sample, file);
    sample->flags |= kSmp16Bit;
    return 1;
}

// Expects the 44-byte header of an uncompressed PCM file: format chunk size at 16, format tag at
// 20, channels at 22, rate at 24 and bits at 34.
int SMP_LoadWav(FileHandle file, int loadFlags, SndSample* sample) {
    uint8_t h[44];
    if (!ReadAll(CurrentFileTable, file, h, sizeof h)) return 0;
    ByteReader r(h, sizeof h);
    r.Seek(16);
    uint32_t formatSize = r.U32();
    uint16_t tag = r.U16();
    uint16_t channels = r.U16();
    uint32_t rate = r.U32();
    r.Seek(34);
    uint16_t bits = r.U16();
    if (formatSize < 16 || tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
    // The next chunk starts after the format chunk and its pad byte.
    uint64_t next = 20 + uint64_t(formatSize) + (formatSize & 1);
    uint8_t chunk[8];
    // Worked: a 16-byte format chunk puts the next chunk at 36, which is already inside the header
    // just read. An 18-byte one puts it at 38, which needs a seek and one more read. Either way
    // the file then stands at the chunk's data.
    if (next == 36) {
        std::memcpy(chunk, h + 36, 8);
    } else {
        if (next > 0x7FFFFFFF) return 0;
        CurrentFileTable->Seek(file, long(next), SEEK_SET);
        if (!ReadAll(CurrentFileTable, file, chunk, 8)) return 0;
    }
    // Only the first letter of the chunk's name is checked. The size that follows the name becomes
    // the length.
    if (chunk[0] != 'd') return 0;
    ByteReader c(chunk, 8);
    c.Skip(4);
    sample->length = c.U32();
    sample->rate = rate;
    sample->flags = uint16_t((channels == 2 ? kSmpStereo : 0) | (bits == 16 ? kSmp16Bit | kSmpWide : 0));
    if (loadFlags & 1) ReadData(sample, file, 0, sample->length);
    return 1;
}

// Reads the 26 bytes before the block as well, then looks only at the 16 bytes after them: block
// type, 24-bit length, rate, bits and channels.
int SMP_LoadVoc(FileHandle file, int loadFlags, SndSample* sample) {
    uint8_t h[26 + 16];
    if (!ReadAll(CurrentFileTable, file, h, sizeof h)) return 0;
    ByteReader r(h + 26, 16);
    uint8_t type = r.U8();
    // A type other than 9 is reported through ErrorHook, but reading continues.
    if (type != 9) ErrorHook(0x3003, 0);
    sample->length = r.U24();
    sample->rate = r.U32();
    uint8_t bits = r.U8(), channels = r.U8();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return 0;
    sample->flags = uint16_t((channels == 2 ? kSmpStereo : 0) | (bits == 16 ? kSmp16Bit | kSmpWide : 0));
    if (loadFlags & 1) ReadData(sample, file, 0, sample->length);
    return 1;
}

namespace {

// Maps an extension to its reader and to the file table the file is opened with.
struct LoaderRow {
    const char* extension;
    int (*load)(FileHandle, int, SndSample*);
    int gzip;
};

// The first row whose extension occurs anywhere in the name, letter case as
// written, is used.
const LoaderRow kLoaders[] = {
    {".snx", SMP_LoadSnx, 1}, {".snp", SMP_LoadSnp, 0}, {".trk", SMP_LoadSnp, 0},
    {".wav", SMP_LoadWav, 0}, {".voc", SMP_LoadVoc, 0},
};

// Worked: "a.wav.snx" picks the ".snx" row, because that row comes first in the table.
const LoaderRow* LoaderFor(const char* name) {
    if (!name) return nullptr;
    for (const LoaderRow& row : kLoaders)
        if (std::strstr(name, row.extension)) return &row;
    return nullptr;
}

}  // namespace

const FileTable* SMP_FileTable(const char* name) {
    const LoaderRow* row = LoaderFor(name);
    return row ? TableOf(row->gzip) : nullptr;
}

// The sample is emptied first, so every failure leaves it zeroed. Bit 0 of loadFlags reads the
// data, and bit 1 closes the file after a good load; otherwise the caller holds the open handle.
FileHandle SMP_Load(SndSample* sample, const char* name, int loadFlags) {
    *sample = SndSample{};
    const LoaderRow* row = LoaderFor(name);
    if (!row) return nullptr;
    const FileTable* table = TableOf(row->gzip);
    FileHandle file = table->Open(name, "rb");
    if (!file) return nullptr;
    if (!row->load(file, loadFlags, sample)) {
        // A refused file: closed, and the sample stays empty.
        SMP_Free(sample);
        *sample = SndSample{};
        table->Close(file);
        return nullptr;
    }
    // With bit 1 the answer only says that the load succeeded.
    if (loadFlags & 2) table->Close(file);
    return file;
}

// Loads with both bits set, so the data is read and the file closed, then tells the sound layer
// the sample changed.
FileHandle SMP_LoadSample(SndSample* sample, const char* name) {
    FileHandle file = SMP_Load(sample, name, 3);
    SND_MarkSampleChanged(sample);
    return file;
}

// ---------------------------------------------------------------------------
// Lists and 8-bit conversions
// ---------------------------------------------------------------------------

namespace {
int g_listCount = 0;

// Only 8-bit mono samples that have data are converted; the others are left as they are.
bool EightBitMono(const SndSample* s) {
    return s && s->data && !(s->flags & (kSmp16Bit | kSmpStereo));
}
}  // namespace

// Averages each pair of bytes into one, halving both length and rate. Worked: bytes 100 and 103
// give 101, and an odd last byte is dropped. The new buffer replaces the old one only once it is
// filled.
void SMP_HalveRate(SndSample* sample) {
    if (!EightBitMono(sample) || sample->length < 2) return;
    uint32_t n = sample->length / 2;
    auto* out = static_cast<uint8_t*>(g_AudioPoolOps.AllocZero(n));
    if (!out) return;
    for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t((sample->data[2 * i] + sample->data[2 * i + 1]) / 2);
    SMP_Free(sample);
    sample->data = out;
    sample->length = n;
    sample->rate /= 2;
}

void SMP_MonoToStereo(SndSample* sample) {
    // The guard keeps the doubled length within 32 bits.
    if (!EightBitMono(sample) || sample->length > 0x7FFFFFFFu) return;
    uint32_t n = sample->length * 2;
    auto* out = static_cast<uint8_t*>(g_AudioPoolOps.AllocZero(n));
    if (!out) return;
    // Each byte is written twice, the second time mirrored about 255: 200 gives 200 and 55.
    for (uint32_t i = 0; i < sample->length; ++i) {
        out[2 * i] = sample->data[i];
        out[2 * i + 1] = uint8_t(255 - sample->data[i]);
    }
    SMP_Free(sample);
    sample->data = out;
    sample->flags |= kSmpStereo;
    sample->length = n;
    // Loop points move with the frames, which now take two bytes each.
    sample->loopStart *= 2;
    sample->loopEnd *= 2;
}

// The list ends at the first entry with an empty name, and at least one record is allocated even
// for an empty list. Each name is lower-cased in the caller's own entry, so the case-sensitive
// extension match sees lower case. It is then copied with a terminator, so a full 32-character
// field still reads as a string.
SndSample* SMP_LoadList(SmpListEntry* entries) {
    int count = 0;
    while (entries[count].name[0]) ++count;
    auto* samples = static_cast<SndSample*>(MemAlloc(uint32_t(std::max(count, 1) * sizeof(SndSample))));
    for (int i = 0; i < count; ++i) {
        SmpListEntry& e = entries[i];
        char name[33];
        for (int k = 0; k < 32; ++k) e.name[k] = char(std::tolower(static_cast<unsigned char>(e.name[k])));
        std::memcpy(name, e.name, 32);
        name[32] = 0;
        SMP_Load(&samples[i], name, 3);
        // Halving runs before the stereo copy, so an entry with both flags is halved as mono and
        // then doubled.
        if (e.flags & kSmpListHalve) SMP_HalveRate(&samples[i]);
        if (e.flags & kSmpListStereo) SMP_MonoToStereo(&samples[i]);
        // The entry gets the rate as it is after any halving.
        e.rate = samples[i].rate;
        SND_MarkSampleChanged(&samples[i]);
    }
    // Remembered for SMP_FreeAll, which frees this many samples.
    g_listCount = count;
    return samples;
}

// The count argument is unused. The count from the last SMP_LoadList is used instead and then set
// back to 0.
void SMP_FreeAll(int, SndSample* samples) {
    if (!samples) return;
    for (int i = 0; i < g_listCount; ++i) SMP_Free(&samples[i]);
    MemFree(samples);
    g_listCount = 0;
}
