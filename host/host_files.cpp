// Files, directories, drive roots and the registry file of the host layer.
//
// The program names files the way its original system does: backslashes,
// ".\" prefixes, drive letters, and names in any letter case.  Every such path
// goes through ToNativePath, which maps drive roots to configured directories
// and finds each existing component case-insensitively.
#include "host/backend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <signal.h>
#include <sstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

namespace host {

namespace {

struct Drive {
    std::string native;
    uint32_t type;
};
std::map<char, Drive> g_drives;
std::string g_registryFile;
// The log of syncs and moves a test reads, and whether syncs fail.
std::vector<std::string>* g_fileCallLog = nullptr;
bool g_failSync = false;

void LogFileCall(const std::string& line) {
    if (g_fileCallLog) g_fileCallLog->push_back(line);
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsDirectory(const std::string& native) {
    struct stat st;
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& native) {
    struct stat st;
    return stat(native.c_str(), &st) == 0;
}

// Finds `name` in `dir` ignoring letter case; the exact name wins.
std::string FindComponent(const std::string& dir, const std::string& name) {
    std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (name == "." || name == ".." || Exists(probe)) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string ProgramDirectoryNative() {
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

std::string ToNativePath(const char* path) {
    if (!path) return std::string();
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string base;  // native prefix already resolved
    size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        auto it = g_drives.find(Upper(p[0]));
        // An unmapped drive leads nowhere, so nothing on it exists.
        base = it != g_drives.end() ? it->second.native : std::string("/nonexistent-drive-") + Upper(p[0]);
        pos = 2;
        while (pos < p.size() && p[pos] == '/') ++pos;
        if (base.size() > 1 && base.back() == '/') base.pop_back();
    } else if (!p.empty() && p[0] == '/') {
        base = "/";
        pos = 1;
    }
    std::string out = base;
    bool resolving = true;
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos) next = p.size();
        std::string comp = p.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty()) {
            if (next >= p.size()) break;
            continue;
        }
        if (resolving) {
            std::string found = FindComponent(out, comp);
            std::string probe = out.empty() ? found : (out == "/" ? "/" + found : out + "/" + found);
            if (!Exists(probe)) resolving = false;
            comp = found;
        }
        out = out.empty() ? comp : (out == "/" ? "/" + comp : out + "/" + comp);
        if (next >= p.size()) break;
    }
    if (out.empty()) out.assign(1, '.');
    return out;
}

std::string ToSystemPath(const std::string& native) {
    std::string s = native;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

size_t GetCurrentDirectory(char* buffer, size_t size) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || !buffer || size == 0) return 0;
    std::string s = ToSystemPath(cwd);
    if (s.size() + 1 > size) return s.size() + 1;  // too small: the size needed
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return s.size();
}

bool SetCurrentDirectory(const char* path) {
    if (!path || !*path) return false;
    return chdir(ToNativePath(path).c_str()) == 0;
}

size_t GetTempPath(char* buffer, size_t size) {
    const char* t = std::getenv("TMPDIR");
    std::string s = ToSystemPath((t && *t) ? t : "/tmp");
    if (s.empty() || s.back() != '\\') s += '\\';
    if (!buffer || s.size() + 1 > size) return 0;
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return s.size();
}

uint32_t GetCurrentProcessId() {
    return uint32_t(::getpid());
}

