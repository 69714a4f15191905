/*
 * Tests the utility layer section by section. It covers text conversions, Windows version codes,
 * CRCs, path joining and folder creation, and file writing. It also covers gzip packing, refusal
 * of devices and pipes, shell deletion, access lists, proxy settings, the clipboard, the
 * main-window getter and the colour dialog. Most file tests work inside a testsupport::TempDir and
 * read the results back as raw bytes. Tests that change process-wide state, such as the current
 * folder, the registry or the window getter, put it back before they end.
 */
#include "misc/utils.h"
#include "misc/geometry.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

using namespace velm::misc;

// ---- conversions -------------------------------------------------------------

TEST(Conversions, Utf8RoundTripKeepsEveryPlane)
{
    // Includes a character outside the basic plane, held in 16-bit wchar_t as a surrogate pair,
    // which must become one four-byte UTF-8 sequence and come back intact.
    const std::wstring text = L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600 end";
    std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 end");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(Conversions, StopAtTerminatorAndHandleEmpty)
{
    // The explicit lengths include an embedded null, and conversion stops there.
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");
    // The buffer forms accept null and return an empty string.
    EXPECT_STREQ(AnsiToWideBuffer(nullptr), L"");
    EXPECT_STREQ(WideToAnsiBuffer(nullptr), "");
}

TEST(Conversions, GivenCodePageIsUsed)
{
    // 0xE9 is e-acute in Western European 1252; 0xE0 0xA4 0x85 a Devanagari letter in UTF-8.
    EXPECT_EQ(NarrowToWide("caf\xe9", 1252), L"caf\u00e9");
    EXPECT_EQ(WideToNarrow(L"caf\u00e9", 1252), "caf\xe9");
    EXPECT_EQ(NarrowToWide("\xe0\xa4\x85", CP_UTF8), L"\u0905");
    EXPECT_EQ(AnsiToWide("plain ascii"), L"plain ascii");
    EXPECT_EQ(WideToAnsi(L"plain ascii"), "plain ascii");
}

TEST(Conversions, TextsLongerThanTheOldBuffersAreNotCut)
{
    // 100000 characters plus one non-ASCII character at the very end, so any cut shows as a lost
    // last character.
    std::wstring longText(100000, L'x');
    longText += L"\u00e9";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(longText)), longText);
    std::string narrow(40000, 'y');
    // The wide result has exactly as many characters as the narrow source.
    EXPECT_EQ(std::wcslen(AnsiToWideBuffer(narrow.c_str())), narrow.size());
}

TEST(Conversions, RotatingBuffersHoldEightResults)
{
    std::vector<const wchar_t*> results;
    // Each call returns the next of eight buffers in turn, so a result stays valid only through
    // the next seven calls.
    for (int i = 0; i < 9; ++i) results.push_back(AnsiToWideBuffer(std::to_string(i).c_str()));
    // The first eight are all still valid together.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(std::wstring(results[i]), std::to_wstring(i));
    // The ninth call reused the first buffer.
    EXPECT_EQ(results[0], results[8]);
    // The reused buffer now holds the ninth result.
    EXPECT_STREQ(results[0], L"8");

    std::vector<const char*> narrow;
    // The narrow ring behaves the same way for inputs 0, 11 and so on up to 88, where the ninth
    // overwrites the first.
    for (int i = 0; i < 9; ++i) narrow.push_back(WideToAnsiBuffer(std::to_wstring(i * 11).c_str()));
    EXPECT_STREQ(narrow[7], "77");
    EXPECT_STREQ(narrow[0], "88");
}

