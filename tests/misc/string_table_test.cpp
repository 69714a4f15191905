/*
 * Checks that XML string tables load into id-to-text maps, that $-references in texts expand, and
 * that missing ids and long formatted text are handled. It then tests local strings, which
 * register with the shared table and re-expand whenever it loads a file. Tests that change the
 * shared singleton hold a ResetSharedTable, which points it back at an empty file with no test
 * clock afterwards. The watcher's clock is injected through SetTickSource so reload timing can be
 * stepped without waiting.
 */
#include "misc/string_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/test_support.h"

using velm::misc::CLocalString;
using velm::misc::CStringTable;
using velm::misc::ExpandStringReferences;

namespace {

std::string StringsFile(const std::string& entries)
{
    // Wraps the entries in the XML declaration and the strings root element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>\n" + entries + "</strings>\n";
}

// Points the shared table at an empty file again when a test ends.
struct ResetSharedTable {
    testsupport::TempDir dir;
    // Runs while the member dir still exists, since members are destroyed after this body, so the
    // empty file can still be read.
    ~ResetSharedTable()
    {
        testsupport::WriteBytes(dir.File(L"empty.xml"), StringsFile(""));
        // Drops any tick source a test installed before the reset load.
        CStringTable::Instance()->GetWatcher().SetTickSource(nullptr);
        CStringTable::Instance()->SetFileName(dir.File(L"empty.xml"));
    }
};

} // namespace

TEST(StringTable, LoadsEntriesAndKeepsWhiteSpace)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), StringsFile(
        "<string id=\"1\">  Two  spaces\n and a line </string>\n"
        "<string id=\" +7\">plus seven</string>\n"
        "<string id=\"-3\">minus</string>\n"
        "<string id=\"12abc\">twelve</string>\n"
        "<string id=\"abc\">zero</string>\n"
        "<string id=\"5\">first five</string>\n"
        "<string id=\"5\">second five</string>\n"
        "<string id=\"8\"></string>\n"
        "<string id=\"9\"><b/>text</string>\n"
        "<string>no id</string>\n"
        "<other id=\"10\">not a string</other>\n"
        "<string id=\"11\">Gr\xc3\xbc\xc3\x9f" "e &amp; \xe6\x97\xa5</string>\n")));
    CStringTable table;
    ASSERT_TRUE(table.LoadFile(dir.File(L"s.xml")));
    // Whitespace and newlines are kept, and the ids " +7", "12abc" and "abc" read as 7, 12 and 0.
    // The later id 5 wins. The empty entry 8, entry 9 with a child element, the entry with no id
    // and the non-string element give nothing. Entities and UTF-8 are decoded.
    const std::map<int, std::wstring> expected = {
        {1, L"  Two  spaces\n and a line "}, {7, L"plus seven"}, {-3, L"minus"}, {12, L"twelve"},
        {0, L"zero"}, {5, L"second five"}, {11, L"Gr\u00fc\u00dfe & \u65e5"},
    };
    EXPECT_EQ(table.GetEntries(), expected);
}

TEST(StringTable, ReloadReplacesAllEntriesAndFailuresKeepThem)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"a.xml"),
                                        StringsFile("<string id=\"1\">one</string><string id=\"3\">three</string>")));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"b.xml"),
                                        StringsFile("<string id=\"1\">uno</string><string id=\"2\">dos</string>")));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"broken.xml"), "<strings><string id=\"1\">x</strin"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"noroot.xml"), "<?xml version=\"1.0\"?>\n"));
    CStringTable table;
    ASSERT_TRUE(table.LoadFile(dir.File(L"a.xml")));
    ASSERT_TRUE(table.LoadFile(dir.File(L"b.xml")));
    // A load replaces every entry, so id 3 from a.xml is gone.
    EXPECT_EQ(table.GetEntries(), (std::map<int, std::wstring>{{1, L"uno"}, {2, L"dos"}}));
    // Truncated XML, a file without a root and a missing file each fail and keep the two entries.
    for (const wchar_t* bad : {L"broken.xml", L"noroot.xml", L"missing.xml"}) {
        EXPECT_FALSE(table.LoadFile(dir.File(bad))) << bad;
        EXPECT_EQ(table.GetEntries().size(), 2u) << bad;
    }
}

TEST(StringTable, ExpandsReferences)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), StringsFile(
        "<string id=\"0\">ZERO</string><string id=\"1\">one</string><string id=\"12\">twelve</string>")));
    CStringTable table;
    ASSERT_TRUE(table.LoadFile(dir.File(L"s.xml")));
    struct Case { const wchar_t* text; const wchar_t* expected; };
    // A $ and its digits become that entry, and $$ is a literal $. A $ without digits means id 0.
    // Unknown ids, including digit runs past any int, expand to nothing. Leading zeros are
    // ignored, so $012 is 12.
    const Case cases[] = {
        {L"$12,", L"twelve,"},
        {L"$1 and $12", L"one and twelve"},
        {L"$$", L"$"},
        {L"cost: $$5", L"cost: $5"},
        {L"$$$1", L"$one"},
        {L"$", L"ZERO"},
        {L"$x", L"ZEROx"},
        {L"a$", L"aZERO"},
        {L"$99 gone", L" gone"},
        {L"$012", L"twelve"},
        {L"$1$12", L"onetwelve"},
        {L"$99999999999999999999!", L"!"},  // far past any id: nothing, no overflow
        {L"plain", L"plain"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandStringReferences(c.text, table), c.expected) << c.text;

    CStringTable empty;
    // With no entries even id 0 expands to nothing, leaving only the text around it.
    EXPECT_EQ(empty.FormatByStringsID(L"$"), L"");
    EXPECT_EQ(empty.FormatByStringsID(L"[$3]"), L"[]");
}

