// The XML writer, its safe saving, and the value texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "misc/value_scan.h"
#include "misc/xml_writer.h"
#include "support/test_support.h"

using velm::misc::CXmlElement;
using velm::misc::CXmlWriter;
using velm::misc::ValueToString;

namespace {

// Returns the file's bytes as one string so the tests can compare saved output with EXPECT_EQ.
std::string ReadFile(const std::wstring& path) {
    std::string bytes;
    testsupport::ReadBytes(path, bytes);
    return bytes;
}

} // namespace

// The constructor flag decides whether the UTF-8 XML declaration is written. With false and
// nothing written, the saved file is empty. With true, the declaration is saved ending in \r\n.
TEST(XmlWriter, HeaderAndEmptyDocuments) {
    testsupport::TempDir dir;
    CXmlWriter bare(false);
    EXPECT_TRUE(bare.SaveToFile(dir.File(L"bare.xml")));
    EXPECT_EQ(ReadFile(dir.File(L"bare.xml")), "");
    CXmlWriter header(true);
    EXPECT_TRUE(header.SaveToFile(dir.File(L"header.xml")));
    EXPECT_EQ(ReadFile(dir.File(L"header.xml")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}

// A childless element ends with " />\n" when flushed. An element with children has its start tag
// closed with " >\n" and ends with "</name>\n". The expected text pins the exact output when a
// second child is started before the first is flushed.
TEST(XmlWriter, ElementsAttributesAndNesting) {
    CXmlWriter w(false);
    {
        CXmlElement lone(w, "lone");
        lone.Flush();
        lone.Flush();  // the end is written once
    }
    CXmlElement parent(w, "parent");
    parent.Attr("a", "1");
    CXmlElement child(parent, "child");
    // Floats with a fraction get three decimals, so 2.5 gives "2.500". Whole floats get none, so
    // 2.0 gives "2".
    child.Attr("x", 2.5f);
    child.Attr("y", 2.0f);
    CXmlElement second(parent, "second");  // the start tag is closed only once
    child.Flush();
    second.Flush();
    parent.Flush();
    EXPECT_EQ(w.GetText(),
              "<lone />\n"
              "<parent a=\"1\" >\n"
              "<child x=\"2.500\" y=\"2\" <second />\n"
              "/>\n"
              "</parent>\n");
}

// Flushing each child before its parent gives properly nested output.
TEST(XmlWriter, ParentWithOneChildFlushedInOrder) {
    CXmlWriter w(false);
    CXmlElement parent(w, "p");
    parent.Attr("k", "v");
    {
        CXmlElement child(parent, "c");
        child.Flush();
    }
    parent.Flush();
    EXPECT_EQ(w.GetText(), "<p k=\"v\" >\n<c />\n</p>\n");
}

// Wide text is converted to UTF-8 (é becomes C3 A9) and escaped. Narrow Write copies bytes
// unescaped. A length of -1 means up to the terminator; a length of 2 takes only "ab".
TEST(XmlWriter, WideTextIsEscapedUtf8) {
    CXmlWriter w(false);
    w.Write(std::wstring(L"\u00e9<\t"));
    w.Write("raw&", -1);
    w.Write("abcdef", 2);
    EXPECT_EQ(w.GetText(), "\xC3\xA9&lt;&#x09;raw&ab");
}

// Filling exactly BlockSize bytes keeps one block, and one more byte opens a second with 1 used.
// The span of 2*BlockSize+7 first fills block two's remaining BlockSize-1 bytes, then a whole
// third block, then 8 bytes in a fourth.
TEST(XmlWriter, BlocksFillExactlyAndSaveInOrder) {
    CXmlWriter w(false);
    std::string big(CXmlWriter::BlockSize, 'a');
    // Marks a changing letter every 1000 bytes so blocks joined in the wrong order would fail the
    // comparison.
    for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = (char)('b' + (i / 1000) % 20);
    w.Write(big.data(), (int)big.size());
    EXPECT_EQ(w.GetBlockCount(), 1u);
    EXPECT_EQ(w.GetUsed(), CXmlWriter::BlockSize);
    w.Write("Z", 1);
    EXPECT_EQ(w.GetBlockCount(), 2u);
    EXPECT_EQ(w.GetUsed(), 1u);
    // A write that spans more than one block boundary.
    std::string span(2 * CXmlWriter::BlockSize + 7, 'q');
    w.Write(span.data(), (int)span.size());
    EXPECT_EQ(w.GetBlockCount(), 4u);
    EXPECT_EQ(w.GetText(), big + "Z" + span);

    testsupport::TempDir dir;
    ASSERT_TRUE(w.SaveToFile(dir.File(L"big.xml")));
    EXPECT_EQ(ReadFile(dir.File(L"big.xml")), big + "Z" + span);
    // Saving leaves the buffered text in place, so a second save writes the same size again.
    ASSERT_TRUE(w.SaveToFile(dir.File(L"big.xml")));  // the writer can save again
    EXPECT_EQ(ReadFile(dir.File(L"big.xml")).size(), big.size() + 1 + span.size());
}

// Saving overwrites an existing file, and each "\n" becomes "\r\n" on disk.
TEST(XmlWriter, SavingReplacesTheOldFileOnlyWhenComplete) {
    testsupport::TempDir dir;
    const std::wstring target = dir.File(L"profile.xml");
    ASSERT_TRUE(testsupport::WriteBytes(target, "old contents"));

    CXmlWriter w(false);
    w.Write("<new/>\n", -1);
    ASSERT_TRUE(w.SaveToFile(target));
    EXPECT_EQ(ReadFile(target), "<new/>\r\n");

    // No temporary file is left beside it.
    WIN32_FIND_DATAW found;
    // Counts only non-directory entries; the saved target must be the only file.
    HANDLE h = FindFirstFileW(dir.File(L"*").c_str(), &found);
    int files = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    EXPECT_EQ(files, 1);

    // A target that cannot be replaced keeps its contents and the failure is reported.
    const std::wstring folder = dir.File(L"taken");
    // A directory at the target path cannot be replaced as a file. The save fails and logs the
    // replace message, and the directory stays.
    CreateDirectoryW(folder.c_str(), nullptr);
    testsupport::LogCapture log;
    EXPECT_FALSE(w.SaveToFile(folder));
    EXPECT_TRUE(log.Contains(L"Cannot replace file to save"));
    DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// When the folder does not exist, the open step fails. The log record must match this text, level
// and channel exactly.
TEST(XmlWriter, MissingFolderGivesTheOpenMessage) {
    testsupport::TempDir dir;
    const std::wstring path = dir.File(L"no\\such\\file.xml");
    testsupport::LogCapture log;
    CXmlWriter w(true);
    EXPECT_FALSE(w.SaveToFile(path));
    bool found = false;
    for (const auto& r : log.Records())
        if (r.text == L"Cannot open file to save (\"" + path + L"\")" && r.level == 20 && r.channel == L"misc")
            found = true;
    EXPECT_TRUE(found);
}

// Values keep three rounded decimals unless they are whole, so 3.0001 and 0.0004 give "3.000" and
// "0.000", never "0". Vectors, rects and polys join their parts with single spaces.
TEST(ValueTexts, FloatsAndRecords) {
    struct Case { float value; const char* text; } floats[] = {
        {2.5f, "2.500"}, {2.0f, "2"}, {-0.25f, "-0.250"}, {3.0001f, "3.000"}, {0.0f, "0"},
        {-7.0f, "-7"},   {1e6f, "1000000"}, {0.0004f, "0.000"}, {0.00001f, "0.000"},
    };
    for (const Case& c : floats) EXPECT_STREQ(ValueToString(c.value), c.text) << c.value;
    EXPECT_STREQ(ValueToString(true), "true");
    EXPECT_STREQ(ValueToString(false), "false");
    EXPECT_STREQ(ValueToString(-12), "-12");
    EXPECT_STREQ(ValueToString(velm::misc::Vector<float>(1.5f, 2.0f)), "1.500 2");
    EXPECT_STREQ(ValueToString(velm::misc::Vector<int>(-1, 2)), "-1 2");
    EXPECT_STREQ(ValueToString(velm::misc::Rect<float>(0.0f, 1.25f, 10.0f, 20.5f)), "0 1.250 10 20.500");
    velm::misc::Poly<4> quad;
    for (int i = 0; i < 4; ++i) quad.Points[i] = velm::misc::Vector<float>((float)i, i + 0.5f);
    EXPECT_STREQ(ValueToString(quad), "0 0.500 1 1.500 2 2.500 3 3.500");
    // Each kind has its own buffer.
    const char* f = ValueToString(1.0f);
    const char* i = ValueToString(7);
    EXPECT_STREQ(f, "1");
    EXPECT_STREQ(i, "7");
    // Huge values fit in full.
    for (int k = 0; k < 4; ++k) quad.Points[k] = velm::misc::Vector<float>(-3.0e38f, 3.0e38f);
    std::string huge = ValueToString(quad);
    // Each of the 8 coordinates prints as 39 digits. Four are negative and the values are joined
    // by 7 spaces: 8*39 + 4 + 7 = 323.
    EXPECT_EQ(huge.size(), 8 * 39u + 4 * 1 + 7);
}

TEST(ValueTexts, ColoursRoundTrip) {
    using velm::graphics::Color;
    // The colour is packed with the fourth argument in the top byte, read as a signed 32-bit
    // number. (255,0,0,255) is 0xFFFF0000, which is -65536, and (1,2,3,0) is 0x010203, which is
    // 66051.
    EXPECT_STREQ(ValueToString(Color(255, 0, 0, 255)), std::to_string(-16777216 + 0xFF0000).c_str());
    EXPECT_STREQ(ValueToString(Color(255, 0, 0, 255)), "-65536");
    EXPECT_STREQ(ValueToString(Color(1, 2, 3, 0)), "66051");
    const Color samples[] = {Color(255, 0, 0, 255), Color(0, 0, 0, 0), Color(12, 34, 56, 78),
                             Color(255, 255, 255, 255), Color(0, 0, 0, 128)};
    for (const Color& c : samples) {
        std::string text = ValueToString(c);
        // Every sample must parse back to the same colour.
        EXPECT_EQ(velm::core::ParseColor(std::wstring(text.begin(), text.end())), c) << text;
    }
}

// In the "#" form, the first number is alpha and the next three are the colour parts; missing
// numbers become 255. Numbers accept 0x hex and leading-0 octal, so 0x80=128, 0x10=16, 010=8. A
// plain number skips leading spaces and stops at junk, and text that is empty or not a number
// gives 0.
TEST(ValueTexts, ParseColorForms) {
    using velm::graphics::Color;
    using velm::core::ParseColor;
    struct Case { const wchar_t* text; Color color; } cases[] = {
        {L"", Color(0, 0, 0, 0)},
        {L"#128 255 0 0", Color(255, 0, 0, 128)},
        {L"#0", Color(255, 255, 255, 0)},
        {L"#", Color(255, 255, 255, 255)},
        {L"#0x80 0x10 010 1", Color(16, 8, 1, 128)},
        {L"  -65536xyz", Color(255, 0, 0, 255)},
        {L"junk", Color(0, 0, 0, 0)},
        {L"99999999999", Color(255, 255, 255, 127)},   // clamped to 0x7FFFFFFF
        {L"-99999999999", Color(0, 0, 0, 128)},        // clamped to 0x80000000
        {L"+255", Color(0, 0, 255, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColor(c.text), c.color) << c.text;
}

// Missing fields become 0 and a fifth number is ignored. Hex, octal and signs parse as in
// ParseColor.
TEST(ValueTexts, ParseIntRect) {
    using velm::core::ParseIntRect;
    velm::misc::Rect<int> r = ParseIntRect(L"1 2 3");
    EXPECT_EQ(r.X, 1);
    EXPECT_EQ(r.Y, 2);
    EXPECT_EQ(r.Width, 3);
    EXPECT_EQ(r.Height, 0);
    r = ParseIntRect(L"0x10 -010 +7 8 9");
    EXPECT_EQ(r.X, 16);
    EXPECT_EQ(r.Y, -8);
    EXPECT_EQ(r.Width, 7);
    EXPECT_EQ(r.Height, 8);
    r = ParseIntRect(L"");
    EXPECT_EQ(r.X, 0);
    EXPECT_EQ(r.Height, 0);
}

// Control characters become two-digit uppercase hex references, and the five markup characters
// become entities. Bytes from 0x7F up pass through unchanged. Wide input is converted to UTF-8
// first.
TEST(ValueTexts, EscapeXml) {
    using velm::misc::EscapeXml;
    EXPECT_EQ(EscapeXml(std::string("a\tb")), "a&#x09;b");
    EXPECT_EQ(EscapeXml(std::string("<&>\"'\n\r\x1f")), "&lt;&amp;&gt;&quot;&apos;&#x0A;&#x0D;&#x1F;");
    EXPECT_EQ(EscapeXml(std::string("\xE2\x82\xAC\x7F")), "\xE2\x82\xAC\x7F");
    EXPECT_EQ(EscapeXml(std::wstring(L"\u20ac&")), "\xE2\x82\xAC&amp;");
    EXPECT_EQ(velm::misc::ToXmlUtf8(L"x'y"), "x&apos;y");
}