uint32_t GetFileAttributes(const char* path) {
    struct stat st;
    if (!path || stat(ToNativePath(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_DEVICE;
    return (access(ToNativePath(path).c_str(), W_OK) == 0) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool CreateDirectory(const char* path) {
    return path && mkdir(ToNativePath(path).c_str(), 0777) == 0;
}

bool DeleteFile(const char* path) {
    if (!path) return false;
    std::string native = ToNativePath(path);
    return !IsDirectory(native) && unlink(native.c_str()) == 0;
}

bool MoveFile(const char* from, const char* to) {
    if (!from || !to) return false;
    std::string source = ToNativePath(from), target = ToNativePath(to);
    LogFileCall("move " + source + " " + target);
    return !IsDirectory(source) && !IsDirectory(target) && std::rename(source.c_str(), target.c_str()) == 0;
}

// A file system with neither of the first two ways (detail::SetPlainRenamesOnly).
static bool g_plainRenamesOnly = false;

NewName MoveFileToNewName(const char* from, const char* to) {
    if (!from || !to) return NewName::kFailed;
    const std::string source = ToNativePath(from), target = ToNativePath(to);
    if (IsDirectory(source)) return NewName::kFailed;
    if (!g_plainRenamesOnly &&
        renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return NewName::kMoved;
    const int renameRefused = g_plainRenamesOnly ? EINVAL : errno;
    if (renameRefused == EEXIST) return NewName::kTaken;
    if (renameRefused != EINVAL && renameRefused != ENOSYS && renameRefused != ENOTSUP) return NewName::kFailed;
    // A file system that cannot refuse to replace in a rename (a network
    // share) still refuses to make a second link under a name in use.
    if (!g_plainRenamesOnly && link(source.c_str(), target.c_str()) == 0) {
        unlink(source.c_str());
        return NewName::kMoved;
    }
    const int linkRefused = g_plainRenamesOnly ? EPERM : errno;
    if (linkRefused == EEXIST) return NewName::kTaken;
    if (linkRefused != EPERM && linkRefused != ENOTSUP && linkRefused != ENOSYS) return NewName::kFailed;
    // Neither (some shared folders of virtual machines): the name is looked
    // at, then taken by a plain rename; only a writer that takes it in the
    // moment between is not seen.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return NewName::kTaken;
    if (errno != ENOENT) return NewName::kFailed;
    return rename(source.c_str(), target.c_str()) == 0 ? NewName::kMoved : NewName::kFailed;
}

void detail::SetPlainRenamesOnly(bool only) {
    g_plainRenamesOnly = only;
}

// ---------------------------------------------------------------------------
// Drives
// ---------------------------------------------------------------------------

void MapDrive(char letter, const std::string& nativeDir, uint32_t type) {
    g_drives[Upper(letter)] = {nativeDir, type};
}

void ClearDrives() {
    g_drives.clear();
}

size_t GetLogicalDriveStrings(char* buffer, size_t size) {
    std::string all;
    for (const auto& [letter, drive] : g_drives) {
        all += letter;
        all += ":\\";
        all += '\0';
    }
    if (!buffer || all.size() + 1 > size) return 0;
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    return all.size();
}

uint32_t GetDriveType(const char* root) {
    if (!root || !root[0] || root[1] != ':') return DRIVE_NO_ROOT_DIR;
    auto it = g_drives.find(Upper(root[0]));
    if (it == g_drives.end()) return DRIVE_NO_ROOT_DIR;
    return it->second.type;
}

namespace detail {

// MORVANEL_DRIVES: "C=fixed:/path;D=cdrom:/media/cd".  Without it, C: is the
// program's directory, a fixed drive.
void ConfigureFilesFromEnvironment() {
    g_drives.clear();
    const char* reg = std::getenv("MORVANEL_REGISTRY");
    SetRegistryFile((reg && *reg) ? reg : "");
    const char* spec = std::getenv("MORVANEL_DRIVES");
    if (!spec || !*spec) {
        MapDrive('C', ProgramDirectoryNative(), DRIVE_FIXED);
        return;
    }
    std::stringstream in(spec);
    std::string item;
    while (std::getline(in, item, ';')) {
        if (item.size() < 3 || item[1] != '=') continue;
        std::string rest = item.substr(2);
        size_t colon = rest.find(':');
        if (colon == std::string::npos) continue;
        std::string kind = rest.substr(0, colon);
        uint32_t type = strcasecmp(kind.c_str(), "cdrom") == 0   ? DRIVE_CDROM
                        : strcasecmp(kind.c_str(), "fixed") == 0 ? DRIVE_FIXED
                        : strcasecmp(kind.c_str(), "removable") == 0 ? DRIVE_REMOVABLE
                        : strcasecmp(kind.c_str(), "remote") == 0    ? DRIVE_REMOTE
                                                                     : DRIVE_UNKNOWN;
        MapDrive(item[0], rest.substr(colon + 1), type);
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

struct File {
    std::FILE* f;
    bool text;
    std::string native;  // the path it was opened by
};

namespace {
std::vector<File*> g_openFiles;
std::vector<std::string> g_fonts;
std::vector<detail::FontSource> g_fontSources;  // beside g_fonts, one for one
// Bytes the next writes may still store, negative without a limit.
std::atomic<int64_t> g_writeBudget{-1};
// The tag the next temporary name takes in place of a random one, once.
std::string g_nextTemporaryTag;
}  // namespace

namespace detail {
void SetFileWriteBudget(int64_t bytes) {
    g_writeBudget = bytes < 0 ? -1 : bytes;
}

void SetFileCallLog(std::vector<std::string>* log, bool failSync) {
    g_fileCallLog = log;
    g_failSync = failSync;
}

void SetNextTemporaryTag(const std::string& tag) {
    g_nextTemporaryTag = tag;
}
}  // namespace detail

namespace {

// The open layer's file over `fd`, which it then owns; null (and `fd`
// closed) when the stream cannot be made.
File* AdoptFile(int fd, const char* mode, bool text, const std::string& native) {
    std::FILE* f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        return nullptr;
    }
    File* file = new File{f, text, native};
    g_openFiles.push_back(file);
    return file;
}

// How long another writer's temporary file must have stood unchanged
// before it is taken for one a crashed writer left: a live writer fills
// and renames its file within seconds, and a writer in another process
// namespace (a container sharing the folder) cannot be asked whether it
// runs.
constexpr time_t kStaleTemporarySeconds = 10 * 60;

// Whether `name` has exactly the shape FileCreateTemporary gives the
// temporary files of any name: "<base>.<process>-<tag>.new", the base not
// empty, the process number in decimal without leading zeros, the tag
// eight lower-case hexadecimal digits.  Answers the process number, 0 for
// another shape.
long TemporaryWriter(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 16 || std::strcmp(name + length - 4, ".new") != 0) return 0;
    const char* tag = name + length - 12;
    for (int i = 0; i < 8; ++i)
        if (!((tag[i] >= '0' && tag[i] <= '9') || (tag[i] >= 'a' && tag[i] <= 'f'))) return 0;
    const char* dash = tag - 1;
    if (*dash != '-') return 0;
    const char* first = dash;
    while (first > name && first[-1] >= '0' && first[-1] <= '9') --first;
    if (first == dash || dash - first > 10 || *first == '0' || first - name < 2 || first[-1] != '.') return 0;
    long process = 0;
    for (const char* p = first; p < dash; ++p) process = process * 10 + (*p - '0');
    return process <= std::numeric_limits<pid_t>::max() ? process : 0;
}

// Whether `name` in the open folder `folder` is a temporary file that its
// writer left behind: of the exact shape, a regular file (looked at, never
// opened or followed) unchanged for kStaleTemporarySeconds, of a process
// number no process here answers to.
bool StaleTemporary(DIR* folder, const char* name, time_t now) {
    const long process = TemporaryWriter(name);
    struct stat st;
    if (process <= 0 || fstatat(dirfd(folder), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_mtime > now - kStaleTemporarySeconds)
        return false;
    return kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

// Every temporary file of the folder its writer left behind, whatever the
// name it was to take (a screenshot killed at its rename leaves one under
// a number a later screenshot then takes, which its name's clean-up would
// never look at again).
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    const time_t now = time(nullptr);
    std::vector<std::string> stale;
    while (dirent* e = readdir(d))
        if (StaleTemporary(d, e->d_name, now)) stale.push_back(folder + "/" + e->d_name);
    closedir(d);
    for (const std::string& path : stale) unlink(path.c_str());
}

// Eight hexadecimal digits no other process can foresee.
std::string RandomTag() {
    if (!g_nextTemporaryTag.empty()) {
        std::string tag;
        tag.swap(g_nextTemporaryTag);
        return tag;
    }
    uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
        static std::atomic<uint32_t> counter{0};
        bits = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (++counter * 0x9E3779B9u);
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", bits);
    return tag;
}

}  // namespace

namespace {

// The last refusal of FileOpen on this thread, and the native name it was
// given.
thread_local std::string t_refusedName, t_refusal;

// Opens the native path with `flags`, without waiting, under the rule of
// the user's files: the descriptor and the file's size, or -1 with the
// reason in `why` (empty where nothing is under the name).
int OpenUnderRule(const std::string& native, int flags, uint64_t* size, std::string* why) {
    why->clear();
    const int fd = open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EISDIR) *why = "it is a folder";
        else if (errno != ENOENT) *why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) *why = "it cannot be read";
    else if (S_ISDIR(st.st_mode)) *why = "it is a folder";
    else if (!S_ISREG(st.st_mode)) *why = "it is not a regular file";
    if (!why->empty()) {
        close(fd);
        return -1;
    }
    if (size) *size = uint64_t(st.st_size);
    return fd;
}

}  // namespace

UserFile ReadUserFile(const std::string& native, size_t most, std::string* bytes, std::string* why) {
    bytes->clear();
    uint64_t size = 0;
    const int fd = OpenUnderRule(native, O_RDONLY, &size, why);
    if (fd < 0) return why->empty() ? UserFile::kMissing : UserFile::kRefused;
    const std::string tooLarge = "larger than " + std::to_string(most) + " bytes";
    if (size > most) *why = tooLarge;
    if (why->empty()) {
        // Read to the bound and one byte past it: a file that grew since it
        // was measured is refused all the same.
        bytes->assign(most + 1, '\0');
        size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *why = "it cannot be read";
                break;
            }
            if (n == 0) break;
            got += size_t(n);
        }
        bytes->resize(got);
        if (why->empty() && got > most) *why = tooLarge;
    }
    close(fd);
    if (why->empty()) return UserFile::kRead;
    bytes->clear();
    return UserFile::kRefused;
}

std::string FileOpenRefusal(const char* path) {
    return path && t_refusedName == ToNativePath(path) ? t_refusal : std::string();
}

std::string LastName(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

File* FileOpen(const char* path, const char* mode) {
    t_refusedName.clear();
    t_refusal.clear();
    if (!path || !*path || !mode) return nullptr;
    std::string native = ToNativePath(path);
    std::string m;
    bool text = true;
    for (const char* c = mode; *c; ++c) {
        if (*c == 'b') text = false;
        if (*c == 'r' || *c == 'w' || *c == 'a' || *c == '+') m += *c;
    }
    if (m.empty()) return nullptr;
    // Only regular files are opened, without waiting (OpenUnderRule).  A
    // file to be written is never reached through a link (its target could
    // be any file the player may write), and is emptied only after the
    // check.
    const bool update = m.find('+') != std::string::npos;
    int flags;
    if (m[0] == 'r') flags = update ? O_RDWR : O_RDONLY;
    else if (m[0] == 'w') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT;
    else flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    if (flags != O_RDONLY) flags |= O_NOFOLLOW;
    std::string why;
    const int fd = OpenUnderRule(native, flags, nullptr, &why);
    if (fd < 0) {
        if (!why.empty()) {
            t_refusedName = native;
            t_refusal = why;
        }
        return nullptr;
    }
    if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0 || (m[0] == 'w' && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    return AdoptFile(fd, m.c_str(), text, native);
}

File* FileCreateTemporary(const char* target, std::string* temporary) {
    if (!target || !*target || !temporary) return nullptr;
    const std::string native = ToNativePath(target);
    const size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash ? slash : 1);
    const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
    if (base.empty()) return nullptr;
    RemoveStaleTemporaries(folder);
    // A name someone else made first (a link planted under it, say) is
    // left alone and another drawn.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = native + "." + std::to_string(::getpid()) + "-" + RandomTag() + ".new";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        File* file = AdoptFile(fd, "wb", false, name);
        if (!file) unlink(name.c_str());
        else *temporary = name;
        return file;
    }
    return nullptr;
}

int FileClose(File* file) {
    if (!file) return -1;
    auto it = std::find(g_openFiles.begin(), g_openFiles.end(), file);
    if (it == g_openFiles.end()) return -1;  // not an open file of this layer
    g_openFiles.erase(it);
    int r = std::fclose(file->f);
    delete file;
    return r;
}

int FileCloseAll() {
    int n = static_cast<int>(g_openFiles.size());
    for (File* f : g_openFiles) {
        std::fclose(f->f);
        delete f;
    }
    g_openFiles.clear();
    return n;
}

int FileGetChar(File* file) {
    if (!file) return -1;
    int c = std::fgetc(file->f);
    if (file->text && c == '\r') {
        int next = std::fgetc(file->f);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, file->f);
    }
    return c == EOF ? -1 : c;
}

size_t FileRead(void* buffer, size_t size, size_t count, File* file) {
    if (!file || !buffer || size == 0) return 0;
    if (!file->text) return std::fread(buffer, size, count, file->f);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t total = size * count, n = 0;
    while (n < total) {
        int c = FileGetChar(file);
        if (c < 0) break;
        out[n++] = static_cast<unsigned char>(c);
    }
    return n / size;
}

size_t FileWrite(const void* buffer, size_t size, size_t count, File* file) {
    if (!file || !buffer) return 0;
    const int64_t budget = g_writeBudget;
    if (budget < 0 || size == 0) return std::fwrite(buffer, size, count, file->f);
    // A disk that fills: what fits is stored, the rest is lost.
    const uint64_t wanted = uint64_t(size) * count;
    const size_t stored = size_t(std::min<uint64_t>(wanted, uint64_t(budget)));
    const size_t written = stored ? std::fwrite(buffer, 1, stored, file->f) : 0;
    g_writeBudget = budget - int64_t(written);
    return written / size;
}

int FileSeek(File* file, long offset, int origin) {
    return file ? std::fseek(file->f, offset, origin) : -1;
}

long FileTell(File* file) {
    return file ? std::ftell(file->f) : -1;
}

char* FileGetLine(char* buffer, int size, File* file) {
    if (!file || !buffer || size <= 0) return nullptr;
    if (size == 1) {
        buffer[0] = 0;
        return buffer;
    }
    int n = 0;
    while (n < size - 1) {
        int c = FileGetChar(file);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n == 0 ? nullptr : buffer;
}

int FileEof(File* file) {
    return file ? std::feof(file->f) : 1;
}

int FilePuts(const char* text, File* file) {
    return (file && text) ? std::fputs(text, file->f) : -1;
}

int FileFlush(File* file) {
    return file ? std::fflush(file->f) : -1;
}

int FileSync(File* file) {
    if (!file) return -1;
    LogFileCall("sync " + file->native);
    if (std::fflush(file->f) != 0 || g_failSync) return -1;
    return fsync(fileno(file->f)) == 0 ? 0 : -1;
}

bool SyncFolderOf(const char* path) {
    if (!path) return false;
    const std::string native = ToNativePath(path);
    const size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                         : native.substr(0, slash);
    LogFileCall("sync folder " + folder);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::FILE* FileNative(File* file) {
    return file ? file->f : nullptr;
}

// ---------------------------------------------------------------------------
// Registry file
// ---------------------------------------------------------------------------

namespace {

const char* RootName(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    }
    return "HKEY_LOCAL_MACHINE";
}

std::string KeyPath(RegRoot root, const char* key) {
    std::string k = key ? key : "";
    while (!k.empty() && k.back() == '\\') k.pop_back();
    while (!k.empty() && k.front() == '\\') k.erase(k.begin());
    return k.empty() ? std::string(RootName(root)) : std::string(RootName(root)) + "\\" + k;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct RegKey {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
};

// The registry file as read once: its keys, kept up to date by the writes.
struct Registry {
    bool read = false;
    std::vector<RegKey> keys;
    std::string refusal;  // why the file was refused; empty when read or missing
};
Registry g_registry;

std::vector<RegKey> ParseRegistry(const std::string& text) {
    std::vector<RegKey> keys;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            keys.push_back({Trim(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos || keys.empty()) continue;
        keys.back().values.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
    return keys;
}

// The registry, read from its file at the first look-up.
Registry& LoadRegistry() {
    if (g_registry.read) return g_registry;
    g_registry = Registry{};
    g_registry.read = true;
    const std::string file = RegistryFile();
    std::string text, why;
    if (ReadUserFile(file, kRegistryLargestFile, &text, &why) != UserFile::kRefused) {
        g_registry.keys = ParseRegistry(text);
    } else {
        g_registry.refusal = why;
        detail::AddLogNote("settings file " + LastName(file) + " refused: " + why);
    }
    return g_registry;
}

RegKey* FindKey(std::vector<RegKey>& keys, const std::string& path) {
    for (RegKey& k : keys)
        if (strcasecmp(k.path.c_str(), path.c_str()) == 0) return &k;
    return nullptr;
}

std::string RegistryText(const std::vector<RegKey>& keys) {
    std::string out;
    for (const RegKey& key : keys) {
        out += '[' + key.path + "]\n";
        for (const auto& [name, t] : key.values) out += name + '=' + t + '\n';
        out += '\n';
    }
    return out;
}

}  // namespace

bool ReplaceFileWhole(const char* path, const void* bytes, size_t size, bool* folderSynced) {
    if (folderSynced) *folderSynced = false;
    if (!path || (!bytes && size)) return false;
    // A name of this write's own: another writer of the same file writes
    // its own, and whichever rename comes last leaves a whole file.
    std::string temporary;
    File* file = FileCreateTemporary(path, &temporary);
    if (!file) return false;
    const bool written = size == 0 || FileWrite(bytes, 1, size, file) == size;
    const bool synced = written && FileSync(file) == 0;
    const bool closed = FileClose(file) == 0;
    if (synced && closed && MoveFile(temporary.c_str(), path)) {
        // The new file is in place; a folder the system cannot sync (some
        // file systems refuse) only leaves the rename to the system's time.
        const bool folder = SyncFolderOf(path);
        if (folderSynced) *folderSynced = folder;
        return true;
    }
    DeleteFile(temporary.c_str());
    return false;
}

std::string RegistryFile() {
    if (!g_registryFile.empty()) return g_registryFile;
    return ProgramDirectoryNative() + "/registry.ini";
}

void SetRegistryFile(const std::string& nativePath) {
    g_registryFile = nativePath;
    g_registry = Registry{};
}

std::string RegistryRefusal() {
    return LoadRegistry().refusal;
}

bool RegKeyExists(RegRoot root, const char* key) {
    return FindKey(LoadRegistry().keys, KeyPath(root, key)) != nullptr;
}

bool RegQueryString(RegRoot root, const char* key, const char* value, char* buffer, size_t size) {
    RegKey* k = FindKey(LoadRegistry().keys, KeyPath(root, key));
    if (!k || !buffer || size == 0) return false;
    for (const auto& [name, text] : k->values) {
        if (strcasecmp(name.c_str(), value ? value : "") != 0) continue;
        size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
        return true;
    }
    return false;
}

bool RegSetString(RegRoot root, const char* key, const char* value, const char* text) {
    if (!value || !text) return false;
    Registry& registry = LoadRegistry();
    // A refused file is left as it is for the player to see to.
    if (!registry.refusal.empty()) return false;
    std::vector<RegKey> keys = registry.keys;
    std::string path = KeyPath(root, key);
    RegKey* k = FindKey(keys, path);
    if (!k) {
        keys.push_back({path, {}});
        k = &keys.back();
    }
    bool set = false;
    for (auto& [name, old] : k->values) {
        if (strcasecmp(name.c_str(), value) == 0) {
            old = text;
            set = true;
        }
    }
    if (!set) k->values.emplace_back(value, text);
    const std::string bytes = RegistryText(keys);
    // Written as the saves are: a new file renamed over the old one.
    if (!ReplaceFileWhole(RegistryFile().c_str(), bytes.data(), bytes.size())) return false;
    registry.keys = std::move(keys);
    return true;
}

}  // namespace host

namespace host {

// ---------------------------------------------------------------------------
// Directory search
// ---------------------------------------------------------------------------

struct FindHandle {
    std::vector<FindData> matches;
    size_t next;
};

namespace {

bool WildMatch(const char* pattern, const char* name) {
    if (!*pattern) return !*name;
    if (*pattern == '*') {
        for (const char* n = name;; ++n) {
            if (WildMatch(pattern + 1, n)) return true;
            if (!*n) return false;
        }
    }
    if (!*name) return false;
    if (*pattern == '?' || Upper(*pattern) == Upper(*name)) return WildMatch(pattern + 1, name + 1);
    return false;
}

}  // namespace

FindHandle* FindFirstFile(const char* pattern, FindData* found) {
    if (!pattern || !found) return nullptr;
    std::string p(pattern);
    size_t cut = p.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string(".") : p.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
    std::string native = ToNativePath(dir.c_str());
    DIR* d = opendir(native.c_str());
    if (!d) return nullptr;
    auto* h = new FindHandle{{}, 0};
    while (dirent* e = readdir(d)) {
        if (!WildMatch(mask.c_str(), e->d_name)) continue;
        FindData fd{};
        std::snprintf(fd.name, sizeof fd.name, "%s", e->d_name);
        fd.attributes = IsDirectory(native + "/" + e->d_name) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        h->matches.push_back(fd);
    }
    closedir(d);
    std::sort(h->matches.begin(), h->matches.end(),
              [](const FindData& a, const FindData& b) { return std::strcmp(a.name, b.name) < 0; });
    if (h->matches.empty()) {
        delete h;
        return nullptr;
    }
    *found = h->matches[h->next++];
    return h;
}

bool FindNextFile(FindHandle* search, FindData* found) {
    if (!search || !found || search->next >= search->matches.size()) return false;
    *found = search->matches[search->next++];
    return true;
}

void FindClose(FindHandle* search) {
    delete search;
}

bool GetComputerName(char* buffer, size_t size) {
    char name[256];
    if (!buffer || size == 0 || gethostname(name, sizeof name) != 0) return false;
    name[sizeof name - 1] = 0;
    if (std::strlen(name) + 1 > size) return false;
    std::memcpy(buffer, name, std::strlen(name) + 1);
    return true;
}

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

namespace {

// A TrueType or OpenType file starts with its version tag.
bool FontTag(const unsigned char* tag, size_t size) {
    return size >= 4 && ((tag[0] == 0 && tag[1] == 1 && tag[2] == 0 && tag[3] == 0) ||
                         std::memcmp(tag, "OTTO", 4) == 0 || std::memcmp(tag, "true", 4) == 0);
}

}  // namespace

int AddFontResource(const char* path) {
    if (!path) return 0;
    std::string native = ToNativePath(path);
    // Under the rule of the user's files; only the tag is read here, the
    // text library reads the rest when it draws.
    std::string why;
    const int fd = OpenUnderRule(native, O_RDONLY, nullptr, &why);
    if (fd < 0) {
        if (!why.empty()) detail::AddLogNote(std::string("font ") + path + " refused: " + why);
        return 0;
    }
    unsigned char tag[4] = {};
    const bool font = read(fd, tag, 4) == 4 && FontTag(tag, 4);
    close(fd);
    if (!font) {
        detail::AddLogNote(std::string("font ") + path + " refused: it is no TrueType or OpenType font");
        return 0;
    }
    char* full = realpath(native.c_str(), nullptr);
    g_fonts.emplace_back(full ? full : native);
    g_fontSources.push_back({g_fonts.back(), nullptr});
    free(full);
    return 1;
}

int AddFontMemResource(const void* bytes, size_t size, const char* name) {
    if (!bytes || !FontTag(static_cast<const unsigned char*>(bytes), size)) return 0;
    const auto* first = static_cast<const uint8_t*>(bytes);
    auto copy = std::make_shared<const std::vector<uint8_t>>(first, first + size);
    g_fonts.emplace_back(name ? name : "");
    g_fontSources.push_back({g_fonts.back(), std::move(copy)});
    return 1;
}

const std::vector<std::string>& FontFiles() {
    return g_fonts;
}

namespace detail {
const std::vector<FontSource>& FontSources() {
    return g_fontSources;
}
}  // namespace detail

void ClearFonts() {
    g_fonts.clear();
    g_fontSources.clear();
}

}  // namespace host
