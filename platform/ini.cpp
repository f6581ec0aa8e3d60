// The INI reader.
#include "platform/ini.h"

#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/resfile.h"
#include "host/host.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// The one slot every lookup answers; its text member points into a key's own value block, so that
// pointer lasts only until IniFree releases the tree.
static IniResult g_result;
// Written only by Refuse and cut to 63 characters there; cleared at the start of every IniLoad.
static char g_refusal[64] = "";

constexpr int kLineBuffer = 256;   // lines of at most 255 characters
// Set below the 255 characters a 256-byte buffer takes, so a 300-character line arrives as a first
// piece of 255 without its newline, goes over this limit and is refused instead of being read as
// two lines.
constexpr size_t kLongestLine = 250;

// Shifts the text down in place, terminator included, so the pointer the caller holds stays the
// start: "  a=b" skips 2 and becomes "a=b".
char* IniTrimLeft(char* text) {
    size_t skip = 0;
    while (text[skip] && std::isspace(static_cast<unsigned char>(text[skip]))) ++skip;
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

// Writes zeros from the end; a text of only spaces ends empty.
char* IniTrimRight(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
    return text;
}

// The cut to 31 comes before trimming, so spaces before the '=' or ']' count toward the 32-byte
// field.
static void CopyName(char* out, const char* from, size_t length) {
    if (length > 31) length = 31;
    std::memcpy(out, from, length);
    out[length] = 0;
}

// Adds a section after the last one; returns it, or nullptr out of memory.
static IniSection* AddSection(IniFile* ini, IniSection* last, const char* name, size_t length) {
    auto* s = static_cast<IniSection*>(MemAlloc(sizeof(IniSection)));
    if (!s) return nullptr;
    CopyName(s->name, name, length);
    IniTrimLeft(s->name);
    IniTrimRight(s->name);
    // The new section goes after the previous one read, or becomes the first; a later section with
    // a repeated name is kept but never found, since IniFindSection answers the first match.
    if (last) last->next = s;
    else ini->first = s;
    return s;
}

// Appends a key at *tail, the end of the section being read, and moves the
// tail past it: the list is never walked again, so a long file reads in time
// proportional to its keys.
static bool AddKey(IniKey**& tail, char* line, char* equals) {
    auto* k = static_cast<IniKey*>(MemAlloc(sizeof(IniKey)));
    if (!k) return false;
    CopyName(k->name, line, static_cast<size_t>(equals - line));
    IniTrimLeft(k->name);
    IniTrimRight(k->name);
    // Only the first '=' splits the line, so "path = a=b" gives name "path" and value "a=b";
    // trailing spaces were already trimmed from the whole line.
    char* value = equals + 1;
    while (*value && std::isspace(static_cast<unsigned char>(*value))) ++value;
    size_t length = std::strlen(value);
    k->value = static_cast<char*>(MemAlloc(static_cast<uint32_t>(length + 1)));
    // On failure the key is dropped and the list is unchanged; IniLoad then answers 2.
    if (!k->value) {
        MemFree(k);
        return false;
    }
    std::memcpy(k->value, value, length + 1);
    *tail = k;
    // The tail now points at this key's next field, where the following key is linked.
    tail = &k->next;
    return true;
}

// A refused file is named in the log with the reason; the caller keeps
// its defaults.
static int Refuse(const char* fileName, const char* why) {
    DebugLog("settings file %s refused: %s", fileName, why);
    std::snprintf(g_refusal, sizeof g_refusal, "%s", why);
    return -1;
}

const char* IniRefusal() {
    return g_refusal;
}

int IniLoad(const char* fileName, IniFile* ini) {
    // Cleared first so IniRefusal tells only of this load; a null record answers -1 with no
    // reason.
    g_refusal[0] = 0;
    if (!ini) return -1;
    ini->current = nullptr;
    ini->first = nullptr;
    // Opened through whichever file table is current, so the file may be a member of a resource
    // set as well as a loose file.
    FileHandle f = CurrentFileTable->Open(fileName, "rt");
    if (!f) {
        // Something under the name that is no file to read is refused, as
        // the host's rule for the user's files says why.
        const std::string refused = host::FileOpenRefusal(fileName);
        // An empty reason means nothing is under the name (1); any reason makes it a refusal (-1).
        return refused.empty() ? 1 : Refuse(fileName, refused.c_str());
    }
    int result = 0;
    char why[64] = "";
    IniSection* section = nullptr;
    IniKey** tail = nullptr;  // where the current section's next key goes
    char line[kLineBuffer];
    // The bytes read so far, looked at every few lines (a line is at most
    // 255 of them) and at the end: the tree takes several bytes of memory
    // for each byte of the file.
    const long start = CurrentFileTable->Tell(f);
    auto tooLarge = [&] { return CurrentFileTable->Tell(f) - start > long(kIniLargestFile); };
    for (int number = 1; CurrentFileTable->GetLine(line, kLineBuffer, f); ++number) {
        // A break here leaves why empty, so the check after the loop writes the reason; up to 63
        // lines of 255 bytes may be read past the limit before it fires.
        if (number % 64 == 0 && tooLarge()) break;
        // This holds even inside a value or a comment; the size check after the loop then counts
        // only up to this line.
        if (std::strchr(line, '@')) break;  // "@" anywhere ends the file
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
        if (length > kLongestLine) {
            std::snprintf(why, sizeof why, "line %d is longer than %zu characters", number, kLongestLine);
            break;
        }
        IniTrimLeft(line);
        IniTrimRight(line);
        // After trimming, the shortest useful line is "a=b" or "[a]", so "x=" is skipped; ';'
        // marks a comment only as the first character.
        if (std::strlen(line) < 3 || line[0] == ';') continue;
        if (line[0] == '[') {
            char* close = std::strchr(line, ']');
            // A '[' with no ']' is skipped, and text after the ']' is ignored.
            if (!close) continue;
            // Only "[]" is refused: "[ ]" passes here and trims to a section with an empty name.
            if (close == line + 1) {
                std::snprintf(why, sizeof why, "line %d names an empty section", number);
                break;
            }
            IniSection* added = AddSection(ini, section, line + 1, static_cast<size_t>(close - line - 1));
            if (!added) {
                result = 2;
                break;
            }
            section = added;
            tail = &section->firstKey;
            continue;
        }
        char* equals = std::strchr(line, '=');
        // Keys before the first section and lines without '=' are skipped.
        if (!section || !equals) continue;
        if (!AddKey(tail, line, equals)) {
            result = 2;
            break;
        }
    }
    if (result == 0 && !why[0] && tooLarge())
        std::snprintf(why, sizeof why, "larger than %zu bytes", kIniLargestFile);
    CurrentFileTable->Close(f);
    // A refusal outranks the other results; after a refusal or an out-of-memory stop, the sections
    // and keys read so far stay in the record, so IniFree is still needed.
    return why[0] ? Refuse(fileName, why) : result;
}

IniSection* IniFindSection(const char* name, IniFile* ini) {
    if (!ini || !name) return nullptr;
    // The match ignores case and the first section with the name wins.
    for (IniSection* s = ini->first; s; s = s->next)
        if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
}

int IniSelectSection(const char* name, IniFile* ini) {
    IniSection* s = IniFindSection(name, ini);
    // On a miss the current section is left as it was.
    if (!s) return 0;
    ini->current = s;
    return 1;
}

static bool IsYes(const char* text) {
    // strtol stops at the first non-digit, so "1", "01" and "1abc" are all yes, while "2" is not.
    if (std::strtol(text, nullptr, 10) == 1) return true;
    for (const char* word : {"yes", "ok", "y", "true"})
        if (strcasecmp(text, word) == 0) return true;
    return false;
}

IniResult* IniFindValue(const char* key, int type, IniFile* ini) {
    if (!ini || !ini->current || !key || type < 0 || type > 3) return nullptr;
    for (IniKey* k = ini->current->firstKey; k; k = k->next) {
        // The first key of that name in the current section wins.
        if (strcasecmp(k->name, key) != 0) continue;
        switch (type) {
        case kIniBool: g_result.boolean = IsYes(k->value) ? 1 : 0; break;
        case kIniInt: {
            // A 32-bit string-to-long: values beyond its range saturate.
            long v = std::strtol(k->value, nullptr, 0);
            g_result.integer = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
            break;
        }
        case kIniText: g_result.text = k->value; break;
        case kIniHex: {
            unsigned long v = 0;
            // A value that does not parse is still found and answers 0.
            g_result.hex = std::sscanf(k->value, "%lx", &v) == 1 ? static_cast<uint32_t>(v) : 0;
            break;
        }
        }
        return &g_result;
    }
    return nullptr;
}

int IniReadByte(const char* key, IniFile* ini, uint8_t* out) {
    IniResult* r = IniFindValue(key, kIniInt, ini);
    if (!r) return 0;
    *out = static_cast<uint8_t>(r->integer & 0xFF);
    return 1;
}

int IniReadInt(const char* key, IniFile* ini, int32_t* out) {
    IniResult* r = IniFindValue(key, kIniInt, ini);
    if (!r) return 0;
    *out = r->integer;
    return 1;
}

int IniReadHex(const char* key, IniFile* ini, uint32_t* out) {
    IniResult* r = IniFindValue(key, kIniHex, ini);
    if (!r) return 0;
    *out = r->hex;
    return 1;
}

int IniReadBool(const char* key, IniFile* ini, uint8_t* out) {
    IniResult* r = IniFindValue(key, kIniBool, ini);
    if (!r) return 0;
    *out = r->boolean;
    return 1;
}

// These Get forms answer 0 for a missing key, which cannot be told apart from a stored 0.
uint32_t IniGetHex(const char* key, IniFile* ini) {
    IniResult* r = IniFindValue(key, kIniHex, ini);
    return r ? r->hex : 0;
}

int32_t IniGetInt(const char* key, IniFile* ini) {
    IniResult* r = IniFindValue(key, kIniInt, ini);
    return r ? r->integer : 0;
}

int IniGetBool(const char* key, IniFile* ini) {
    IniResult* r = IniFindValue(key, kIniBool, ini);
    return r ? r->boolean : 0;
}

const char* IniGetString(const char* key, IniFile* ini) {
    IniResult* r = IniFindValue(key, kIniText, ini);
    return r ? r->text : nullptr;
}

const char* IniGetText(const char* key, IniFile* ini) {
    return IniGetString(key, ini);
}

void IniFreeNodes(IniKey* first) {
    while (first) {
        IniKey* next = first->next;
        MemFree(first->value);
        MemFree(first);
        first = next;
    }
}

void IniFree(IniFile* ini) {
    if (!ini) return;
    IniSection* s = ini->first;
    while (s) {
        IniSection* next = s->next;
        IniFreeNodes(s->firstKey);
        MemFree(s);
        s = next;
    }
    // Reset so the record can be loaded again, or freed twice without effect.
    ini->first = nullptr;
    ini->current = nullptr;
}
