/*
 * Checks the platform's small helpers against a headless host in a temporary directory. The tests
 * cover byte order and integer math, text and path functions, line loading, array edits, files on
 * disk and on mapped drives, directory search, IFF forms, text wrapping, call helpers and the
 * browser path cut from a command. Helpers that open files go through CurrentFileTable, which
 * several tests set to PlainFileTable first.
 */
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/utils.h"
#include "program/winmain.h"
#include "test_support.h"

#include <cstring>
#include <string>
#include <vector>

using UtilsTest = test::HeadlessTest;

TEST_F(UtilsTest, ByteOrderAndNumbers) {
    uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
    // The first four bytes reverse: 12 34 56 78 becomes 78 56 34 12.
    SwapBytes32(b, 1);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[3], 0x12);
    // SwapBytes16 returns the pointer past the words it swapped: b + 4 plus one 2-byte word is b +
    // 6, and AA BB becomes BB AA.
    EXPECT_EQ(SwapBytes16(b + 4, 1), b + 6);
    EXPECT_EQ(b[4], 0xBB);
    EXPECT_EQ(IntPower(3, 4), 81);
    EXPECT_EQ(IntPower(7, 0), 1);
    EXPECT_EQ(DecimalDigits(0), 1);
    EXPECT_EQ(DecimalDigits(99), 2);
    EXPECT_EQ(DecimalDigits(9999), 4);
    EXPECT_EQ(FixedPower8(512, 2), 2048);  // 2.0 * 2.0 * 2.0 in 8.8
    // IntSqrt rounds down: 9 * 9 = 81 fits within 99 while 10 * 10 = 100 does not, and 65535
    // squared is the largest square below 2^32.
    EXPECT_EQ(IntSqrt(99), 9u);
    EXPECT_EQ(IntSqrt(0xFFFFFFFFu), 65535u);
    EXPECT_EQ(ParseBinary("1011"), 11);
}

TEST_F(UtilsTest, TextAndPaths) {
    char out[64];
    EXPECT_STREQ(SetExtension(out, "logo.jpg", "png"), "logo.png");
    EXPECT_STREQ(SetExtension(out, "logo", "png"), "logo.png");
    // The extension starts at the first dot, not the last.
    EXPECT_STREQ(FindExtension("a.b.c"), ".b.c");
    EXPECT_EQ(StrCmpNoCase("Hello", "hELLO"), 0);
    EXPECT_LT(StrCmpNoCase("abc", "abd"), 0);
    EXPECT_GT(StrCmpNoCase("abcd", "ABC"), 0);
    char t[] = "MiXeD 1";
    // StrUpper and StrLower change t in place and return it, so the second call works on the first
    // call's result.
    EXPECT_STREQ(StrUpper(t), "MIXED 1");
    EXPECT_STREQ(StrLower(t), "mixed 1");
    EXPECT_STREQ(GetFileName("c:\\dir\\sub/file.txt"), "file.txt");
    EXPECT_STREQ(GetFileName("plain"), "plain");
    char p[] = ".\\ms22\\mission.mpl";
    // The path is cut in place at its last separator, which is removed too.
    EXPECT_STREQ(StripFileName(p), ".\\ms22");
}

TEST_F(UtilsTest, TextLinesStopAtTheAtSign) {
    // The line that starts with @ ends the reading, so neither third nor fourth comes back.
    WriteFile("lines.txt", "first\r\nsecond\t\n@third\nfourth\n");
    CurrentFileTable = &PlainFileTable;
    FileHandle f = CurrentFileTable->Open("lines.txt", "rb");
    StringList list = LoadTextLines(f, 10, 0);
    CurrentFileTable->Close(f);
    ASSERT_EQ(CountList(list), 2);
    EXPECT_STREQ(list[0], "first");
    EXPECT_STREQ(list[1], "second");  // trailing control characters removed
    FreeStringList(list);

    f = CurrentFileTable->Open("lines.txt", "rb");
    list = LoadTextLines(f, 1, 3);
    CurrentFileTable->Close(f);
    ASSERT_EQ(CountList(list), 1);
    EXPECT_STREQ(list[0], "fi");  // the line reader takes length - 1 characters
    FreeStringList(list);
}