TEST(Conversions, ThreadsDoNotShareBuffers)
{
    // Two threads converting at once must each see only their own texts.
    auto worker = [](wchar_t letter, bool* ok) {
        // Each thread converts only its own letter; if the rings were shared, one thread could
        // read the other's text.
        std::wstring expected(300, letter);
        std::string narrow(300, static_cast<char>(letter));
        for (int i = 0; i < 3000; ++i) {
            const wchar_t* a = AnsiToWideBuffer(narrow.c_str());
            std::wstring b = Utf8ToWide(narrow);
            const char* c = WideToAnsiBuffer(expected.c_str());
            // Stops at the first mismatch and reports it through the flag.
            if (expected != a || expected != b || narrow != c) {
                *ok = false;
                return;
            }
        }
    };
    bool ok1 = true, ok2 = true;
    std::thread t1(worker, L'a', &ok1);
    std::thread t2(worker, L'b', &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

// ---- version -----------------------------------------------------------------

TEST(WindowsVersion, MappingTable)
{
    struct Case { DWORD platform, major, minor; int code; };
    // Each row gives platform, major, minor and the expected code. Combinations the mapping does
    // not list give 0: 4.20 on the 9x platform, NT 5.3, 6.1 and 6.3, and the unknown platform 7.
    // NT 7.0 and 10.0 share one code.
    const Case cases[] = {
        {VER_PLATFORM_WIN32s, 3, 1, 1},       {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 2},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 3}, {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 4},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 20, 0}, {VER_PLATFORM_WIN32_NT, 3, 51, 5},
        {VER_PLATFORM_WIN32_NT, 4, 0, 5},     {VER_PLATFORM_WIN32_NT, 5, 0, 6},
        {VER_PLATFORM_WIN32_NT, 5, 1, 7},     {VER_PLATFORM_WIN32_NT, 5, 2, 8},
        {VER_PLATFORM_WIN32_NT, 6, 0, 9},     {VER_PLATFORM_WIN32_NT, 6, 1, 0},
        {VER_PLATFORM_WIN32_NT, 6, 3, 0},     {VER_PLATFORM_WIN32_NT, 5, 3, 0},
        {VER_PLATFORM_WIN32_NT, 7, 0, 10},    {VER_PLATFORM_WIN32_NT, 10, 0, 10},
        {7, 5, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapWindowsVersion(c.platform, c.major, c.minor), c.code)
            << c.platform << " " << c.major << "." << c.minor;
}

// The user-data rule: everything from 2000 on, including the NT versions the
// codes leave at 0; never 95, 98, ME or NT 4.
TEST(WindowsVersion, CurrentSystems)
{
    struct Case { DWORD platform, major, minor; bool current; };
    // Each row gives platform, major, minor and whether the system counts as current. NT 5.3 is
    // not current although it comes after 5.0, and the unknown platform 7 is not either.
    const Case cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, false}, {VER_PLATFORM_WIN32_NT, 4, 0, false},
        {VER_PLATFORM_WIN32_NT, 5, 0, true},        {VER_PLATFORM_WIN32_NT, 6, 0, true},
        {VER_PLATFORM_WIN32_NT, 6, 1, true},        {VER_PLATFORM_WIN32_NT, 6, 2, true},
        {VER_PLATFORM_WIN32_NT, 6, 3, true},        {VER_PLATFORM_WIN32_NT, 10, 0, true},
        {VER_PLATFORM_WIN32_NT, 5, 3, false},       {7, 10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCurrentWindowsVersion(c.platform, c.major, c.minor), c.current)
            << c.platform << " " << c.major << "." << c.minor;
    // Wine reports NT 6.1: its codes say 0, the rule says current.
    EXPECT_TRUE(IsCurrentWindows());
}

TEST(WindowsVersion, ServicePackText)
{
    // The number after the text is taken, and empty, null or digit-free text gives 0.
    EXPECT_EQ(ParseServicePack(L"Service Pack 2"), 2);
    EXPECT_EQ(ParseServicePack(L""), 0);
    EXPECT_EQ(ParseServicePack(nullptr), 0);
    EXPECT_EQ(ParseServicePack(L"Beta"), 0);
    auto version = GetWindowsVersion();
    // The first value must lie in the code range 0..10 seen above.
    EXPECT_GE(version.first, 0);
    EXPECT_LE(version.first, 10);
}