TEST(StringTable, MissingIdsGiveAMessageThatTheNextMissOverwrites)
{
    CStringTable table;
    // GetString hands back one shared message buffer for misses, so the reference kept here shows
    // the later miss.
    const std::wstring& first = table.GetString(42);
    EXPECT_EQ(first, L"String \"$42\" has not found!");
    table.GetString(7);
    EXPECT_EQ(first, L"String \"$7\" has not found!");
}

TEST(StringTable, FormatStringCutsLongResults)
{
    wchar_t buffer[256];
    // Returns the written length, 4 for "id=5".
    EXPECT_EQ(velm::misc::FormatString(buffer, L"%ls=%i", L"id", 5), 4);
    EXPECT_STREQ(buffer, L"id=5");
    std::wstring longText(400, L'x');
    velm::misc::FormatString(buffer, L"%ls", longText.c_str());
    // The result is cut to 255 characters, leaving room for the terminator in the 256-element
    // buffer.
    EXPECT_EQ(std::wcslen(buffer), 255u);
}

TEST(LocalStrings, FollowTheSharedTable)
{
    ResetSharedTable reset;
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), StringsFile("<string id=\"1\">Play</string>")));
    CStringTable* table = CStringTable::Instance();
    // Counts are taken relative to whatever other tests left registered.
    size_t base = table->GetLocalStringCount();
    {
        CLocalString label(L"[$1]");
        CLocalString empty;
        // Each CLocalString registers with the shared table, empty or not.
        EXPECT_EQ(table->GetLocalStringCount(), base + 2);
        // Loading a file re-expands every registered string and marks it changed.
        table->SetFileName(dir.File(L"s.xml"));
        EXPECT_STREQ(label.c_str(), L"[Play]");
        EXPECT_TRUE(label.IsChanged());
        EXPECT_STREQ(empty.c_str(), L"");

        // A copy takes the expanded text and the changed flag and registers on its own.
        CLocalString copy(label);
        EXPECT_EQ(copy.GetText(), L"[Play]");
        EXPECT_TRUE(copy.IsChanged());
        EXPECT_EQ(table->GetLocalStringCount(), base + 3);
        // Assigning a wstring sets a new source and expands it at once.
        copy = std::wstring(L"$1 $$");
        EXPECT_EQ(copy.GetText(), L"Play $");
        EXPECT_EQ(copy.GetSource(), L"$1 $$");

        // A missing file leaves the entries but still re-expands and marks.
        label.SetChanged(false);
        table->SetFileName(dir.File(L"missing.xml"));
        EXPECT_TRUE(label.IsChanged());
        EXPECT_STREQ(label.c_str(), L"[Play]");
        EXPECT_EQ(table->GetFileName(), dir.File(L"missing.xml"));
    }
    // Leaving the block unregisters all three.
    EXPECT_EQ(table->GetLocalStringCount(), base);
}

TEST(LocalStrings, CheckChangesReloadsWhenTheWatcherSawTheFile)
{
    ResetSharedTable reset;
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"strings.xml");
    ASSERT_TRUE(testsupport::WriteBytes(path, StringsFile("<string id=\"1\">Old</string><string id=\"2\">Two</string>")));
    // Shared with the lambda so the test can move the watcher's clock forward.
    auto ticks = std::make_shared<std::uint32_t>(1000);
    CStringTable* table = CStringTable::Instance();
    table->GetWatcher().SetTickSource([ticks] { return *ticks; });
    table->SetFileName(path);
    CLocalString title(L"$1");
    EXPECT_EQ(title.GetText(), L"Old");
    EXPECT_FALSE(title.IsChanged());

    // Saved by renaming a new file over the old one, as editors do.
    ASSERT_TRUE(testsupport::WriteBytes(path + L".new", StringsFile("<string id=\"1\">New</string>")));
    ASSERT_TRUE(MoveFileExW((path + L".new").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    table->CheckChanges();  // the watcher's interval has not passed yet
    EXPECT_EQ(title.GetText(), L"Old");
    EXPECT_FALSE(title.IsChanged());

    *ticks += 10001;
    table->CheckChanges();
    EXPECT_EQ(title.GetText(), L"New");
    EXPECT_TRUE(title.IsChanged());
    // The reload replaced every entry, so id 2 is gone.
    EXPECT_FALSE(table->HasString(2));

    // Nothing changed since: nothing happens.
    title.SetChanged(false);
    table->CheckChanges();
    EXPECT_FALSE(title.IsChanged());

    // The reload watches on: a second change is seen as well.
    ASSERT_TRUE(testsupport::WriteBytes(path, StringsFile("<string id=\"1\">Newer</string>")));
    table->CheckChanges();
    EXPECT_EQ(title.GetText(), L"Newer");
}
