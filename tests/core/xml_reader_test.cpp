// Reading XML into settings trees, settings file lists, and robustness
// against damaged documents.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/mutation.h"
#include "core/settings.h"
#include "support/test_support.h"

using velm::core::CSettings;
using velm::core::CSettingsGroup;

namespace {

// The bare declaration names no encoding, so attribute values are read through the ANSI code page
// rather than as UTF-8, as DeclarationDecidesTheEncodingOfValues shows.
const char kDecl[] = "<?xml version=\"1.0\"?>\n";
const char kDeclUtf8[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The parser gets the exact byte count, so the text needs no terminator and the test strings can
// carry any bytes.
bool Parse(CSettings& s, const std::string& text) { return s.ParseXml(text.data(), (int)text.size()); }

// Builds the value expected from a non-UTF-8 document by converting the same bytes through the
// system ANSI code page; the result is capped at 64 characters, and a failed conversion gives an
// empty string.
std::wstring Ansi(const std::string& bytes) {
    wchar_t buf[64];
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), buf, 64);
    return std::wstring(buf, n > 0 ? n : 0);
}

} // namespace

// Top-level elements become children of the CSettings itself, in document order, and attributes
// keep their order, so GetAttribute(1) is the second name, y.
TEST(XmlReader, TopLevelElementsAndAttributesInOrder) {
    CSettings s;
    ASSERT_TRUE(Parse(s, std::string(kDecl) + "<a x='1' y=\"two\"/>\n<b/>"));
    ASSERT_EQ(s.EnumChildren(L""), 2u);
    const CSettingsGroup& a = s.GetFirstChild();
    EXPECT_EQ(a.GetId(), L"a");
    EXPECT_EQ(a.GetValue(L"x"), L"1");
    EXPECT_EQ(a.GetAttribute(1), L"y");
    EXPECT_EQ(a.GetValue(L"y"), L"two");
    EXPECT_EQ(a.GetNextSibling().GetId(), L"b");
    // A top-level element's parent is the settings object itself, not some separate root group.
    EXPECT_EQ(a.GetParent(), &s);

    // A second load adds after what the tree holds.
    ASSERT_TRUE(Parse(s, std::string(kDecl) + "<c/>"));
    // The first load left a and b, and this one appends c, giving 3 rather than replacing the
    // tree.
    EXPECT_EQ(s.EnumChildren(L""), 3u);
}

// Text between tags is dropped, and everything inside a comment, including markup and a lone
// double dash, is skipped, so root ends up with only mid and after.
TEST(XmlReader, NestingCommentsAndIgnoredText) {
    CSettings s;
    ASSERT_TRUE(Parse(s, std::string(kDecl) +
                             "<root>text<!-- <hidden a='1'/> -- still -->\n"
                             "  <mid k='v'><leaf/><leaf n='2'></leaf></mid><after/>\n"
                             "</root>"));
    const CSettingsGroup& root = s.GetChild(L"root");
    EXPECT_EQ(root.EnumChildren(L""), 2u);
    // The element written inside the comment was never created, so it cannot be found from the
    // top.
    EXPECT_EQ(s.GetChildRef(L"hidden", true), nullptr);
    const CSettingsGroup& mid = root.GetChild(L"mid");
    EXPECT_EQ(mid.GetValue(L"k"), L"v");
    // A self-closing tag and an explicit start and end pair both produce one child element each.
    EXPECT_EQ(mid.EnumChildren(L"leaf"), 2u);
    EXPECT_EQ(mid.GetFirstChild().GetNextSibling().GetValue(L"n"), L"2");
    EXPECT_EQ(mid.GetNextSibling().GetId(), L"after");
}

// Only the exact spellings UTF-8 and utf-8, in either kind of quote, switch to UTF-8; any other
// casing falls back to ANSI.
TEST(XmlReader, DeclarationDecidesTheEncodingOfValues) {
    const std::string body = "<a v='\xC3\xA9' n='x'/>";
    for (const char* decl : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version='1.0' encoding='utf-8'?>"}) {
        CSettings s;
        ASSERT_TRUE(Parse(s, decl + body));
        EXPECT_EQ(s.GetChild(L"a").GetValue(L"v"), L"\u00e9") << decl;
    }
    CSettings ansi;
    ASSERT_TRUE(Parse(ansi, std::string(kDecl) + body));
    EXPECT_EQ(ansi.GetChild(L"a").GetValue(L"v"), Ansi("\xC3\xA9"));
    CSettings odd;  // other spellings are not UTF-8
    // This declaration has no version, yet it still parses, so the reader only needs to see xml in
    // it.
    ASSERT_TRUE(Parse(odd, "<?xml encoding='Utf-8'?>" + body));
    EXPECT_EQ(odd.GetChild(L"a").GetValue(L"v"), Ansi("\xC3\xA9"));
}