// ---- CRC -----------------------------------------------------------------------

TEST(Crc, KnownValues)
{
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(CalcCRC(3, abc), 0xCA6598D0u);
    // A zero length gives 0 whatever the pointer, null included.
    EXPECT_EQ(CalcCRC(0, abc), 0u);
    EXPECT_EQ(CalcCRC(0, nullptr), 0u);
}

TEST(Crc, FileMatchesBufferAndMissingFileIsMinusOne)
{
    testsupport::TempDir dir;
    std::string bytes;
    // 200000 bytes whose pattern does not repeat every 256 bytes, because the i >> 8 term shifts
    // each block.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7 + (i >> 8)));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"data.bin"), bytes));
    unsigned expected = CalcCRC(static_cast<unsigned>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()));
    // CalcFileCRC returns an int so that -1 can mean failure; the cast lets the full range be
    // compared with the buffer CRC.
    EXPECT_EQ(static_cast<unsigned>(CalcFileCRC(dir.File(L"data.bin"))), expected);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"empty.bin"), ""));
    // An empty file matches the zero-length buffer value of 0.
    EXPECT_EQ(CalcFileCRC(dir.File(L"empty.bin")), 0);
    EXPECT_EQ(CalcFileCRC(dir.File(L"missing.bin")), -1);
}

// ---- paths -----------------------------------------------------------------------

TEST(Paths, AppendPathInsertsOneBackslash)
{
    struct Case { const wchar_t* folder; const wchar_t* path; const wchar_t* expected; };
    // Exactly one backslash joins folder and path, whether or not either side already has one. An
    // empty folder leaves the path as it is.
    const Case cases[] = {
        {L"C:\\data", L"saves", L"C:\\data\\saves"},
        {L"C:\\data\\", L"saves", L"C:\\data\\saves"},
        {L"C:\\data", L"\\saves", L"C:\\data\\saves"},
        {L"C:\\data", L"a\\b.xml", L"C:\\data\\a\\b.xml"},
        {L"saves", L"profile1", L"saves\\profile1"},
        {L"", L"file.txt", L"file.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppendPath(c.folder, c.path), c.expected) << c.folder << " + " << c.path;
}

TEST(Paths, AppendPathKeepsLongPaths)
{
    // 303 characters, longer than MAX_PATH.
    std::wstring folder = L"C:\\" + std::wstring(300, L'f');
    EXPECT_EQ(AppendPath(folder, L"name.txt"), folder + L"\\name.txt");
    EXPECT_EQ(AppendPath(folder + L"\\", L"name.txt"), folder + L"\\name.txt");
}

TEST(Paths, CheckExistPath)
{
    testsupport::TempDir dir;
    // Folders count as existing, just as files do.
    EXPECT_TRUE(CheckExistPath(dir.Path()));
    EXPECT_FALSE(CheckExistPath(dir.File(L"nothing")));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"f"), "x"));
    EXPECT_TRUE(CheckExistPath(dir.File(L"f")));
}

TEST(Paths, CreateFoldersForPathMakesEveryMissingFolder)
{
    testsupport::TempDir dir;
    // Both separators are accepted; folders a, b and c are made, but the file named last is not.
    EXPECT_TRUE(CreateFoldersForPath(dir.File(L"a\\b/c\\file.txt")));
    EXPECT_TRUE(CheckExistPath(dir.File(L"a\\b\\c")));
    EXPECT_FALSE(CheckExistPath(dir.File(L"a\\b\\c\\file.txt")));
    // Existing folders are fine; a bare name does nothing.
    EXPECT_TRUE(CreateFoldersForPath(dir.File(L"a\\b\\other.txt")));
    EXPECT_TRUE(CreateFoldersForPath(L"plain.txt"));
}

