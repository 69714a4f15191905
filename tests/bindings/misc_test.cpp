// velm.misc and the global converters: geometry values, the XML writer, the
// string table, the file watcher and the free functions, through the real host.
#include "bindings_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "misc/string_table.h"

namespace bindingstest {
namespace {

// Reads the whole file in binary mode, so the \r\n the XML writer emits come back unchanged. A
// file that cannot be opened gives the text <missing>, which tests tell apart from an empty file,
// whose result is the empty string.
std::string ReadBytes(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return "<missing>";
    std::string out;
    char buffer[512];
    // fread returns 0 at end of file or on a read error, and each read appends only the n bytes it
    // got.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}
// A Lua string literal of a path.
std::string LuaPath(const std::wstring& path) {
    // Builds a single-quoted Lua literal. Each backslash is doubled so that Lua reads it back as
    // one, and every other unit is narrowed by a plain cast, so the literal spells the path only
    // while its characters are below 256. For example, C:\t\a.xml becomes 'C:\\t\\a.xml'.
    std::string s;
    for (wchar_t c : path) {
        if (c == L'\\') s += "\\\\";
        else s += static_cast<char>(c);
    }
    return "'" + s + "'";
}

// These are the texts the host reports when no overload of a function, method or constructor fits
// the arguments. Cases list them among the reports they expect; XmlElementKeepsItsWriter compares
// kNoConstructor only as a prefix.
const char* const kNoFunction = "LuaGlobalFunctionDispatcher: can't match function to call.";
const char* const kNoMethod = "Can't match method to call";
const char* const kNoConstructor = "Can't match constructor to create";

// What velm.misc and the global table register, checked against the classes,
// functions and signatures scripts are given (velm.misc.anim has its own).
const char* const kMiscManifest = R"(
class velm.misc.Location
  ctor ()
  ctor (const velm.misc.FloatVector&, const velm.misc.Poly4&, float)
  ctor (const velm.misc.Location&)
  ctor (const velm.misc.Poly4&)
  method GetAbsPos(const velm.misc.FloatVector&) const
  method GetPoly() const
  method GetPolyPos(const velm.misc.FloatVector&) const
  method IsContains(const velm.misc.FloatVector&) const
  method Scale(float, float)
  prop Angle rw
  prop Contour rw
  prop Pos rw
class velm.misc.BoolFloatPair
  ctor ()
  prop first rw
  prop second rw
class velm.misc.FloatMatrix
  ctor ()
  ctor (float, float, float, float, float, float, float, float, float)
  ctor (const velm.misc.FloatMatrix&)
  method Elem(unsigned, unsigned) const
  op __add(const velm.misc.FloatMatrix&, const velm.misc.FloatMatrix&) const
  op __sub(const velm.misc.FloatMatrix&, const velm.misc.FloatMatrix&) const
  op __mul(const velm.misc.FloatMatrix&, const velm.misc.FloatMatrix&) const
  op __mul(const velm.misc.FloatMatrix&, float) const
  op __div(const velm.misc.FloatMatrix&, float) const
  op __unm(const velm.misc.FloatMatrix&) const
  op __eq(const velm.misc.FloatMatrix&, const velm.misc.FloatMatrix&) const
class velm.misc.Poly4
  ctor ()
  ctor (const velm.misc.Poly4&)
  method GetBoundingRect() const
  method IsContains(float, float) const
  method IsIntersects(const velm.misc.Poly4&) const
  method Point(unsigned) const
  method Point(unsigned)
  method Scale(float, float)
  op __add(const velm.misc.Poly4&, const velm.misc.FloatVector&) const
  op __add(const velm.misc.Poly4&, const velm.misc.IntVector&) const
  op __sub(const velm.misc.Poly4&, const velm.misc.FloatVector&) const
  op __sub(const velm.misc.Poly4&, const velm.misc.IntVector&) const
  op __mul(const velm.misc.Poly4&, const velm.misc.FloatMatrix&) const
  op __mul(const velm.misc.Poly4&, float) const
  op __eq(const velm.misc.Poly4&, const velm.misc.Poly4&) const
class velm.misc.IntRect
  ctor (int, int, int, int)
  ctor (const velm.misc.FloatRect&)
  ctor (const velm.misc.IntRect&)
  ctor (const velm.misc.IntVector&, const velm.misc.IntVector&)
  method GetIntersection(const velm.misc.IntRect&) const
  method GetUnion(const velm.misc.IntRect&) const
  method IsContains(const velm.misc.IntRect&) const
  method IsContains(int, int) const
  method IsIntersects(const velm.misc.IntRect&) const
  op __eq(const velm.misc.IntRect&, const velm.misc.IntRect&) const
  prop Height rw
  prop Width rw
  prop X rw
  prop Y rw
class velm.misc.FloatRect
  ctor (float, float, float, float)
  ctor (const velm.misc.FloatRect&)
  ctor (const velm.misc.IntRect&)
  ctor (const velm.misc.FloatVector&, const velm.misc.FloatVector&)
  method GetIntersection(const velm.misc.FloatRect&) const
  method GetUnion(const velm.misc.FloatRect&) const
  method IsContains(const velm.misc.FloatRect&) const
  method IsContains(float, float) const
  method IsIntersects(const velm.misc.FloatRect&) const
  op __eq(const velm.misc.FloatRect&, const velm.misc.FloatRect&) const
  prop Height rw
  prop Width rw
  prop X rw
  prop Y rw
class velm.misc.IntVector
  ctor (int, int)
  ctor (const velm.misc.FloatVector&)
  ctor (const velm.misc.IntVector&)
  method Dot(const velm.misc.IntVector&) const
  method Dot(const velm.misc.FloatVector&) const
  method ModSqr() const
  op __add(const velm.misc.IntVector&, const velm.misc.FloatVector&) const
  op __add(const velm.misc.IntVector&, const velm.misc.IntVector&) const
  op __sub(const velm.misc.IntVector&, const velm.misc.FloatVector&) const
  op __sub(const velm.misc.IntVector&, const velm.misc.IntVector&) const
  op __mul(const velm.misc.IntVector&, const velm.misc.FloatMatrix&) const
  op __mul(const velm.misc.IntVector&, int) const
  op __div(const velm.misc.IntVector&, int) const
  op __unm(const velm.misc.IntVector&) const
  op __eq(const velm.misc.IntVector&, const velm.misc.FloatVector&) const
  op __eq(const velm.misc.IntVector&, const velm.misc.IntVector&) const
  prop X rw
  prop Y rw
class velm.misc.FloatVector
  ctor (float, float)
  ctor (const velm.misc.FloatVector&)
  ctor (const velm.misc.IntVector&)
  method Dot(const velm.misc.IntVector&) const
  method Dot(const velm.misc.FloatVector&) const
  method ModSqr() const
  op __add(const velm.misc.FloatVector&, const velm.misc.FloatVector&) const
  op __add(const velm.misc.FloatVector&, const velm.misc.IntVector&) const
  op __sub(const velm.misc.FloatVector&, const velm.misc.FloatVector&) const
  op __sub(const velm.misc.FloatVector&, const velm.misc.IntVector&) const
  op __mul(const velm.misc.FloatVector&, const velm.misc.FloatMatrix&) const
  op __mul(const velm.misc.FloatVector&, float) const
  op __div(const velm.misc.FloatVector&, float) const
  op __unm(const velm.misc.FloatVector&) const
  op __eq(const velm.misc.FloatVector&, const velm.misc.FloatVector&) const
  op __eq(const velm.misc.FloatVector&, const velm.misc.IntVector&) const
  prop X rw
  prop Y rw
class velm.misc.CXmlElement
  ctor (velm.misc.CXmlElement&, const char*)
  ctor (velm.misc.CXmlWriter&, const char*)
  method Attr(const char*, const char*)
  method Flush()
class velm.misc.CXmlWriter
  ctor ()
  ctor (bool)
  ctor (bool, bool)
  method SaveToFile(const std.wstring&) const
  method Write(const char*, int)
  method Write(const wchar_t*)
class velm.misc.CRefCountedObj
class velm.misc.CLocalString
  ctor ()
  ctor (const std.wstring&)
  ctor (const velm.misc.CLocalString&)
  method c_str() const
class velm.misc.CStringTable
  ctor ()
  method CheckChanges()
  method FormatByStringsID(const std.wstring&) const
  method GetString(int) const
  method SetFileName(const std.wstring&)
class velm.misc.CFileWatcher
  ctor (bool, unsigned)
  method ClearWatches(bool)
  method GetChangedFiles() const
  method IsFilesChanged()
  method ResetChanges()
  method WatchFile(const std.wstring&, bool)
class velm.misc.CFileWatcher.FilesT
  method _end()
  method _end() const
  method at(unsigned) const
  method begin()
  method begin() const
  method empty() const
  method rbegin()
  method rbegin() const
  method rend()
  method rend() const
  method size() const
class velm.misc.CFileWatcher.FilesT.iterator
  method dec()
  method inc()
  op __add(const velm.misc.CFileWatcher.FilesT.iterator&, int) const
  op __sub(const velm.misc.CFileWatcher.FilesT.iterator&, int) const
  op __eq(const velm.misc.CFileWatcher.FilesT.iterator&, const velm.misc.CFileWatcher.FilesT.iterator&) const
  op __lt(const velm.misc.CFileWatcher.FilesT.iterator&, const velm.misc.CFileWatcher.FilesT.iterator&) const
  op __le(const velm.misc.CFileWatcher.FilesT.iterator&, const velm.misc.CFileWatcher.FilesT.iterator&) const
  prop value rw
class velm.misc.CFileWatcher.FilesT.const_iterator
  method dec()
  method inc()
  op __add(const velm.misc.CFileWatcher.FilesT.const_iterator&, int) const
  op __sub(const velm.misc.CFileWatcher.FilesT.const_iterator&, int) const
  op __eq(const velm.misc.CFileWatcher.FilesT.const_iterator&, const velm.misc.CFileWatcher.FilesT.const_iterator&) const
  op __lt(const velm.misc.CFileWatcher.FilesT.const_iterator&, const velm.misc.CFileWatcher.FilesT.const_iterator&) const
  op __le(const velm.misc.CFileWatcher.FilesT.const_iterator&, const velm.misc.CFileWatcher.FilesT.const_iterator&) const
  prop value ro
class velm.misc.CFileWatcher.FilesT.reverse_iterator
  method dec()
  method inc()
  op __add(const velm.misc.CFileWatcher.FilesT.reverse_iterator&, int) const
  op __sub(const velm.misc.CFileWatcher.FilesT.reverse_iterator&, int) const
  op __eq(const velm.misc.CFileWatcher.FilesT.reverse_iterator&, const velm.misc.CFileWatcher.FilesT.reverse_iterator&) const
  op __lt(const velm.misc.CFileWatcher.FilesT.reverse_iterator&, const velm.misc.CFileWatcher.FilesT.reverse_iterator&) const
  op __le(const velm.misc.CFileWatcher.FilesT.reverse_iterator&, const velm.misc.CFileWatcher.FilesT.reverse_iterator&) const
  prop value rw
class velm.misc.CFileWatcher.FilesT.const_reverse_iterator
  method dec()
  method inc()
  op __add(const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&, int) const
  op __sub(const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&, int) const
  op __eq(const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&, const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&) const
  op __lt(const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&, const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&) const
  op __le(const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&, const velm.misc.CFileWatcher.FilesT.const_reverse_iterator&) const
  prop value ro
class velm.misc.ProxySettings
  ctor ()
  prop Enable rw
  prop Host rw
  prop Port rw
function velm.misc.GetAngle(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&)
function velm.misc.GetBezierPos(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&, float)
function velm.misc.GetLinesIntersect(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&, velm.misc.FloatVector&)
function velm.misc.GetOrthogonalPos(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&)
function velm.misc.MatrixInvert(const velm.misc.FloatMatrix&)
function velm.misc.MatrixScale(float, float)
function velm.misc.MatrixTranslation(float, float)
function velm.misc.MatrixRotation(float, float, float)
function velm.misc.MatrixRotation(float)
function velm.misc.MatrixIdentity()
function velm.misc.Poly4FromPoints(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&)
function velm.misc.Poly4FromRect(const velm.misc.FloatRect&)
function velm.misc.CalculateFloatVectorModule(const velm.misc.FloatVector&)
function velm.misc.Poly4ConvertToAbsPos(const velm.misc.Poly4&, const velm.misc.FloatVector&)
function velm.misc.Poly4ConvertToLocalPos(const velm.misc.Poly4&, const velm.misc.FloatVector&)
function velm.misc.g_StringTable.Instance()
function velm.misc.MessageBox(const char*, const char*, unsigned long)
function velm.misc.GetProxySettings(velm.misc.ProxySettings&)
function velm.misc.ShowColorDialog(const velm.graphics.Color&)
function velm.misc.GetCurrentDirectory()
function velm.misc.SetCurrentDirectory(const wchar_t*)
function velm.misc.Uncompress(const std.wstring&, const std.wstring&)
function velm.misc.Compress(const std.wstring&, const std.wstring&)
function velm.misc.SetNamedFullAccess(const std.wstring&, bool)
function velm.misc.CalcFileCRC(const std.wstring&)
function velm.misc.CheckExistPath(const std.wstring&)
function velm.misc.AppendPath(const std.wstring&, const std.wstring&)
function velm.misc.ShDeleteFile(const std.wstring&)
function velm.misc.WriteFile(const std.wstring&, const std.wstring&, bool, bool)
function velm.misc.WriteFile(const std.wstring&, const char*, unsigned, bool)
function velm.misc.BitwiseXor(int, int)
function velm.misc.BitwiseAnd(int, int)
function velm.misc.BitwiseOr(int, int)
function velm.misc.StringCompare(const std.wstring&, const std.wstring&)
function _T(const std.string&)
function _T(const char*)
function T_(const std.string&)
function T_(const std.wstring&)
)";

// Unlike AnimBindings, this test compares by hand. Everything described under velm.misc., minus
// the anim lines, plus the global converters, must equal the manifest line for line.
TEST_F(BindingsTest, MiscRegistersItsTables) {
    std::vector<std::string> registered = DescribeHost(*host, "velm.misc.");
    // Every line containing velm.misc.anim. anywhere is dropped, since those classes are checked
    // against their own manifest.
    registered.erase(std::remove_if(registered.begin(), registered.end(),
                                    [](const std::string& l) { return l.find("velm.misc.anim.") != std::string::npos; }),
                     registered.end());
    // _T and T_ sit in the global table rather than under velm, so they are described by their own
    // names and appended.
    for (const char* global : {"_T", "T_"})
        for (const std::string& l : DescribeHost(*host, global)) registered.push_back(l);
    std::vector<std::string> expected = ParseManifest(kMiscManifest);
    // Both directions are checked: the first catches a registration that went missing, and the
    // second one that exists without the manifest listing it.
    EXPECT_EQ(Missing(expected, registered), "") << "expected but not registered";
    EXPECT_EQ(Missing(registered, expected), "") << "registered but not expected";
    EXPECT_EQ(MissingMethods("velm.misc.Poly4", "velm.misc.Poly4()"), "");
    EXPECT_EQ(MissingMethods("velm.misc.CXmlWriter", "velm.misc.CXmlWriter()"), "");
}

// _T turns a Lua string into std.wstring, and T_ turns either string class into std.string. A
// plain Lua string fits both T_ overloads, so that call fails with kNoFunction and r stays nil,
// while _T(nil) gives an empty wide string. StringCompare is true for a,b, for a,a and for ab,abc,
// and false for b,a, so true means the first sorts before or equals the second. Byte 255 counts as
// greater than a (97) because units compare unsigned.
TEST_F(BindingsCases, ConvertersAndFreeFunctions) {
    // The bit cases give 6 and 3 as 2, 6 or 3 as 7 and 6 xor 3 as 5, and -1 xor 0 stays -1, hence
    // 275-1. Arguments truncate toward zero, 2.9 to 2 and -0.5 to 0, so the OR gives 2. The
    // dialogs return at once, and the colour dialog hands back the colour it was given.
    // ProxySettings start at false, an empty host and port 80, and assigning a table to Port
    // reports and leaves 80.
    Check({
        {"_T makes a wide string", "local w = _T('abc') r = __get_type(w) .. ' ' .. tostring(w)", "std.wstring abc", {}},
        {"T_ narrows it again", "local s = T_(_T('abc')) r = __get_type(s) .. ' ' .. s.c_str()", "std.string abc", {}},
        {"T_ copies a narrow string", "r = T_(std.string('xy')).c_str()", "xy", {}},
        {"T_ of a Lua string is ambiguous", "r = T_('abc')", "nil", {kNoFunction}},
        {"_T of nil is empty", "r = '[' .. tostring(_T(nil)) .. ']'", "[]", {}},
        {"StringCompare a b", "r = velm.misc.StringCompare('a', 'b')", "true", {}},
        {"StringCompare a a", "r = velm.misc.StringCompare('a', 'a')", "true", {}},
        {"StringCompare b a", "r = velm.misc.StringCompare('b', 'a')", "false", {}},
        {"StringCompare prefix", "r = velm.misc.StringCompare('ab', 'abc')", "true", {}},
        {"StringCompare units are unsigned", "r = velm.misc.StringCompare('\\255', 'a')", "false", {}},
        {"bit and/or/xor",
         "local m = velm.misc r = m.BitwiseAnd(6, 3) .. m.BitwiseOr(6, 3) .. m.BitwiseXor(6, 3) .. m.BitwiseXor(-1, 0)",
         "275-1", {}},
        {"bit args truncate", "r = velm.misc.BitwiseOr(2.9, -0.5)", "2", {}},
        {"current directory round trip",
         "local old = velm.misc.GetCurrentDirectory() velm.misc.SetCurrentDirectory('C:\\\\')"
         " r = tostring(velm.misc.GetCurrentDirectory()) velm.misc.SetCurrentDirectory(tostring(old))",
         "C:\\", {}},
        {"SetCurrentDirectory(nil) does nothing", "velm.misc.SetCurrentDirectory(nil) r = 1", "1", {}},
        {"modal calls return at once headless",
         "velm.misc.MessageBox('text', 'caption', 0) local c = velm.misc.ShowColorDialog(velm.graphics.Color(1, 2, 3, 4))"
         " r = c.Red .. c.Green .. c.Blue .. c.Alpha",
         "1234", {}},
        {"proxy defaults", "local p = velm.misc.ProxySettings() r = tostring(p.Enable) .. '[' .. tostring(p.Host) .. ']' .. p.Port",
         "false[]80", {}},
        {"proxy fields round trip",
         "local p = velm.misc.ProxySettings() p.Enable = true p.Host = 'proxy' p.Port = 81"
         " r = tostring(p.Enable) .. tostring(p.Host) .. p.Port",
         "trueproxy81", {}},
        {"proxy refuses a table", "local p = velm.misc.ProxySettings() p.Port = {} r = p.Port", "80",
         {"MemberClass::PerformNewIndexOperator: can't convert a variable to assign."}},
    });
}

// ModSqr of (3, 4) is 25 and its module 5, and an IntVector is accepted where a FloatVector is
// asked. Float to int truncates toward zero: (1.7, -1.7) becomes 1,-1 and FloatRect(0.5, 1.5, 2.9,
// 3.9) becomes 0,1,2,3. A rect from two corners takes the smaller coordinates as X and Y, so
// corners (3, 4) and (1, 1) give 1, 1, width 2 and height 3. The registered operand order is
// vector times number, so 2 * v has no match.
TEST_F(BindingsCases, GeometryValues) {
    // Integer division truncates, 7 / 2 to 3 and -7 / 2 to -3, and / 0 reports. Poly4 equality
    // tolerates a corner moved by 0.0005 but not by 0.01, and the same corners in another order
    // compare unequal. (p + (1, 2)) * 2 puts corner 3 of a default Poly4 at 2,4 and leaves p at 0.
    // (m * 2).Elem(2, 2) is 9 * 2 = 18. The diagonals of the 2 by 2 square meet at 1,1, and a
    // Location built from that square has Pos 1,1.
    Check({
        {"ModSqr and module", "local v = velm.misc.FloatVector(3, 4) r = v.ModSqr() .. ' ' .. velm.misc.CalculateFloatVectorModule(v)",
         "25 5", {}},
        {"IntVector parameter for FloatVector", "r = velm.misc.CalculateFloatVectorModule(velm.misc.IntVector(3, 4))", "5", {}},
        {"IntVector from FloatVector truncates", "local v = velm.misc.IntVector(velm.misc.FloatVector(1.7, -1.7)) r = v.X .. ',' .. v.Y",
         "1,-1", {}},
        {"IntRect from FloatRect truncates each field",
         "local q = velm.misc.IntRect(velm.misc.FloatRect(0.5, 1.5, 2.9, 3.9)) r = q.X .. q.Y .. q.Width .. q.Height", "0123", {}},
        {"FloatRect from corners", "local q = velm.misc.FloatRect(velm.misc.FloatVector(3, 4), velm.misc.FloatVector(1, 1))"
         " r = q.X .. q.Y .. q.Width .. q.Height", "1123", {}},
        {"IntRect from corners", "local q = velm.misc.IntRect(velm.misc.IntVector(3, 4), velm.misc.IntVector(1, 1))"
         " r = q.X .. q.Y .. q.Width .. q.Height", "1123", {}},
        {"rect contains a point", "r = velm.misc.IntRect(0, 0, 2, 2).IsContains(1, 1)", "true", {}},
        {"vector arithmetic", "local v = -(velm.misc.FloatVector(1, 2) * 4 / 2) r = v.X .. ',' .. v.Y", "-2,-4", {}},
        {"number times vector fails", "r = 2 * velm.misc.FloatVector(1, 2)", "nil", {kNoMethod}},
        {"mixed int vector arithmetic",
         "local a = velm.misc.IntVector(1, 1) + velm.misc.FloatVector(-0.5, -0.5)"
         " local b = velm.misc.IntVector(1, 1) - velm.misc.FloatVector(0.5, 0.5) r = a.X .. a.Y .. b.X .. b.Y",
         "0011", {}},
        {"int vector division truncates", "local v = velm.misc.IntVector(7, -7) / 2 r = v.X .. ',' .. v.Y", "3,-3", {}},
        {"int vector division by zero is refused", "r = velm.misc.IntVector(7, -7) / 0", "nil", {"IntVector: division by zero."}},
        {"equality within a class only",
         "local m = velm.misc r = tostring(m.FloatVector(1, 2) == m.FloatVector(1, 2)) .. tostring(m.FloatVector(1, 2) == m.IntVector(1, 2))"
         " .. tostring(m.IntRect(1, 2, 3, 4) == m.IntRect(1, 2, 3, 4))",
         "truefalsetrue", {}},
        {"Poly4 equality tolerance",
         "local a = velm.misc.Poly4FromRect(velm.misc.FloatRect(0, 0, 1, 1)) local b = velm.misc.Poly4(a) local c = velm.misc.Poly4(a)"
         " b.Point(2).X = b.Point(2).X + 0.0005 c.Point(2).X = c.Point(2).X + 0.01"
         " local d = velm.misc.Poly4FromPoints(a.Point(1), a.Point(2), a.Point(3), a.Point(0))"
         " r = tostring(a == b) .. tostring(a == c) .. tostring(a == d)",
         "truefalsefalse", {}},
        {"Poly4 corner out of range is refused", "r = velm.misc.Poly4().Point(4)", "nil",
         {"Poly4::Point: the index is outside 0..3."}},
        {"Poly4 operators leave the left operand", "local p = velm.misc.Poly4() local q = (p + velm.misc.IntVector(1, 2)) * 2"
         " r = q.Point(3).X .. q.Point(3).Y .. p.Point(3).X", "240", {}},
        {"FloatMatrix() is all zero", "local m = velm.misc.FloatMatrix() local s = 0"
         " for i = 0, 2 do for j = 0, 2 do s = s + math.abs(m.Elem(i, j)) end end r = s",
         "0", {}},
        {"Elem out of range is refused", "r = velm.misc.MatrixIdentity().Elem(3, 0)", "nil",
         {"FloatMatrix::Elem: the row or column is outside 0..2."}},
        {"matrix times identity and scalar",
         "local m = velm.misc.FloatMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9) local n = m * 2 / 2"
         " r = tostring(m * velm.misc.MatrixIdentity() == m) .. tostring(n == m) .. (m * 2).Elem(2, 2)",
         "truetrue18", {}},
        {"rotation about the origin", "r = velm.misc.MatrixRotation(0.5) == velm.misc.MatrixRotation(0.5, 0, 0)", "true", {}},
        {"GetAngle degenerate", "local p = velm.misc.FloatVector(1, 1) local a = velm.misc.GetAngle(p, p, velm.misc.FloatVector(2, 2))"
         " r = tostring(a.first) .. a.second", "false0", {}},
        {"parallel lines leave out unchanged",
         "local V = velm.misc.FloatVector local out = V(9, 9)"
         " r = tostring(velm.misc.GetLinesIntersect(V(0, 0), V(1, 0), V(0, 1), V(1, 1), out)) .. out.X .. out.Y",
         "false99", {}},
        {"crossing lines fill out", "local V = velm.misc.FloatVector local out = V(9, 9)"
         " r = tostring(velm.misc.GetLinesIntersect(V(0, 0), V(2, 2), V(0, 2), V(2, 0), out)) .. out.X .. out.Y",
         "true11", {}},
        {"loc.Pos.X = 5 moves the location", "local l = velm.misc.Location() l.Pos.X = 5 r = l.Pos.X .. ',' .. l.GetPoly().Point(0).X",
         "5,5", {}},
        {"Contour.Point refers into the location", "local l = velm.misc.Location() l.Contour.Point(1).Y = 3 r = l.Contour.Point(1).Y",
         "3", {}},
        {"Location accepts a Poly4",
         "local p = velm.misc.Poly4FromRect(velm.misc.FloatRect(0, 0, 2, 2)) local l = velm.misc.Location(p)"
         " r = l.Pos.X .. l.Pos.Y .. tostring(velm.misc.Location(velm.misc.FloatVector(1, 1), p, 0).IsContains(velm.misc.FloatVector(2, 2)))",
         "11true", {}},
        {"FloatVector needs arguments", "r = velm.misc.FloatVector(1)", "nil", {kNoConstructor}},
    });
}

// A corner handed out by Point keeps its quadrilateral alive.
TEST_F(BindingsTest, PointReferenceOutlivesItsHolder) {
    // Only the global corner survives. The local Poly4 is dropped before two collections, so the
    // later write shows whether the corner still holds it. FloatRect(1, 2, 3, 4) has corner 2 at
    // (4, 6), which gives 5,6 after adding 1 to X.
    ASSERT_TRUE(Run("local p = velm.misc.Poly4FromRect(velm.misc.FloatRect(1, 2, 3, 4)) corner = p.Point(2) p = nil"));
    Collect();
    Collect();
    ASSERT_TRUE(Run("corner.X = corner.X + 1 r = corner.X .. ',' .. corner.Y"));
    EXPECT_EQ(Global("r"), "5,6");
    // The same holds for Pos, which refers into its Location.
    ASSERT_TRUE(Run("local l = velm.misc.Location() pos = l.Pos l = nil"));
    Collect();
    ASSERT_TRUE(Run("pos.Y = 7 r = pos.Y"));
    EXPECT_EQ(Global("r"), "7");
    // No reports means neither later access met an object the host calls gone.
    EXPECT_EQ(ReportCount(), 0u);
}

// A writer built with no argument starts with the XML declaration. Each element writes its
// attributes, a space and then > or, when it has no children, />, and every line ends in \r\n.
// item is flushed twice yet appears once.
TEST_F(BindingsTest, XmlWrittenFromLuaIsByteExact) {
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"out.xml");
    ASSERT_TRUE(Run("local w = velm.misc.CXmlWriter()"
                    " local root = velm.misc.CXmlElement(w, 'root') root.Attr('version', '1')"
                    " local item = velm.misc.CXmlElement(root, 'item') item.Attr('id', '5')"
                    " item.Flush() item.Flush() root.Flush() w.SaveToFile(" + LuaPath(path) + ")"));
    EXPECT_EQ(ReadBytes(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root version=\"1\" >\r\n"
              "<item id=\"5\" />\r\n"
              "</root>\r\n");

    // Narrow and wide writes; an element never flushed ends itself when collected,
    // after its name text and its writer were let go by the script.
    std::wstring second = dir.File(L"second.xml");
    // CXmlWriter(false) writes no declaration. The size decides how much of a&b goes out: -1
    // writes all of it, 1 only the a, and 99 the three bytes there are. The one-argument call
    // takes the wide overload, which escapes & as &amp;.
    ASSERT_TRUE(Run("w = velm.misc.CXmlWriter(false) w.Write('a&b', -1) w.Write('a&b', 1) w.Write('a&b', 99) w.Write('a&b')"
                    " local name = 'n' .. 'ame' e = velm.misc.CXmlElement(w, name) name = nil"));
    // The first collection runs while e is still global. Only after e is dropped and collected
    // does the element end, writing <name /> into w.
    Collect();
    ASSERT_TRUE(Run("e = nil"));
    Collect();
    // w is dropped only after SaveToFile, so the saved text already holds the element's end.
    ASSERT_TRUE(Run("w.SaveToFile(" + LuaPath(second) + ") w = nil"));
    EXPECT_EQ(ReadBytes(second), "a&baa&ba&amp;b<name />\r\n");

    std::wstring empty = dir.File(L"empty.xml");
    // A writer with no declaration and nothing written saves an empty file, so ReadBytes gives the
    // empty string rather than <missing>.
    ASSERT_TRUE(Run("velm.misc.CXmlWriter(false).SaveToFile(" + LuaPath(empty) + ")"));
    EXPECT_EQ(ReadBytes(empty), "");
    EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(BindingsTest, XmlElementKeepsItsWriter) {
    // The script drops the writer first: the element still ends into it.
    ASSERT_TRUE(Run("local w = velm.misc.CXmlWriter(false) e = velm.misc.CXmlElement(w, 'x') w = nil"));
    Collect();
    Collect();
    // e still ends into the writer the script dropped. The report count staying 0 shows that Attr
    // with a nil value and Flush are accepted.
    ASSERT_TRUE(Run("e.Attr('a', nil) e.Flush() e = nil"));
    Collect();
    EXPECT_EQ(ReportCount(), 0u);
    // A truth value never becomes a temporary writer.
    ASSERT_TRUE(Run("r = velm.misc.CXmlElement(true, 'x')"));
    EXPECT_EQ(Global("r"), "nil");
    // ASSERT is used so that Reports()[0] is never read from an empty list.
    ASSERT_EQ(ReportCount(), 1u);
    EXPECT_EQ(Reports()[0].substr(0, std::strlen(kNoConstructor)), kNoConstructor);
}

// Finalizers called by hand: an element ends itself into its writer once; an
// element whose writer (or parent) was finalized so answers as gone, and its
// collection writes nothing into the freed writer.
TEST_F(BindingsCases, XmlFinalizersCalledByHand) {
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"out.xml");
    // gc calls an object's __gc metamethod directly, so a case can finalize a writer or element
    // the script still holds.
    const std::string gc = "local function gc(o) getmetatable(o).__gc(o) end ";
    // This is the report expected for each use of an element that was finalized, or whose writer
    // or parent was.
    const std::string element = "velm.misc.CXmlElement: the engine object this refers to is gone.\n";
    // First case: c is finalized twice but ends once, its saved Attr then reports, and finalizing
    // e writes the end of a. Second case: once the writer is finalized, both saved Attr calls
    // report, building on e fails with kNoConstructor, and c.Flush reads as nil with a report;
    // collecting e and c adds nothing. Third case: finalizing e leaves its child c gone as well.
    Check({
        {"an element ends once",
         gc + "local w = velm.misc.CXmlWriter(false) local e = velm.misc.CXmlElement(w, 'a') "
              "local c = velm.misc.CXmlElement(e, 'b') local attr = c.Attr gc(c) gc(c) attr('x', '1') gc(e) "
              "w.SaveToFile(" + LuaPath(path) + ") r = 1",
         "1", {element}},
        {"elements of a writer gone",
         gc + "local w = velm.misc.CXmlWriter(false) local e = velm.misc.CXmlElement(w, 'a') "
              "local c = velm.misc.CXmlElement(e, 'b') local eattr, cattr = e.Attr, c.Attr gc(w) eattr('x', '1') cattr('y', '2') "
              "r = tostring((velm.misc.CXmlElement(e, 'd'))) .. tostring(c.Flush) e = nil c = nil collectgarbage()",
         "nilnil", {element, element, kNoConstructor, element}},
        {"the child of an element gone",
         gc + "local w = velm.misc.CXmlWriter(false) local e = velm.misc.CXmlElement(w, 'a') "
              "local c = velm.misc.CXmlElement(e, 'b') local attr = c.Attr gc(e) attr('y', '2') r = tostring(c.Flush)",
         "nil", {element, element}},
    });
    // Only the first case saves. Its file shows the child ended once and the parent closed after
    // it.
    EXPECT_EQ(ReadBytes(path), "<a >\r\n<b />\r\n</a>\r\n");
}

TEST_F(BindingsTest, WriteFileOverloads) {
    testsupport::TempDir dir;
    std::string a = LuaPath(dir.File(L"a.bin")), b = LuaPath(dir.File(L"b.bin")), c = LuaPath(dir.File(L"c.bin"));
    // a gets 3 bytes and b, asked for 1000, gets the 3 there are. c gets _T('hi') through the
    // wide-text overload, and then 'zz' with false as its size. All four calls return true.
    ASSERT_TRUE(Run("r = tostring(velm.misc.WriteFile(" + a + ", 'abc', 3, false))"
                    " .. tostring(velm.misc.WriteFile(" + b + ", 'abc', 1000, false))"
                    " .. tostring(velm.misc.WriteFile(" + c + ", _T('hi'), false, true))"
                    " .. tostring(velm.misc.WriteFile(" + c + ", 'zz', false, true))"));
    EXPECT_EQ(Global("r"), "truetruetruetrue");
    EXPECT_EQ(ReadBytes(dir.File(L"a.bin")), "abc");
    // A size past the text writes the text and nothing after it.
    EXPECT_EQ(ReadBytes(dir.File(L"b.bin")), "abc");
    // The text overload writes UTF-16 with its mark; a Lua string with a truth
    // value as size picks the byte overload, which appends nothing.
    EXPECT_EQ(ReadBytes(dir.File(L"c.bin")), std::string("\xFF\xFEh\0i\0", 6));
    // CalcFileCRC of a file that does not exist gives -1.
    ASSERT_TRUE(Run("r = velm.misc.CalcFileCRC(" + LuaPath(dir.File(L"missing")) + ")"));
    EXPECT_EQ(Global("r"), "-1");
}

// Reading a device would wait for good: a script gets what a missing file gives, and
// the log says why; a copy onto its own source is refused and leaves the source whole.
TEST_F(BindingsTest, DeviceNamesAndACopyOntoItsSource) {
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.File(L"in.bin"), "whole");
    const std::string in = LuaPath(dir.File(L"in.bin")), out = LuaPath(dir.File(L"out.bin"));
    testsupport::LogCapture log;
    // The names cover bare device names, one in lower case with an extension, one behind a
    // directory and one with an extension after the digit. Each must give -1 from CalcFileCRC and
    // false from both Compress and Uncompress.
    for (const char* name : {"'AUX'", "'aux.txt'", "'C:\\\\saves\\\\AUX'", "'NUL'", "'COM1'", "'LPT1.log'"}) {
        // SCOPED_TRACE puts the name being tried into any failure message.
        SCOPED_TRACE(name);
        ASSERT_TRUE(Run(std::string("local m = velm.misc r = m.CalcFileCRC(") + name + ") .. tostring(m.Compress(" +
                        name + ", " + out + ")) .. tostring(m.Uncompress(" + name + ", " + out + "))"));
        EXPECT_EQ(Global("r"), "-1falsefalse");
    }
    // Compress gets in.bin as both source and target. Uncompress gets it against the same path
    // upper-cased, which differs only in case and is refused all the same.
    ASSERT_TRUE(Run("local m = velm.misc r = tostring(m.Compress(" + in + ", " + in + ")) .. tostring(m.Uncompress(" +
                    in + ", string.upper(" + in + ")))"));
    EXPECT_EQ(Global("r"), "falsefalse");
    // The source keeps its bytes, and none of the calls above, the device ones included, created
    // out.bin.
    EXPECT_EQ(ReadBytes(dir.File(L"in.bin")), "whole");
    EXPECT_EQ(ReadBytes(dir.File(L"out.bin")), "<missing>");
    EXPECT_TRUE(log.Contains(L"CalcFileCRC: \"AUX\" is not a file on disk"));
    EXPECT_TRUE(log.Contains(L"is both source and target"));
    EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(BindingsTest, StringTableFromScripts) {
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"strings.xml");
    testsupport::WriteBytes(path, "<Strings><string id=\"1\">one</string><string id=\"2\">two</string></Strings>");
    // The table is one process-wide instance, so its file name and its watcher's tick source are
    // put back by restore when the test leaves, however it leaves.
    velm::misc::CStringTable* table = velm::misc::CStringTable::Instance();
    std::wstring oldFile = table->GetFileName();
    std::uint32_t now = 1000;
    // The watcher reads its ticks from now rather than a clock, so the test moves time by hand.
    table->GetWatcher().SetTickSource([&now] { return now; });
    const testsupport::OnScopeEnd restore([table, &oldFile] {
        table->GetWatcher().SetTickSource(nullptr);
        table->SetFileName(oldFile);
    });