// The five predefined entities and hex character references are decoded; an unknown entity, a
// decimal reference and a bare ampersand are all kept as literal text.
TEST(XmlReader, QuotesAndEntities) {
    CSettings s;
    ASSERT_TRUE(Parse(s, std::string(kDecl) +
                             "<a e='&lt;&gt;&amp;&quot;&apos;' r='a&#x0A;b&#x1F;' k='&unknown; &#12; &' "
                             "m=\"it'\"/>"));
    const CSettingsGroup& a = s.GetChild(L"a");
    EXPECT_EQ(a.GetValue(L"e"), L"<>&\"'");
    // &#x0A; becomes a newline and &#x1F; becomes code 0x1f; the expected value is built in two
    // parts so the hex escape cannot run into later characters.
    EXPECT_EQ(a.GetValue(L"r"), std::wstring(L"a\nb") + L"\x1f");
    EXPECT_EQ(a.GetValue(L"k"), L"&unknown; &#12; &");
    // A value ends at the first quote of either kind.
    EXPECT_EQ(a.GetValue(L"m"), L"it");
}

// A Named_Object wrapper is not kept as an element. Its elements go into the enclosing group, and
// the first of them is registered under the wrapper's name, so the group holds item and plain (2
// in all), and item's parent is the group.
TEST(XmlReader, NamedObjectNamesTheElementsInside) {
    CSettings s;
    ASSERT_TRUE(Parse(s, std::string(kDecl) +
                             "<group>"
                             "<Named_Object NAME='first' other='x'><item v='1'><sub/></item></Named_Object>"
                             "<plain/>"
                             "</group>"));
    const CSettingsGroup& group = s.GetChild(L"group");
    EXPECT_EQ(group.EnumChildren(L""), 2u);
    EXPECT_EQ(group.GetFirstChild().GetId(), L"item");
    const CSettingsGroup* item = group.GetNamedChildRef(L"first");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetValue(L"v"), L"1");
    EXPECT_EQ(item->GetParent(), &group);
    EXPECT_NE(item->GetChildRef(L"sub"), nullptr);
    EXPECT_EQ(s.GetChildRef(L"Named_Object", true), nullptr);
}

// The element and attribute names match here in lower case as well as in the mixed case above. The
// outer name a&b has its entity decoded and lands on y, because x was claimed by the inner
// wrapper, and a wrapper without a name still contributes z.
TEST(XmlReader, NamedObjectOddPlacesStayInsideTheTree) {
    CSettings s;
    // At the top level, nested in another named_object, with an entity in its name.
    ASSERT_TRUE(Parse(s, std::string(kDecl) +
                             "<named_object name='top'><t/></named_object>"
                             "<g><named_object name='a&amp;b'><named_object name='in'><x/></named_object>"
                             "<y e='&lt;'/></named_object><named_object><z/></named_object></g>"));
    EXPECT_NE(s.GetNamedChildRef(L"top"), nullptr);
    const CSettingsGroup& g = s.GetChild(L"g");
    EXPECT_EQ(g.GetNamedChild(L"in").GetId(), L"x");
    EXPECT_EQ(g.GetNamedChild(L"a&b").GetId(), L"y");
    EXPECT_EQ(g.EnumChildren(L""), 3u);  // x, y and z
}