namespace {
// Runs a block with the current folder moved into 'folder'.
struct CurrentFolderScope {
    // Holds the folder to return to; the destructor restores it even when an assertion ends the
    // test early.
    wchar_t previous[1024];
    explicit CurrentFolderScope(const std::wstring& folder)
    {
        GetCurrentDirectoryW(1024, previous);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolderScope() { SetCurrentDirectoryW(previous); }
};
} // namespace

// ---- writing files ---------------------------------------------------------------

TEST(WriteFileText, UnicodeWritesMarkOnlyWhenNotAppending)
{
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"u.txt");
    // Arguments are path, text, append and unicode. UTF-16 little-endian follows the FF FE mark:
    // the euro sign U+20AC is stored as AC 20, and the newline stays a single 0A 00 with no
    // carriage return.
    ASSERT_TRUE(WriteFile(path, L"A\u20ac\n", false, true));
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(path, bytes));
    EXPECT_EQ(bytes, std::string("\xFF\xFE" "A\0\xAC\x20\n\0", 8));
    // Appending in unicode mode adds no second mark.
    ASSERT_TRUE(WriteFile(path, L"B", true, true));
    ASSERT_TRUE(testsupport::ReadBytes(path, bytes));
    EXPECT_EQ(bytes, std::string("\xFF\xFE" "A\0\xAC\x20\n\0B\0", 10));
}

TEST(WriteFileText, AnsiTextGetsCrLfAndAppends)
{
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"a.txt");
    // ANSI mode turns each \n into \r\n, in the first write and in the appended one.
    ASSERT_TRUE(WriteFile(path, L"one\ntwo", false, false));
    ASSERT_TRUE(WriteFile(path, L"\nthree", true, false));
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(path, bytes));
    EXPECT_EQ(bytes, "one\r\ntwo\r\nthree");
    // Not appending truncates.
    ASSERT_TRUE(WriteFile(path, L"x", false, false));
    ASSERT_TRUE(testsupport::ReadBytes(path, bytes));
    EXPECT_EQ(bytes, "x");
}

TEST(WriteFileText, RelativePathTwoFoldersDeepCreatesThem)
{
    testsupport::TempDir dir;
    CurrentFolderScope scope(dir.Path());
    // A relative name two folders deep is resolved against the current folder, and both folders
    // are made.
    ASSERT_TRUE(WriteFile(L"one\\two\\file.txt", L"hi", false, false));
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"one\\two\\file.txt"), bytes));
    EXPECT_EQ(bytes, "hi");
}

TEST(WriteFileBytes, WritesAppendsAndReportsFailure)
{
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"sub\\b.bin");
    // The byte form takes path, data, size and append. It writes the embedded null as data and
    // makes the missing sub folder.
    ASSERT_TRUE(WriteFile(path, "a\0b", 3, false));
    ASSERT_TRUE(WriteFile(path, "cd", 2, true));
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(path, bytes));
    EXPECT_EQ(bytes, std::string("a\0bcd", 5));
    // Null data with a nonzero size is refused, and so is a negative size.
    EXPECT_FALSE(WriteFile(path, nullptr, 4, false));
    EXPECT_FALSE(WriteFile(path, "x", -1, false));
    // A folder in the way cannot be opened as a file.
    EXPECT_FALSE(WriteFile(dir.File(L"sub"), "x", 1, false));
    EXPECT_FALSE(WriteFile(dir.File(L"sub"), L"x", false, true));
}

// ---- gzip ------------------------------------------------------------------------

TEST(Gzip, RoundTripOfLargeAndEmptyFiles)
{
    testsupport::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 31) ^ (i >> 5));  // several 32K pieces
    // Runs once with the large content and once with an empty file.
    for (const std::string& content : {bytes, std::string()}) {
        ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"in.bin"), content));
        ASSERT_TRUE(Compress(dir.File(L"in.bin"), dir.File(L"c.gz")));
        std::string packed;
        ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"c.gz"), packed));
        ASSERT_GE(packed.size(), 2u);
        // The output starts with the gzip signature bytes 1F 8B.
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
        ASSERT_TRUE(Uncompress(dir.File(L"c.gz"), dir.File(L"out.bin")));
        std::string back;
        ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"out.bin"), back));
        EXPECT_EQ(back, content);
    }
}