    // GetString(1) gives one, and the unknown 7 gives the not-found text. CLocalString('[$2]')
    // expands to [two]. FormatByStringsID turns $$ into $, the unknown $9 into nothing and $1 into
    // one, so the result is $, two spaces and one.
    ASSERT_TRUE(Run("t = velm.misc.g_StringTable.Instance() t.SetFileName(" + LuaPath(path) + ")"
                    " local s = velm.misc.CLocalString('[$2]')"
                    " r = tostring(t.GetString(1)) .. '|' .. tostring(t.GetString(7)) .. '|' .. s.c_str()"
                    " .. '|' .. tostring(t.FormatByStringsID('$$ $9 $1'))"
                    " text = s"));
    EXPECT_EQ(Global("r"), "one|String \"$7\" has not found!|[two]|$  one");

    // Changed after the watch interval: CheckChanges reads it again and the
    // local string follows.
    testsupport::WriteBytes(path, "<Strings><string id=\"1\">uno</string><string id=\"2\">dos!</string></Strings>");
    // The file is rewritten while the ticks still read 1000, so CheckChanges does not reread it
    // and the local string keeps [two].
    ASSERT_TRUE(Run("t.CheckChanges() r = text.c_str()"));
    EXPECT_EQ(Global("r"), "[two]");
    // After 10001 more ticks, CheckChanges reads the new file and the same local string expands to
    // [dos!].
    now += 10001;
    ASSERT_TRUE(Run("t.CheckChanges() r = text.c_str()"));
    EXPECT_EQ(Global("r"), "[dos!]");