// A document with no closing angle bracket, or whose declaration lacks xml, is not XML. A
// declaration with nothing after it counts as complete, and every other early end of input reports
// failure.
TEST(XmlReader, RejectsNonXmlAndReportsEarlyStops) {
    struct Case { const char* name; std::string text; bool ok; } cases[] = {
        {"no gt", "just text", false},
        {"no xml in declaration", "<doc a='1'/>", false},
        {"complete", std::string(kDecl) + "<a><b/></a>", true},
        {"declaration only", kDecl, true},
        {"slash without gt", std::string(kDecl) + "<a / b='1'/>", false},
        {"unclosed element", std::string(kDecl) + "<a><b/>", false},
        {"stray end tag", std::string(kDecl) + "<a/></a>", false},
        {"unterminated quote", std::string(kDecl) + "<a b='1/>", false},
        {"missing quote", std::string(kDecl) + "<a b=1/>", false},
        {"cut in a tag", std::string(kDecl) + "<a b='1'", false},
        {"cut after lt", std::string(kDecl) + "<a/><", false},
        {"cut in a name", std::string(kDecl) + "<abc", false},
        {"unterminated comment", std::string(kDecl) + "<a/><!-- x", false},
        {"utf-8 lead at end", std::string(kDeclUtf8) + "<a b='\xE2\x82", false},
        {"reference at end", std::string(kDecl) + "<a b='&#x4", false},
    };
    for (const Case& c : cases) {
        CSettings s;
        EXPECT_EQ(Parse(s, c.text), c.ok) << c.name;
    }
    // What was read before the fault stays.
    CSettings partial;
    // The parse fails inside c's attribute, but a and b, read before that point, stay in the tree.
    EXPECT_FALSE(Parse(partial, std::string(kDecl) + "<a x='1'/><b/><c y='"));
    EXPECT_EQ(partial.GetChild(L"a").GetValue(L"x"), L"1");
    EXPECT_NE(partial.GetChildRef(L"b"), nullptr);
}

// Builds levels nested <e> elements followed by their matching end tags.
TEST(XmlReader, NestingLimit) {
    auto nested = [](int levels) {
        std::string text = kDecl;
        for (int i = 0; i < levels; ++i) text += "<e>";
        for (int i = 0; i < levels; ++i) text += "</e>";
        return text;
    };
    CSettings ok;
    EXPECT_TRUE(Parse(ok, nested(velm::core::XmlMaxDepth)));
    const CSettingsGroup* g = &ok;
    int depth = 0;
    while ((g = g->GetFirstChildRef()) != nullptr) ++depth;
    EXPECT_EQ(depth, velm::core::XmlMaxDepth);
    CSettings deep;
    EXPECT_FALSE(Parse(deep, nested(velm::core::XmlMaxDepth + 1)));
    // Both one level past the limit and a very deep document are refused rather than read.
    EXPECT_FALSE(Parse(deep, nested(5000)));
}

TEST(XmlReader, TokenizerNeverReadsPastTheBuffer) {
    // Every prefix of a document lives in a buffer of exactly its size, so a
    // read past the end trips the checked container.
    const std::string doc = std::string(kDeclUtf8) +
                            "<r a='&amp;&#x41;\xC3\xA9'><!-- c --><named_object name='n'><i/></named_object>"
                            "<x b=\"\xE2\x82\xAC\"/></r>";
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        std::vector<char> exact(doc.begin(), doc.begin() + n);
        CSettings s;
        // An empty vector may return no usable pointer from data(), so an empty literal is passed
        // for the zero-length prefix.
        bool ok = s.ParseXml(exact.empty() ? "" : exact.data(), (int)exact.size());
        // Only the whole document, or the declaration alone, reads as complete.
        const std::size_t decl = sizeof kDeclUtf8 - 1;
        // decl counts the declaration's trailing newline, so decl - 1 is the declaration without
        // it; both forms read as complete.
        bool whole = n == doc.size() || n == decl - 1 || n == decl;
        EXPECT_EQ(ok, whole) << "prefix of " << n << " bytes";
    }
}

TEST(XmlReader, ElementCallbackSeesTagsBeforeTheirAttributes) {
    struct Log { std::string text; };
    Log log;
    // stack[depth] describes the element just opened; its name is not terminated, so its length is
    // used.
    auto onElement = [](void* ctx, velm::core::XmlStackEntry* stack, int depth) {
        static_cast<Log*>(ctx)->text += "<" + std::string(stack[depth].Name, stack[depth].NameLength) +
                                        std::to_string(depth);
    };
    auto onAttribute = [](void* ctx, velm::core::XmlStackEntry*, int depth, const char* n, unsigned nl,
                          const char* v, unsigned vl, bool utf8) {
        static_cast<Log*>(ctx)->text += " " + std::string(n, nl) + "=" + std::string(v, vl) + (utf8 ? "u" : "a");
    };
    const std::string doc = std::string(kDeclUtf8) + "<a k='1'><b/><c j='&lt;'/></a>";
    EXPECT_EQ(velm::core::ParseXmlBuffer(doc.data(), (unsigned)doc.size(), &log, onElement, onAttribute),
              velm::core::XmlParseComplete);
    // Each element is reported, with its depth, before its own attributes. Values arrive with
    // entities already decoded, and u marks the UTF-8 flag taken from the declaration; end tags
    // produce no call.
    EXPECT_EQ(log.text, "<a0 k=1u<b1<c1 j=<u");
    // Without a declaration the buffer is rejected outright, so no callback runs.
    EXPECT_EQ(velm::core::ParseXmlBuffer("<a/>", 4, &log, onElement, onAttribute), velm::core::XmlParseNotXml);
}