TEST(Gzip, NonAnsiPathsWork)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"in.bin"), "hello"));
    // Names in CJK and Cyrillic script, which no single ANSI code page need hold, must still open
    // in both directions.
    std::wstring target = dir.File(L"\u65e5\u672c.gz");
    ASSERT_TRUE(Compress(dir.File(L"in.bin"), target));
    ASSERT_TRUE(Uncompress(target, dir.File(L"\u0436.bin")));
    std::string back;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"\u0436.bin"), back));
    EXPECT_EQ(back, "hello");
}

TEST(Gzip, FailuresAreReported)
{
    testsupport::TempDir dir;
    // Missing inputs fail in both directions.
    EXPECT_FALSE(Compress(dir.File(L"missing"), dir.File(L"x.gz")));
    EXPECT_FALSE(Uncompress(dir.File(L"missing.gz"), dir.File(L"x")));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"in.bin"), std::string(1000, 'z')));
    // Target is a folder: cannot be written.
    CreateDirectoryW(dir.File(L"folder").c_str(), nullptr);
    // A folder as target fails in both directions.
    EXPECT_FALSE(Compress(dir.File(L"in.bin"), dir.File(L"folder")));
    ASSERT_TRUE(Compress(dir.File(L"in.bin"), dir.File(L"ok.gz")));
    EXPECT_FALSE(Uncompress(dir.File(L"ok.gz"), dir.File(L"folder")));
    // A damaged stream fails and leaves no half-written target behind.
    std::string packed;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"ok.gz"), packed));
    // XORs every byte after the first twelve and before the eight-byte gzip trailer, damaging the
    // compressed body.
    for (size_t i = 12; i < packed.size() - 8; ++i) packed[i] = static_cast<char>(packed[i] ^ 0x5A);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"bad.gz"), packed));
    EXPECT_FALSE(Uncompress(dir.File(L"bad.gz"), dir.File(L"bad.out")));
    EXPECT_FALSE(CheckExistPath(dir.File(L"bad.out")));
}

TEST(Gzip, SourceAsTargetIsRefusedAndKept)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"in.bin"), "keep me"));
    ASSERT_TRUE(Compress(dir.File(L"in.bin"), dir.File(L"in.gz")));
    std::string packed;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"in.gz"), packed));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // Moves into the temp folder so the relative source names resolve to the files there; the old
    // folder is restored after the loop.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    struct Case {
        const wchar_t* source;
        std::wstring target;
    };
    // Each target names its source file through a different spelling: the full path, other letter
    // case, a dot-dot detour through a folder that does not exist, and a forward slash.
    const Case cases[] = {
        {L"in.bin", dir.File(L"in.bin")},
        {L"in.bin", dir.File(L"IN.BIN")},
        {L"in.bin", L".\\sub\\..\\in.bin"},
        {L"in.bin", dir.Path() + L"/in.bin"},
        {L"in.gz", dir.File(L"In.Gz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToAnsi(c.source) << " -> " << WideToAnsi(c.target));
        testsupport::LogCapture log;
        EXPECT_FALSE(Compress(c.source, c.target));
        EXPECT_FALSE(Uncompress(c.source, c.target));
        // Each refusal is logged, and the checks after the loop show that neither file was
        // touched.
        EXPECT_TRUE(log.Contains(L"is both source and target"));
    }
    SetCurrentDirectoryW(current);
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"in.bin"), bytes));
    EXPECT_EQ(bytes, "keep me");
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"in.gz"), bytes));
    EXPECT_EQ(bytes, packed);
}

// ---- names that are not files on disk ------------------------------------------------