TEST_F(UtilsTest, ArrayItems) {
    int a[5] = {1, 2, 3, 4, 0};
    // Removing index 1 of 4 items moves the rest down, giving 1 3 4.
    RemoveArrayItem(a, 1, sizeof(int), 4);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 3);
    EXPECT_EQ(a[2], 4);
    int item = 9;
    // Inserting at 0 among 3 items moves them up, giving 9 1 3 4.
    InsertArrayItem(a, 0, sizeof(int), &item, 3);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[3], 4);
}

TEST_F(UtilsTest, FilesOnDisk) {
    WriteFile("f.bin", "12345");
    std::filesystem::create_directory(dir_ / "folder");
    // The name is matched without regard to letter case.
    EXPECT_EQ(FileExists("F.BIN"), 1);
    EXPECT_EQ(FileExists("folder"), 0);  // a directory is not a file
    EXPECT_EQ(FileExists("none"), 0);
    host::File* f = host::FileOpen("f.bin", "rb");
    host::FileSeek(f, 2, SEEK_SET);
    EXPECT_EQ(FileLength(f), 5);
    EXPECT_EQ(host::FileTell(f), 2);  // the position is kept

    CurrentFileTable = &PlainFileTable;
    host::File* to = host::FileOpen("copy.bin", "wb");
    // The copy starts at f's position 2, so the bytes 3 and 4 are copied.
    EXPECT_EQ(CopyFileData(to, f, 2), 2);
    host::FileClose(to);
    host::FileClose(f);
    EXPECT_EQ(ReadFile("copy.bin"), "34");

    // Descriptions go into descript.ion in the file's own directory, one line each, with the
    // directory part of the name left out.
    AddFileDescription("folder\\save.000", "Level two");
    AddFileDescription("folder\\save.001", "Level three");
    EXPECT_EQ(ReadFile("folder/descript.ion"), "save.000 Level two\nsave.001 Level three\n");
}

TEST_F(UtilsTest, CopyLargerThanOneStep) {
    std::string big(200000, 'q');
    // One differing byte deep in the data shows whether every step of the copy landed in its
    // place.
    big[150000] = 'Z';
    WriteFile("big.bin", big);
    CurrentFileTable = &PlainFileTable;
    host::File* from = host::FileOpen("big.bin", "rb");
    host::File* to = host::FileOpen("big.out", "wb");
    EXPECT_EQ(CopyFileData(to, from, 200000), 200000);
    host::FileClose(from);
    host::FileClose(to);
    EXPECT_EQ(ReadFile("big.out"), big);
}

TEST_F(UtilsTest, FindOnDrives) {
    WriteFile("here.res", "x");
    EXPECT_STREQ(FindOnDrives("here.res"), "here.res");
    std::filesystem::create_directories(dir_ / "cd");
    std::filesystem::create_directories(dir_ / "net");
    WriteFile("cd/data.res", "x");
    WriteFile("net/data.res", "x");
    // ClearDrives drops drive C as well, leaving only the two drives mapped below.
    host::ClearDrives();
    host::MapDrive('R', (dir_ / "net").string(), host::DRIVE_REMOTE);  // not searched
    host::MapDrive('S', (dir_ / "cd").string(), host::DRIVE_CDROM);
    // Only the CD-ROM drive is searched; the match is named with its drive letter and without the
    // leading .\\.
    EXPECT_STREQ(FindOnDrives(".\\data.res"), "S:\\data.res");
    EXPECT_STREQ(FindOnDrives(".\\gone.res"), "gone.res");
    WorkBuffer = static_cast<char*>(std::calloc(1, kWorkBufferSize));
    EXPECT_STREQ(FindOnDrives("data.res"), "S:\\data.res");
    // With a work buffer present, the answer is written 1024 bytes into it; the buffer is then
    // freed and reset to null.
    EXPECT_EQ(FindOnDrives("data.res"), WorkBuffer + 1024);
    std::free(WorkBuffer);
    WorkBuffer = nullptr;
}