// ---------------------------------------------------------------- files

TEST(SettingsFiles, LoadXmlFromDiskAndItsMessages) {
    // good.xml is the only file that parses completely: the others have no declaration, are cut
    // short, or are empty, and missing.xml is never written.
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"good.xml"), std::string(kDecl) + "<a v='1'/>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"notxml.xml"), "<a v='1'/>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"cut.xml"), std::string(kDecl) + "<a><b v='1'/>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"empty.xml"), ""));

    testsupport::LogCapture log;
    CSettings s;
    EXPECT_TRUE(s.LoadXml(dir.File(L"good.xml")));
    EXPECT_EQ(s.GetChild(L"a").GetValue(L"v"), L"1");
    EXPECT_TRUE(log.Contains(L"CSettings::LoadXml loading " + dir.File(L"good.xml")));
    EXPECT_FALSE(log.Contains(L"failed"));

    // Each failure must log the failed-file message at level 30 on the core channel, whether the
    // file is not XML, cut short, empty or absent.
    for (const wchar_t* bad : {L"notxml.xml", L"cut.xml", L"empty.xml", L"missing.xml"}) {
        testsupport::LogCapture failed;
        EXPECT_FALSE(s.LoadXml(dir.File(bad))) << bad;
        bool found = false;
        for (const auto& r : failed.Records())
            if (r.text == L"CSettings::LoadXml failed on file " + dir.File(bad) && r.level == 30 && r.channel == L"core")
                found = true;
        EXPECT_TRUE(found) << bad;
    }
    // The truncated file kept what it held before the cut.
    EXPECT_EQ(s.EnumChildren(L"a"), 2u);
}

TEST(SettingsFiles, ResolvePathJoinsRelativePathsToTheCurrentFolder) {
    wchar_t cwd[4096];
    GetCurrentDirectoryW(4096, cwd);
    std::wstring base = cwd;
    if (base.back() != L'\\') base += L'\\';
    EXPECT_EQ(velm::core::ResolvePath(L"props\\x.xml"), base + L"props\\x.xml");
    EXPECT_EQ(velm::core::ResolvePath(L"C:\\abs\\x.xml"), L"C:\\abs\\x.xml");
}

TEST(SettingsFiles, RelativeLoadUsesTheCurrentFolder) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"rel.xml"), std::string(kDecl) + "<r/>"));
    wchar_t old[4096];
    GetCurrentDirectoryW(4096, old);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    CSettings s;
    bool ok = s.LoadXml(L"rel.xml");
    // The old folder is restored before any check runs, so a failing expectation cannot leave the
    // process in the temporary folder.
    SetCurrentDirectoryW(old);
    EXPECT_TRUE(ok);
    EXPECT_NE(s.GetChildRef(L"r"), nullptr);
}

TEST(SettingsFiles, LoadSettingsFilesUsesTheFallbackWhenNothingMatches) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"one.xml"), std::string(kDecl) + "<one/>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"two.xml"), std::string(kDecl) + "<two/>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"fallback.dat"), std::string(kDecl) + "<fb/>"));

    CSettings s;
    // No file matches the mask, so only the fallback is loaded and counted; its .dat extension
    // does not stop it being read as XML.
    EXPECT_EQ(velm::core::LoadSettingsFiles(s, dir.File(L"*.none"), dir.File(L"fallback.dat")), 1);
    EXPECT_NE(s.GetChildRef(L"fb"), nullptr);

    CSettings both;
    std::wstring mask = dir.Path() + L"/*.xml";  // forward slashes are accepted
    // Once the mask matches, the fallback is skipped, and the count is the number of matched
    // files.
    EXPECT_EQ(velm::core::LoadSettingsFiles(both, mask, dir.File(L"fallback.dat")), 2);
    EXPECT_EQ(both.EnumChildren(L""), 2u);
    EXPECT_EQ(both.GetChildRef(L"fb"), nullptr);

    std::list<std::wstring> files;
    // ListFiles fills the list with full paths of matching files, not bare names.
    velm::core::ListFiles(files, dir.File(L"one.*"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front(), dir.File(L"one.xml"));
}