// Reading a device or a pipe may wait for good: every reader by name refuses them,
// with a report, and answers as for a missing file.
TEST(PlainFiles, DevicesAndPipesAreRefusedAsMissing)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"in.bin"), "data"));
    ASSERT_TRUE(Compress(dir.File(L"in.bin"), dir.File(L"in.gz")));
    // A pipe nobody writes to: a reader would wait on it.
    const wchar_t* pipeName = L"\\\\.\\pipe\\kesta_utils_probe";
    // Outbound only, one instance and blocking; nothing is ever written to it, so a reader that
    // opens it would wait.
    HANDLE pipe = CreateNamedPipeW(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                   nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // Device names in either letter case, with extensions, inside a folder and as device paths,
    // plus a device namespace path and the pipe.
    const std::wstring refused[] = {L"AUX", L"aux", L"AUX.txt", L"aux.tar.gz", L"C:\\folder\\AUX",
                                    dir.File(L"AUX.png"), L"NUL", L"nul.xml", L"CON", L"COM1", L"com1.log",
                                    L"LPT1", L"LPT1.txt", L"PRN", L"CONIN$", L"\\\\.\\AUX", L"\\\\.\\C:",
                                    L"\\\\?\\GLOBALROOT\\Device\\Null", pipeName};
    for (const std::wstring& name : refused) {
        SCOPED_TRACE(WideToAnsi(name));
        testsupport::LogCapture log;
        EXPECT_FALSE(CheckPlainFile(name, L"probe"));
        // The log line quotes the name after the caller's label.
        EXPECT_TRUE(log.Contains(L"probe: \"" + name + L"\" is not a file on disk"));
        EXPECT_EQ(CalcFileCRC(name), -1);
        EXPECT_FALSE(Compress(name, dir.File(L"out.gz")));
        EXPECT_FALSE(Uncompress(name, dir.File(L"out.bin")));
        // A refused source leaves no output file behind.
        EXPECT_FALSE(CheckExistPath(dir.File(L"out.gz")));
        EXPECT_FALSE(CheckExistPath(dir.File(L"out.bin")));
    }
    CloseHandle(pipe);

    // Files on disk, also by the long-path prefix, and missing files pass without a report.
    testsupport::LogCapture log;
    EXPECT_TRUE(CheckPlainFile(dir.File(L"in.bin"), L"probe"));
    EXPECT_TRUE(CheckPlainFile(L"\\\\?\\" + dir.File(L"in.bin"), L"probe"));
    EXPECT_TRUE(CheckPlainFile(dir.File(L"missing.bin"), L"probe"));
    // A folder passes as well.
    EXPECT_TRUE(CheckPlainFile(dir.Path(), L"probe"));
    EXPECT_TRUE(log.Records().empty());
    // The readers still work on a real file after the refused names.
    EXPECT_NE(CalcFileCRC(dir.File(L"in.bin")), -1);
    EXPECT_TRUE(Uncompress(dir.File(L"in.gz"), dir.File(L"back.bin")));
}

// ---- deletion ------------------------------------------------------------------------

TEST(ShDelete, RemovesFilesAndFoldersWithContents)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File(L"tree\\inner\\f.txt"), L"x", false, false));
    ASSERT_TRUE(WriteFile(dir.File(L"single.txt"), L"x", false, false));
    // ShDeleteFile removes a single file here and, below, a whole folder tree named relative to
    // the current folder.
    EXPECT_TRUE(ShDeleteFile(dir.File(L"single.txt")));
    EXPECT_FALSE(CheckExistPath(dir.File(L"single.txt")));
    {
        CurrentFolderScope scope(dir.Path());
        EXPECT_TRUE(ShDeleteFile(L"tree"));
    }
    EXPECT_FALSE(CheckExistPath(dir.File(L"tree")));
    // An empty name fails.
    EXPECT_FALSE(ShDeleteFile(L""));
}

// ---- access rights ---------------------------------------------------------------------

