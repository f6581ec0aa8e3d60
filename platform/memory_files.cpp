// The in-memory file table over a MemoryFile.
#include "platform/memory_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

MemoryFile* Mem(FileHandle h) {
    return static_cast<MemoryFile*>(h);
}

FileHandle MemOpen(const char*, const char*) {
    return nullptr;
}

int MemClose(FileHandle) {
    return 0;
}

// Any origin other than SEEK_SET or SEEK_CUR counts from the end: with 10 bytes, (-3, SEEK_END)
// moves to 7, while (1, SEEK_END) fails and leaves the position unchanged.
int MemSeek(FileHandle h, long offset, int origin) {
    MemoryFile* f = Mem(h);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(f->at) : long(f->bytes.size());
    const long to = base + offset;
    if (to < 0 || to > long(f->bytes.size())) return -1;
    f->at = size_t(to);
    return 0;
}

// Whole items read; a partial item at the end is consumed as a plain
// file's would be, and not counted.
size_t MemRead(void* buffer, size_t size, size_t count, FileHandle h) {
    MemoryFile* f = Mem(h);
    // The zero-size check also keeps the division at the end from dividing by zero.
    if (!f || size == 0) return 0;
    const size_t left = f->bytes.size() - f->at;
    const size_t bytes = std::min(left, size * count);
    if (bytes == 0) return 0;
    std::memcpy(buffer, f->bytes.data() + f->at, bytes);
    f->at += bytes;
    // With 10 bytes left, size 4 and count 3, all 10 are copied and the position reaches the end,
    // but the answer is 2.
    return bytes / size;
}

int MemGetChar(FileHandle h) {
    MemoryFile* f = Mem(h);
    // Bytes are unsigned 0..255, so -1 marks only the end.
    return f->at < f->bytes.size() ? f->bytes[f->at++] : -1;
}

size_t MemWrite(const void* buffer, size_t size, size_t count, FileHandle h) {
    MemoryFile* f = Mem(h);
    const auto* b = static_cast<const uint8_t*>(buffer);
    // Bytes are inserted, not overwritten: a write in the middle grows the file, and the full
    // count is always answered.
    f->bytes.insert(f->bytes.begin() + std::ptrdiff_t(f->at), b, b + size * count);
    f->at += size * count;
    return count;
}

long MemTell(FileHandle h) {
    return long(Mem(h)->at);
}

int MemEof(FileHandle h) {
    return Mem(h)->at >= Mem(h)->bytes.size() ? 1 : 0;
}

// One line with its '\n', cut to size - 1 characters; nullptr at the end.
char* MemGetLine(char* buffer, int size, FileHandle h) {
    MemoryFile* f = Mem(h);
    if (size <= 0 || f->at >= f->bytes.size()) return nullptr;
    int n = 0;
    // n + 1 < size leaves room for the terminator; a size of 1 answers an empty string, not
    // nullptr.
    while (n + 1 < size && f->at < f->bytes.size()) {
        const char c = char(f->bytes[f->at++]);
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}

long MemLength(FileHandle h) {
    return long(Mem(h)->bytes.size());
}

int MemExists(const char*) {
    return 0;
}

}  // namespace

const FileTable MemoryFileTable = {
    .Open = MemOpen,
    .Close = MemClose,
    .Seek = MemSeek,
    .Read = MemRead,
    .GetChar = MemGetChar,
    .Write = MemWrite,
    .Tell = MemTell,
    .Eof = MemEof,
    .GetLine = MemGetLine,
    .Length = MemLength,
    .Exists = MemExists,
};