    // Both globals are dropped and collected, and the report count shows nothing went wrong on the
    // way out.
    ASSERT_TRUE(Run("text = nil t = nil"));
    Collect();
    EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(BindingsTest, FileWatcherGivesChangedFiles) {
    testsupport::TempDir dir;
    std::wstring path = dir.File(L"watched.txt");
    testsupport::WriteBytes(path, "x");
    // Watching the same file a second time, now with false, still returns true. IsFilesChanged is
    // true right after watching, with one changed file, the watched path. ResetChanges clears that
    // to false and 0, and at(0) on the empty list gives nil.
    ASSERT_TRUE(Run("w = velm.misc.CFileWatcher(false, 0)"
                    " r = tostring(w.WatchFile(" + LuaPath(path) + ", true)) .. tostring(w.WatchFile(" + LuaPath(path) + ", false))"
                    " .. tostring(w.IsFilesChanged())"
                    " local files = w.GetChangedFiles() r = r .. files.size() .. tostring(files.at(0))"
                    " w.ResetChanges() r = r .. tostring(w.IsFilesChanged()) .. w.GetChangedFiles().size()"
                    " local none = w.GetChangedFiles().at(0)"));
    // Narrow(path) is the path in the narrow form at(0) hands back.
    EXPECT_EQ(Global("r"), "truetruetrue1" + Narrow(path) + "false0");
    ASSERT_EQ(ReportCount(), 1u);
    // The one report is from at(0) on the empty list, which ASSERT above made sure exists.
    EXPECT_EQ(Reports()[0], "FilesT::at: the index is past the end.\n");
    // The watches are cleared before w is dropped and collected.
    ASSERT_TRUE(Run("w.ClearWatches(true) w = nil"));
    Collect();
}

} // namespace
} // namespace bindingstest
