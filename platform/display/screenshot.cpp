// Screenshots: the drawing page written to "<prefix>NNNN.pcx" (8 bits per
// pixel) or ".tga" (other depths) in the current directory, 5-6-5 screens
// as 5-5-5 pixels.
#include "platform/display/ddraw.h"
#include "platform/display/picture.h"
#include "platform/display/screen.h"
#include "platform/display/toolkit.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/resfile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The highest number tried; when every name up to it exists, that one is
// written again.
constexpr unsigned kLastScreenshot = 98;

// Whether everything written to the plain file reached it.
bool Written(FileHandle file) {
    auto* f = static_cast<host::File*>(file);
    bool ok = host::FileFlush(f) == 0 && !std::ferror(host::FileNative(f));
    return PlainFileTable.Close(file) == 0 && ok;
}

// The screenshot name of `number`; false when it does not fit.
bool NumberedName(const char* prefix, unsigned number, char* name, size_t size) {
    const char* extension = ScreenState.bytesPerPixel == 1 ? "pcx" : "tga";
    const int length = std::snprintf(name, size, "%s%04u.%s", prefix ? prefix : "", number, extension);
    return length >= 0 && size_t(length) < size;
}

// The first free number and its name: the first number whose name no
// plain file has, or the last one; false when the name does not fit.
bool FirstFreeName(const char* prefix, char* name, size_t size, unsigned* number) {
    for (unsigned n = 0;; ++n) {
        if (!NumberedName(prefix, n, name, size)) return false;
        // Existence is asked of the folder the file is written to, never of
        // a resource archive.
        if (n == kLastScreenshot || !PlainFileTable.Exists(name)) {
            *number = n;
            return true;
        }
    }
}

// Gives the finished temporary file the name of `number`, or, when another
// writer took that name since it was chosen, the next free one, each taken
// in a step that fails when the name is in use; the last number is written
// again, as when every name up to it was found taken.  `name` holds the
// name used, or the last one tried.
bool PlaceScreenshot(const std::string& temporary, const char* prefix, unsigned number, char* name, size_t size) {
    for (unsigned n = number; NumberedName(prefix, n, name, size); ++n) {
        if (n >= kLastScreenshot) return host::MoveFile(temporary.c_str(), name);
        const host::NewName placed = host::MoveFileToNewName(temporary.c_str(), name);
        if (placed != host::NewName::kTaken) return placed == host::NewName::kMoved;
    }
    return false;
}

}  // namespace

bool SaveScreenshot(const char* prefix) {
    char name[kPathText];
    unsigned number = 0;
    if (!FirstFreeName(prefix, name, sizeof name, &number)) {
        DebugLog("Couldn't name a screenshot after %s", prefix ? prefix : "");
        return false;
    }
    const ScreenStateRecord& s = ScreenState;
    const size_t row = size_t(s.width) * s.bytesPerPixel;
    const size_t bytes = row * s.height;
    VideoDriver* driver = CurrentVideoDriver;
    auto* buffer = static_cast<uint8_t*>(bytes ? HeapHooks.allocate(bytes) : nullptr);
    if (!buffer) {
        DebugLog("Couldn't write the screenshot %s: no memory", name);
        return false;
    }
    const uint8_t* page = driver ? driver->Lock(driver) : nullptr;
    if (page)
        for (uint32_t y = 0; y < s.height; ++y) std::memcpy(buffer + y * row, page + size_t(y) * s.pitch, row);
    if (driver) driver->Unlock(driver);
    if (!page) {
        HeapHooks.free(buffer);
        DebugLog("Couldn't write the screenshot %s: the screen cannot be read", name);
        return false;
    }
    if (s.bytesPerPixel == 2 && s.greenSize == 6)
        Convert565To555(reinterpret_cast<uint16_t*>(buffer), uint32_t(s.width) * s.height);

    // Written under a temporary name of its own and renamed when whole, so
    // that a failed write never leaves a broken file in place of an earlier
    // one, nor a whole one in place of another writer's.
    std::string temporary;
    bool ok = false;
    if (FileHandle file = host::FileCreateTemporary(name, &temporary)) {
        const FileTable* table = CurrentFileTable;
        CurrentFileTable = &PlainFileTable;
        Picture picture{int32_t(s.width), int32_t(s.height), buffer, nullptr};
        SavePicture(name, file, &picture, s.bitsPerPixel);
        CurrentFileTable = table;
        ok = Written(file) && PlaceScreenshot(temporary, prefix, number, name, sizeof name);
        if (!ok) host::DeleteFile(temporary.c_str());
    }
    HeapHooks.free(buffer);
    if (!ok) DebugLog("Couldn't write the screenshot %s", name);
    return ok;
}