TEST(SettingsFiles, GroupFromFilesGathersChildrenFileByFile) {
    testsupport::TempDir dir;
    CreateDirectoryW(dir.File(L"parts").c_str(), nullptr);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"main.xml"),
                                        std::string(kDecl) + "<Particles><particle id='m'/></Particles>"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"parts\\a.xml"),
                                        std::string(kDecl) +
                                            "<Particles><particle id='a1'/><particle id='a2'><e/></particle>"
                                            "</Particles><Other><particle id='no'/></Other>"));

    CSettings dest;
    // Only the children of Particles elements in the matched files are gathered, so Other's
    // particle is ignored. main.xml would be read only if the folder mask matched nothing.
    EXPECT_TRUE(velm::core::LoadSettingsGroupFromFiles(dest, dir.File(L"main.xml"), dir.File(L"parts\\*.xml"),
                                                       L"Particles", L"Particles", false));
    const CSettingsGroup& g = dest.GetChild(L"Particles");
    ASSERT_EQ(g.EnumChildren(L""), 2u);  // the folder matched, so the file is the fallback only
    EXPECT_EQ(g.GetFirstChild().GetValue(L"id"), L"a1");
    EXPECT_NE(g.GetFirstChild().GetNextSibling().GetChildRef(L"e"), nullptr);

    CSettings none;
    // Neither the file nor the folder exists, yet the call succeeds and, with this last argument
    // true, still creates the destination group.
    EXPECT_TRUE(velm::core::LoadSettingsGroupFromFiles(none, dir.File(L"nothing.xml"), dir.File(L"none\\*.xml"),
                                                       L"Lib", L"Particles", true));
    EXPECT_NE(none.GetChildRef(L"Lib"), nullptr);  // made even when nothing loaded
}

// ---------------------------------------------------------------- robustness

namespace {

using testsupport::Rng;

// Mutations draw on markup, quote, entity and comment characters and some high bytes, the tokens
// most likely to push the reader into odd states.
std::string Mutate(const std::string& in, Rng& rng) {
    return testsupport::Mutate(in, rng, "<>/'\"&#x;=!-_ \n\xC3\xE2\xF0\xF4\xFF");
}

} // namespace

// A fixed seed makes every run mutate the same way. Every seventh round is mutated twice, and each
// document sits in a buffer of exactly its size, so a crash, an overread or a hang would surface.
TEST(XmlReaderRobustness, MutatedDocumentsNeitherCrashNorHang) {
    const std::string corpus[] = {
        std::string(kDeclUtf8) +
            "<settings show_fps='false' title='K\xC3\xA9sta &amp; co'>\n"
            "  <Constants><loading time='2000'/><default_options full_screen=\"true\" volume='0.8'/></Constants>\n"
            "  <!-- windows -->\n"
            "  <window id='loading' pos='0 0' size='1024 768'><label text='&#x0A;x&lt;y'/></window>\n"
            "</settings>\n",
        std::string(kDecl) +
            "<GUITemplates><named_object name='main'><button id='b' color='#255 10 20 30'/></named_object>"
            "<slider id='s' range='0x10 010'/></GUITemplates>",
        std::string(kDeclUtf8) +
            "<Particles><particle id='spark' colour='-16777216'><emitter rate='1.5e1'/></particle>"
            "<particle id='\xE2\x82\xAC\xF0\x9F\x98\x80'/></Particles>",
    };
    Rng rng(0x5EEDu);
    const int kRounds = 30000;
    int completed = 0;
    auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        const std::string& base = corpus[round % (sizeof corpus / sizeof corpus[0])];
        std::string mutated = Mutate(base, rng);
        if (round % 7 == 0) mutated = Mutate(mutated, rng);
        std::vector<char> exact(mutated.begin(), mutated.end());  // no slack after the data
        CSettings s;
        if (s.ParseXml(exact.empty() ? "" : exact.data(), (int)exact.size())) ++completed;
        // Whatever was read must be walkable.
        const CSettingsGroup* g = s.GetChildRef(L"window", true);
        if (g) (void)g->GetValue(L"id");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(completed, 0);
    // Some documents must parse and some must fail, which shows the mutations both keep and break
    // the structure.
    EXPECT_LT(completed, kRounds);
    EXPECT_LT(seconds, 120.0);  // a hang shows up as a timeout long before this
}
