// The in-memory file table: files held as bytes in memory, served through
// the same eleven operations as the plain, resource-set and compressed
// tables, so that a block's reader or writer runs unchanged over a buffer.
//
// The table opens nothing by name: the caller owns a MemoryFile and hands
// its address to the operations as the FileHandle.  Reads stop at the end of
// the bytes as a plain file's do; writes insert at the position and move it
// past what they wrote (at the end, they append).
#pragma once

#include "platform/resfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t at = 0;  // the position: never past bytes.size()
};

// Open answers nullptr and Exists 0 (no file has a name); Close does
// nothing; Seek fails (-1) for a position outside 0..size.
extern const FileTable MemoryFileTable;