namespace {
// Finds the allow entry for the local Users group in an access list.
const ACCESS_ALLOWED_ACE* FindUsersEntry(PACL acl)
{
    // Builds the built-in Users group SID that each entry is compared against.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users);
    const ACCESS_ALLOWED_ACE* found = nullptr;
    // The loop condition tolerates a null list, and the loop stops at the first match.
    for (DWORD i = 0; acl && i < acl->AceCount && !found; ++i) {
        ACE_HEADER* header = nullptr;
        // Only allow entries are compared; any other kind is skipped.
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // SidStart is the first DWORD of the SID stored in the entry, so its address is the SID
        // itself.
        if (EqualSid(const_cast<DWORD*>(&ace->SidStart), users)) found = ace;
    }
    // The SID is freed before returning; the returned entry points into acl, not into the SID.
    FreeSid(users);
    return found;
}
} // namespace

TEST(NamedAccess, ListGrantsUsersModifyNeverEveryoneFull)
{
    // Starting from an empty list (nobody), the result names exactly the Users group.
    BYTE emptyBytes[64];
    PACL empty = reinterpret_cast<PACL>(emptyBytes);
    ASSERT_TRUE(InitializeAcl(empty, sizeof(emptyBytes), ACL_REVISION));
    for (bool folder : {true, false}) {
        PACL acl = nullptr;
        // Returns 0 on success, with a new list that the caller frees with LocalFree.
        ASSERT_EQ(AddUsersModifyEntry(empty, folder, &acl), 0u);
        ASSERT_NE(acl, nullptr);  // never the null list that opens the object to everyone
        EXPECT_EQ(acl->AceCount, 1);
        const ACCESS_ALLOWED_ACE* ace = FindUsersEntry(acl);
        ASSERT_NE(ace, nullptr);
        // Every write right is granted.
        EXPECT_EQ(ace->Mask & FILE_GENERIC_WRITE, static_cast<DWORD>(FILE_GENERIC_WRITE));
        EXPECT_EQ(ace->Mask & (WRITE_DAC | WRITE_OWNER), 0u);  // modify, not full control
        BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        // Inheritance to files and subfolders is set only for a folder.
        EXPECT_EQ(ace->Header.AceFlags & inherit, folder ? inherit : 0) << folder;
        LocalFree(acl);
    }
}

TEST(NamedAccess, WalksTheTreeAndReportsErrors)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File(L"shared\\sub\\record.xml"), L"<r/>", false, false));
    // 0 means success. The folder case passes true and the file case false, and a missing path
    // gives a nonzero code.
    EXPECT_EQ(SetNamedFullAccess(dir.File(L"shared"), true), 0);
    EXPECT_EQ(SetNamedFullAccess(dir.File(L"shared\\sub\\record.xml"), false), 0);
    EXPECT_NE(SetNamedFullAccess(dir.File(L"missing"), true), 0);
}

// ---- proxy ---------------------------------------------------------------------------------

TEST(Proxy, ParseEntry)
{
    std::wstring protocol = L"keep", host = L"old";
    int port = 99;
    // An entry has the form protocol=host:port.
    EXPECT_TRUE(ParseProxyEntry(L"http=proxy:8080", protocol, host, port));
    EXPECT_EQ(protocol, L"http");
    EXPECT_EQ(host, L"proxy");
    EXPECT_EQ(port, 8080);

    protocol = L"keep";
    port = 99;
    EXPECT_TRUE(ParseProxyEntry(L"proxy", protocol, host, port));
    EXPECT_EQ(protocol, L"keep");  // no "=": left as it was
    EXPECT_EQ(port, 99);            // no ":": port unchanged
    EXPECT_TRUE(ParseProxyEntry(L"other:", protocol, host, port));
    EXPECT_EQ(host, L"other");
    EXPECT_EQ(port, 99);

    host = L"old";
    // An empty host fails and leaves host as it was, and so does an empty entry.
    EXPECT_FALSE(ParseProxyEntry(L"http=:80", protocol, host, port));
    EXPECT_FALSE(ParseProxyEntry(L"", protocol, host, port));
    EXPECT_EQ(host, L"old");
}