TEST_F(UtilsTest, DirectorySearch) {
    WriteFile("s/a1.sav", "");
    WriteFile("s/A2.SAV", "");
    WriteFile("s/b.txt", "");
    FindRecord r;
    // FindFirst answers 0 on a match and 1 when nothing matches. The pattern matches names
    // regardless of letter case, and b.txt is left out.
    ASSERT_EQ(FindFirst("s\\*.sav", &r), 0);
    std::vector<std::string> names = {r.name};
    while (FindNext(&r) == 0) names.push_back(r.name);
    FindEnd(&r);
    EXPECT_EQ(names, (std::vector<std::string>{"A2.SAV", "a1.sav"}));
    EXPECT_EQ(FindFirst("s\\?.txt", &r), 0);
    FindEnd(&r);
    EXPECT_EQ(FindFirst("s\\*.none", &r), 1);
}

namespace {

// The chunk callback is a lambda without captures, so it reports into this global.
std::vector<std::pair<uint32_t, uint32_t>> g_chunks;

// Packs the four characters in memory order into a uint32, the form in which ids reach the reader
// and its callback.
uint32_t Id(const char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

// Builds an IFF FORM in memory. Sizes are 4-byte big-endian, a chunk of odd size is followed by a
// zero byte that its size leaves out, and the form size counts the type and every chunk. A BMHD
// chunk with 5 bytes of data takes 8 + 5 + 1 = 14 bytes.
std::string Iff(const std::string& type, const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body = type;
    for (const auto& [id, data] : chunks) {
        uint32_t n = static_cast<uint32_t>(data.size());
        body += id;
        body += char(n >> 24);
        body += char(n >> 16);
        body += char(n >> 8);
        body += char(n);
        body += data;
        if (n & 1) body += '\0';
    }
    uint32_t n = static_cast<uint32_t>(body.size());
    return std::string("FORM") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + body;
}

}  // namespace

TEST_F(UtilsTest, IffChunksWithOddSizes) {
    WriteFile("pic.lbm", Iff("PBM ", {{"BMHD", "12345"}, {"BODY", "xy"}}));
    CurrentFileTable = &PlainFileTable;
    IffReader reader{CurrentFileTable->Open("pic.lbm", "rb"), nullptr, 0, Id("PBM ")};
    g_chunks.clear();
    reader.chunk = [](const uint8_t*, uint32_t id, uint32_t size) { g_chunks.emplace_back(id, size); };
    // 1 means the form was read; the reader hands each chunk's id and padded size to the callback.
    EXPECT_EQ(IffReadForm(&reader), 1);
    CurrentFileTable->Close(reader.file);
    ASSERT_EQ(g_chunks.size(), 2u);
    EXPECT_EQ(g_chunks[0], std::make_pair(Id("BMHD"), 6u));  // 5 read as 6
    EXPECT_EQ(g_chunks[1], std::make_pair(Id("BODY"), 2u));

    reader.file = CurrentFileTable->Open("pic.lbm", "rb");
    reader.formType = Id("ILBM");
    // The same file answers -2 when another form type is expected.
    EXPECT_EQ(IffReadForm(&reader), -2);
    CurrentFileTable->Close(reader.file);

    WriteFile("bad.lbm", "NOPE....PBM ");
    reader.file = CurrentFileTable->Open("bad.lbm", "rb");
    EXPECT_EQ(IffReadForm(&reader), -1);
    CurrentFileTable->Close(reader.file);

    std::string huge = Iff("PBM ", {});
    huge += "BODY\x7F\xFF\xFF\xF0";
    WriteFile("huge.lbm", huge);
    reader.file = CurrentFileTable->Open("huge.lbm", "rb");
    reader.formType = Id("PBM ");
    EXPECT_EQ(IffReadForm(&reader), -3);  // a chunk larger than the file
    CurrentFileTable->Close(reader.file);

    // 0xFFFFFFFF is odd: padded it must not wrap to an empty chunk whose
    // data would then be read as further chunk headers.
    std::string wrap = Iff("PBM ", {});
    wrap += std::string("BODY\xFF\xFF\xFF\xFF", 8) + "CMAP" + std::string(4, '\0');
    WriteFile("wrap.lbm", wrap);
    g_chunks.clear();
    reader.file = CurrentFileTable->Open("wrap.lbm", "rb");
    EXPECT_EQ(IffReadForm(&reader), -3);
    CurrentFileTable->Close(reader.file);
    // The chunk is refused before its callback runs, so nothing is recorded.
    EXPECT_TRUE(g_chunks.empty());
}

TEST_F(UtilsTest, WrapTextAtWhiteSpace) {
    static std::vector<std::string> lines;
    static std::vector<int> numbers;
    lines.clear();
    numbers.clear();
    const char* a = "the quick brown fox";
    const char* b = "short";
    char* list[] = {const_cast<char*>(a), const_cast<char*>(b), nullptr};
    // Lines are numbered across all items of the list, and each line is passed as a start and a
    // length rather than as a terminated string. A width of 10 breaks the first item at a space
    // into two lines of 9 characters.
    WrapText(list,
             [](const char* line, int number, int length) {
                 lines.emplace_back(line, length);
                 numbers.push_back(number);
             },
             10);
    EXPECT_EQ(lines, (std::vector<std::string>{"the quick", "brown fox", "short"}));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(UtilsTest, SmallCalls) {
    EXPECT_EQ(CallWith([](int32_t v) { return v * 2; }, 21), 42);
    CallRecordData r{[](int32_t v) { return v + 1; }, 41};
    // CallRecord calls the record's function with its stored value: 41 + 1.
    EXPECT_EQ(CallRecord(&r), 42);
    uint8_t buf[8];
    FillBytes(buf, 0xAB, 8);
    EXPECT_EQ(buf[7], 0xAB);
    ZeroBytes(buf, 4);
    EXPECT_EQ(buf[3], 0);
    CopyBytes(buf + 4, buf, 4);
    EXPECT_EQ(buf[7], 0);
    EXPECT_EQ(ReturnZero(), 0);
    volatile int32_t flag[3] = {0, 0, 1};
    WaitForFlag(flag);  // already set: returns at once
}

// The browser's path is cut out of the registry's open command.
TEST_F(UtilsTest, TheBrowserPathIsCutOutOfItsCommand) {
    struct Case {
        const char* command;
        size_t size;
        const char* path;
    };
    // Quoted paths are taken from inside the quotes, with leading doubled quotes skipped. An
    // unquoted command ends before its first -, and the space before it is dropped, so a dash
    // within a path cuts the path too, while %1 without a dash is kept. A size of 5 leaves room
    // for four characters and the terminator.
    const Case cases[] = {
        {"\"C:\\Program Files\\Web\\web.exe\" -url \"%1\"", 260, "C:\\Program Files\\Web\\web.exe"},
        {"C:\\Web\\web.exe -osint -url \"%1\"", 260, "C:\\Web\\web.exe"},
        {"C:\\Web\\web.exe %1", 260, "C:\\Web\\web.exe %1"},
        {"\"\"/usr/bin/web\"", 260, "/usr/bin/web"},
        {"/usr/bin/my-web", 260, "/usr/bin/my"},
        {"", 260, ""},
        {"/usr/bin/web", 5, "/usr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        char out[260];
        // The answer is the output buffer itself.
        EXPECT_EQ(BrowserExecutable(c.command, out, c.size), out);
        EXPECT_STREQ(out, c.path);
    }
}