TEST(Proxy, SelectsFirstHttpEntry)
{
    struct Case { const wchar_t* list; bool ok; const wchar_t* host; int port; };
    // Entries are separated by semicolons, and the first http entry or entry without a protocol is
    // taken, but https is not. A missing port keeps the preset 7, and on failure the host stays
    // empty.
    const Case cases[] = {
        {L"ftp=ftpproxy:21;http=proxy:8080", true, L"proxy", 8080},
        {L"proxy:3128", true, L"proxy", 3128},
        {L"https=secure:443", false, L"", 7},
        {L"ftp=f:21;plain:3128", true, L"plain", 3128},  // an entry without protocol serves all
        {L"http=noport", true, L"noport", 7},            // port kept from the record
        {L"", false, L"", 7},
    };
    for (const Case& c : cases) {
        ProxySettings out;
        out.Port = 7;
        EXPECT_EQ(SelectProxyFromList(c.list, out), c.ok) << c.list;
        EXPECT_EQ(out.Host, c.host) << c.list;
        EXPECT_EQ(out.Port, c.port) << c.list;
    }
}

TEST(Proxy, ReadsTheUserSettings)
{
    // Runs against the test prefix's registry: write a known value, read it back, restore.
    HKEY key = nullptr;
    // Opens or creates the user's Internet Settings key; the old values are saved first and put
    // back at the end.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                              nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD oldEnable = 0, size = sizeof(oldEnable), type = 0;
    bool hadEnable = RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&oldEnable),
                                      &size) == ERROR_SUCCESS;
    // The query size is in bytes; the restore below recomputes it from the string length plus its
    // terminator.
    wchar_t oldServer[512];
    size = sizeof(oldServer);
    bool hadServer = RegQueryValueExW(key, L"ProxyServer", nullptr, &type, reinterpret_cast<BYTE*>(oldServer),
                                      &size) == ERROR_SUCCESS;

    DWORD enable = 1;
    const wchar_t server[] = L"ftp=f:21;http=proxy:8080";
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof(enable));
    // sizeof(server) counts the terminator, as REG_SZ data expects.
    RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof(server));
    ProxySettings out;
    // GetProxySettings reads this key and picks the http entry from the list.
    EXPECT_TRUE(GetProxySettings(out));
    EXPECT_TRUE(out.Enable);
    EXPECT_EQ(out.Host, L"proxy");
    EXPECT_EQ(out.Port, 8080);

    if (hadEnable)
        RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&oldEnable), sizeof(DWORD));
    else
        RegDeleteValueW(key, L"ProxyEnable");
    if (hadServer)
        RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(oldServer),
                       static_cast<DWORD>((std::wcslen(oldServer) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"ProxyServer");
    RegCloseKey(key);
}

// ---- clipboard -------------------------------------------------------------------------------

TEST(Clipboard, RoundTrip)
{
    // Skipped instead of failed when the session has no clipboard.
    if (!SetClipboardText(L"puzzle \u00e9 text")) GTEST_SKIP() << "no clipboard in this session";
    std::wstring out = L"stale";
    ASSERT_TRUE(GetClipboardText(out));
    EXPECT_EQ(out, L"puzzle \u00e9 text");
    // Empty text also round trips and replaces the earlier content.
    ASSERT_TRUE(SetClipboardText(L""));
    ASSERT_TRUE(GetClipboardText(out));
    EXPECT_EQ(out, L"");
}

TEST(MainWindow, GetterIsUsedWhenSet)
{
    // With no getter set, the handle is null.
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    // The value is only compared, never used as a window.
    HWND fake = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
    // Returns the previous getter so it can be put back.
    MainWindowGetter previous = SetMainWindowGetter([fake] { return fake; });
    EXPECT_EQ(GetMainWindowHandle(), fake);
    SetMainWindowGetter(previous);
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
}

TEST(ColorDialog, HeadlessRunKeepsTheColour)
{
    // Tests run headless: the dialog must not open, and the given colour comes back.
    velm::graphics::Color given(10, 20, 30, 40);
    EXPECT_EQ(ShowColorDialog(given), given);
}
