// velm.misc: utilities, geometry values, the XML writer, the string table, the
// file watcher and proxy settings; the global text converters T_ and _T. The
// registration builds std first and velm.misc.anim last.
#include "bindings/bindings.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua/lua_host.h"
#include "misc/file_watcher.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"
#include "misc/string_table.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"
#include "platform/error_report.h"
#include "platform/mluabind/mluabind.h"

namespace velm { namespace misc {

namespace {

using mluabind::Class;
using mluabind::Function;
using mluabind::KeepHolder;
using mluabind::NamespaceDeclaration;
// Short aliases for the engine types that the wrappers and class builders use. P4 is the
// four-corner polygon exposed as Poly4, BoolFloat is exposed as BoolFloatPair, and FileList is the
// list type that ChangedFiles returns and that scripts see as FilesT.
typedef Vector<float> FV;
typedef Vector<int> IV;
typedef Rect<float> FR;
typedef Rect<int> IR;
typedef Matrix<float> FM;
typedef Poly<4> P4;
typedef std::pair<bool, float> BoolFloat;
typedef std::vector<std::wstring> FileList;

// ---- converters ------------------------------------------------------------------------

std::wstring WidenText(const char* text) { return AnsiToWide(text ? text : ""); }
// With WidenText, this backs the global _T overloads. Narrow text becomes wide through the ANSI
// code page, so _T accepts either a Lua string or a std::string.
std::wstring WidenString(const std::string& text) { return AnsiToWide(text); }
// T_ on narrow text hands it back unchanged, so scripts may call T_ without knowing which kind of
// string they hold.
std::string CopyString(const std::string& text) { return text; }
std::string NarrowString(const std::wstring& text) { return WideToAnsi(text); }

// ---- free functions --------------------------------------------------------------------

// A modal box would hold a headless run for good.
void ShowMessageBox(const char* text, const char* caption, unsigned long style) {
    // In a headless run nothing is shown and the call returns at once.
    if (velm::platform::IsHeadless()) return;
    // A nil text or caption is shown as an empty string. The style is passed through unchanged as
    // the MessageBoxA flags.
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", static_cast<UINT>(style));
}

// The whole path, however long: the buffer grows to what the system asks for.
std::wstring CurrentDirectory() {
    // Starts at MAX_PATH characters. Longer paths are handled by the loop below.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        // Zero means the call failed, and the script gets an empty string rather than an error.
        if (n == 0) return std::wstring();
        // When the buffer was large enough, n counts the characters without the terminating null,
        // so it is smaller than the buffer.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        // Otherwise n is the size needed, including the null. For a 300-character path, the first
        // call returns 301, the buffer grows to 302, and the second call returns 300, which is
        // less than 302.
        buffer.resize(n + 1);
    }
}
// A nil path does nothing.
void SetDirectory(const wchar_t* path) {
    if (path) SetCurrentDirectoryW(path);
}
// Thin adapters that give the utility functions their script names and argument types.
void GrantAccess(const std::wstring& path, bool recursive) { SetNamedFullAccess(path, recursive); }
int FileCrc(const std::wstring& path) { return CalcFileCRC(path); }
bool WriteText(const std::wstring& path, const std::wstring& text, bool append, bool unicode) {
    return WriteFile(path, text, append, unicode);
}
// Never more bytes than the text holds; no text writes nothing.
bool WriteBytes(const std::wstring& path, const char* data, unsigned size, bool append) {
    // The length is measured with strlen, so the data stops at its first zero byte.
    size_t length = data ? std::strlen(data) : 0;
    // With the text "abc", a size of 10 writes 3 bytes and a size of 2 writes "ab".
    size_t n = std::min<size_t>(size, length);
    // Nil data becomes an empty string with a count of 0.
    return WriteFile(path, data ? data : "", static_cast<int>(n), append);
}
// The integer bit operations scripts can call. Arguments and results are int, so every result is a
// 32-bit value.
int BitwiseXor(int a, int b) { return a ^ b; }
int BitwiseAnd(int a, int b) { return a & b; }
int BitwiseOr(int a, int b) { return a | b; }
// Less than or equal, by unsigned 16-bit units.
bool StringCompare(const std::wstring& a, const std::wstring& b) {
    // Only the common prefix is walked. Inside it, the first unit that differs decides the order.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned x = static_cast<unsigned short>(a[i]), y = static_cast<unsigned short>(b[i]);
        if (x != y) return x < y;
    }
    // With an equal prefix, the shorter string sorts first. "ab" against "abc" gives true, equal
    // strings give true, and "b" against "abc" gives false at the first unit.
    return a.size() <= b.size();
}

// ---- geometry --------------------------------------------------------------------------

FV FNeg(const FV& a) { return -a; }
// Float vector operators forward to the engine's own Vector operators. Mixed float and int
// operands use the engine's mixed overloads.
FV FAdd(const FV& a, const FV& b) { return a + b; }
FV FSub(const FV& a, const FV& b) { return a - b; }
FV FAddI(const FV& a, const IV& b) { return a + b; }
FV FSubI(const FV& a, const IV& b) { return a - b; }
// v * m in Lua applies the matrix transform to the vector, not a scalar product.
FV FMulM(const FV& a, const FM& m) { return a.Transform(m); }
FV FMul(const FV& a, float f) { return a * f; }
FV FDiv(const FV& a, float f) { return a / f; }
bool FEq(const FV& a, const FV& b) { return a == b; }
bool FEqI(const FV& a, const IV& b) { return a == b; }
float FDotI(const FV& a, const IV& b) { return Dot(a, b); }
float FDot(const FV& a, const FV& b) { return a.Dot(b); }
// Creator for FloatVector built from an IntVector. Each int is converted to float, which cannot
// hold every integer above 2^24 exactly.
FV* FFromI(const IV& v) { return new FV(static_cast<float>(v.X), static_cast<float>(v.Y)); }

// Integer vectors and rectangles wrap around like the machine's integers
// instead of overflowing: scripts may pass any number, and an overflow in
// the engine's own operators is undefined. A float that does not fit an int
// saturates.
int Wrap(long long v) { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(v))); }
// NaN is the only value unequal to itself, and it maps to 0.
int ToInt(double v) {
    if (v != v) return 0;
    // Out-of-range floats clamp to the int limits: 3e9 gives 2147483647 and -3e9 gives
    // -2147483648.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    // In range, the conversion truncates toward zero, so -2.7 gives -2.
    return static_cast<int>(v);
}
// Negation in 64 bits and then wrapping: -(-2147483648) is 2147483648, which wraps back to
// -2147483648.
IV INeg(const IV& a) { return IV(Wrap(-static_cast<long long>(a.X)), Wrap(-static_cast<long long>(a.Y))); }
// The sum is taken in float and then saturated, not wrapped. With a.X = 0 and b.X = 3.7, this
// gives 3.
IV IAddF(const IV& a, const FV& b) { return IV(ToInt(float(a.X) + b.X), ToInt(float(a.Y) + b.Y)); }
IV ISubF(const IV& a, const FV& b) { return IV(Wrap(static_cast<long long>(a.X) - ToInt(b.X)), Wrap(static_cast<long long>(a.Y) - ToInt(b.Y))); }
// 2147483647 + 1 is 2147483648 in 64 bits, which wraps to -2147483648.
IV IAdd(const IV& a, const IV& b) { return IV(Wrap(static_cast<long long>(a.X) + b.X), Wrap(static_cast<long long>(a.Y) + b.Y)); }
IV ISub(const IV& a, const IV& b) { return IV(Wrap(static_cast<long long>(a.X) - b.X), Wrap(static_cast<long long>(a.Y) - b.Y)); }
// The integer vector is transformed in float, and each coordinate is saturated back to int.
IV IMulM(const IV& a, const FM& m) {
    FV f = FV(float(a.X), float(a.Y)).Transform(m);
    return IV(ToInt(f.X), ToInt(f.Y));
}
// The product of two ints always fits in 64 bits (at most 2^62), so wrapping gives the exact
// result modulo 2^32.
IV IMul(const IV& a, int f) { return IV(Wrap(static_cast<long long>(a.X) * f), Wrap(static_cast<long long>(a.Y) * f)); }
// Division by zero is refused rather than trapping the process; the one
// quotient that does not fit (the smallest int by -1) wraps.
IV IDiv(const IV& a, int d) {
    // A zero divisor throws std::invalid_argument and never reaches the division.
    if (d == 0) throw std::invalid_argument("IntVector: division by zero.\n");
    // Division truncates toward zero, so -7 / 2 gives -3. -2147483648 / -1 is 2147483648 in 64
    // bits and wraps to -2147483648.
    return IV(Wrap(static_cast<long long>(a.X) / d), Wrap(static_cast<long long>(a.Y) / d));
}
bool IEqF(const IV& a, const FV& b) { return a == b; }
bool IEq(const IV& a, const IV& b) { return a == b; }
// Each product fits in 64 bits. The sum is taken unsigned, so it cannot overflow signed
// arithmetic, and only its low 32 bits are kept. For example, (65536, 0) · (65536, 0) is 2^32 and
// gives 0.
int IDot(const IV& a, const IV& b) {
    unsigned long long x = static_cast<unsigned long long>(static_cast<long long>(a.X) * b.X);
    unsigned long long y = static_cast<unsigned long long>(static_cast<long long>(a.Y) * b.Y);
    return Wrap(static_cast<long long>(x + y));
}
// The squared length wraps the same way: (46341, 0) gives 2147488281, which wraps to -2147479015.
int IModSqr(const IV& a) { return IDot(a, a); }
// Computed in float and saturated, unlike the all-integer Dot above.
int IDotF(const IV& a, const FV& b) { return ToInt(float(a.X) * b.X + float(a.Y) * b.Y); }
// Creator for IntVector from a FloatVector. Each coordinate is saturated and truncated by ToInt.
IV* IFromF(const FV& v) { return new IV(ToInt(v.X), ToInt(v.Y)); }

FR* FRFromI(const IR& r) {
    return new FR(static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width),
                  static_cast<float>(r.Height));
}
// Each of the four fields is saturated separately by ToInt.
IR* IRFromF(const FR& r) { return new IR(ToInt(r.X), ToInt(r.Y), ToInt(r.Width), ToInt(r.Height)); }
// Accepts the two corners in any order and takes the smaller coordinates as the origin. a = (5, 1)
// and b = (2, 4) give X = 2, Y = 1, Width = 3, Height = 3.
IR* IRFromPoints(const IV& a, const IV& b) {
    long long w = static_cast<long long>(b.X) - a.X, h = static_cast<long long>(b.Y) - a.Y;
    // The spans are taken in 64 bits. A span wider than the int range wraps.
    return new IR(std::min(a.X, b.X), std::min(a.Y, b.Y), Wrap(w < 0 ? -w : w), Wrap(h < 0 ? -h : h));
}
// Integer rectangles compare their edges in 64 bits.
struct IntRectOps {
    typedef long long L;
    // Edges are half-open, so rectangles that only touch do not intersect. For (0,0,10,10) and
    // (10,0,5,5), b.X < a.X + a.Width is 10 < 10, which is false.
    static bool Intersects(const IR& a, const IR& b) {
        return a.X < L(b.X) + b.Width && b.X < L(a.X) + a.Width && a.Y < L(b.Y) + b.Height && b.Y < L(a.Y) + a.Height;
    }
    // When the overlap is negative, a default IR is returned. Touching rectangles still give a
    // zero-width result: (0,0,10,10) with (10,0,5,5) gives (10,0,0,5).
    static IR Intersection(const IR& a, const IR& b) {
        L left = std::max<L>(a.X, b.X), top = std::max<L>(a.Y, b.Y);
        L right = std::min(L(a.X) + a.Width, L(b.X) + b.Width), bottom = std::min(L(a.Y) + a.Height, L(b.Y) + b.Height);
        if (right - left < 0 || bottom - top < 0) return IR();
        return IR(Wrap(left), Wrap(top), Wrap(right - left), Wrap(bottom - top));
    }
    // Returns the bounding box of both rectangles, even when they are apart. (0,0,2,2) with
    // (5,5,1,1) gives (0,0,6,6).
    static IR Union(const IR& a, const IR& b) {
        L left = std::min<L>(a.X, b.X), top = std::min<L>(a.Y, b.Y);
        L right = std::max(L(a.X) + a.Width, L(b.X) + b.Width), bottom = std::max(L(a.Y) + a.Height, L(b.Y) + b.Height);
        return IR(Wrap(left), Wrap(top), Wrap(right - left), Wrap(bottom - top));
    }
    // All four edges are inclusive, so a rectangle contains itself.
    static bool ContainsRect(const IR& a, const IR& b) {
        return b.X >= a.X && b.Y >= a.Y && L(b.X) + b.Width <= L(a.X) + a.Width && L(b.Y) + b.Height <= L(a.Y) + a.Height;
    }
    // The left and top edges are inside, while the right and bottom edges are not. (0,0,10,10)
    // contains (9,9) but not (10,0).
    static bool ContainsPoint(const IR& a, int x, int y) {
        return a.X <= x && x < L(a.X) + a.Width && a.Y <= y && y < L(a.Y) + a.Height;
    }
    static bool Eq(const IR& a, const IR& b) { return a == b; }
};

// Float rectangles forward to the engine's Rect methods unchanged. Only IntRect uses the 64-bit
// versions above. The two IsContains overloads differ in argument count.
template <class T>
struct RectOps {
    typedef Rect<T> R;
    static bool Intersects(const R& a, const R& b) { return a.IsIntersects(b); }
    static R Intersection(const R& a, const R& b) { return a.GetIntersection(b); }
    static R Union(const R& a, const R& b) { return a.GetUnion(b); }
    static bool ContainsRect(const R& a, const R& b) { return a.IsContains(b); }
    static bool ContainsPoint(const R& a, T x, T y) { return a.IsContains(x, y); }
    static bool Eq(const R& a, const R& b) { return a == b; }
};

// Every element has a value: the upper-left block is zero, and so is the rest.
FM* NewZeroMatrix() { return new FM(0, 0, 0, 0, 0, 0, 0, 0, 0); }
// The nine values go to the FM constructor in the order given.
FM* NewMatrix(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return new FM(a, b, c, d, e, f, g, h, i);
}
// A 3×3 matrix, so both indexes must be 0, 1 or 2. Anything larger throws std::out_of_range before
// the matrix is read.
float Elem(const FM& m, unsigned row, unsigned column) {
    if (row > 2 || column > 2) throw std::out_of_range("FloatMatrix::Elem: the row or column is outside 0..2.\n");
    return m.Elem(static_cast<int>(row), static_cast<int>(column));
}
FM MNeg(const FM& a) { return -a; }
FM MAdd(const FM& a, const FM& b) { return a + b; }
FM MSub(const FM& a, const FM& b) { return a - b; }
FM MMul(const FM& a, const FM& b) { return a * b; }
FM MMulF(const FM& a, float f) { return a * f; }
FM MDiv(const FM& a, float f) { return a / f; }
bool MEq(const FM& a, const FM& b) { return a == b; }
// Registered as MatrixInvert. Rotation and RotationAbout are the two MatrixRotation overloads: an
// angle alone, or an angle with a centre (cx, cy).
FM Invert(const FM& m) { return MatrixInvert(m); }
FM Rotation(float angle) { return MatrixRotation(angle); }
FM RotationAbout(float angle, float cx, float cy) { return MatrixRotation(angle, cx, cy); }

bool PContains(const P4& p, float x, float y) { return p.IsContains(FV(x, y)); }
// The one bounds check for both Point overloads, so Points is indexed only with 0..3.
unsigned CornerIndex(unsigned i) {
    if (i > 3) throw std::out_of_range("Poly4::Point: the index is outside 0..3.\n");
    return i;
}
const FV& PPointConst(const P4& p, unsigned i) { return p.Points[CornerIndex(i)]; }
// The mutable overload returns a reference into the polygon itself, so assigning through it moves
// that corner.
FV& PPoint(P4& p, unsigned i) { return p.Points[CornerIndex(i)]; }
FR PBounds(const P4& p) { return p.GetBoundingRect(); }
bool PIntersects(const P4& a, const P4& b) { return a.IsIntersects(b); }
void PScale(P4& p, float sx, float sy) { p.Scale(sx, sy); }
P4 PAdd(const P4& p, const FV& v) { return p.Translate(v); }
P4 PAddI(const P4& p, const IV& v) { return p.Translate(FV(static_cast<float>(v.X), static_cast<float>(v.Y))); }
// Subtraction is a translation by the negated vector.
P4 PSub(const P4& p, const FV& v) { return p.Translate(-v); }
P4 PSubI(const P4& p, const IV& v) { return p.Translate(FV(-static_cast<float>(v.X), -static_cast<float>(v.Y))); }
// Works on a copy, so the operand is left unchanged. PMul below does the same with a uniform
// Scale.
P4 PMulM(const P4& p, const FM& m) {
    P4 r(p);
    r.Transform(m);
    return r;
}
P4 PMul(const P4& p, float f) {
    P4 r(p);
    r.Scale(f, f);
    return r;
}
// Corners are compared in index order, each coordinate within 0.001. A difference of 0.0005 still
// counts as equal, while 0.002 does not. The same shape with its corners listed in another order
// is unequal.
bool PEq(const P4& a, const P4& b) {
    for (int i = 0; i < 4; ++i) {
        float dx = a.Points[i].X - b.Points[i].X, dy = a.Points[i].Y - b.Points[i].Y;
        // The negated form makes a NaN difference count as unequal.
        if (!(dx <= 0.001f && dx >= -0.001f && dy <= 0.001f && dy >= -0.001f)) return false;
    }
    return true;
}

// Default-constructs the Location, then sets its position, contour and angle.
Location* NewLocation(const FV& pos, const P4& contour, float angle) {
    Location* l = new Location();
    l->Pos = pos;
    l->Contour = contour;
    l->Angle = angle;
    return l;
}
bool LContains(const Location& l, const FV& p) { return l.IsContains(p); }
void LScale(Location& l, float sx, float sy) { l.Scale(sx, sy); }
FV LPolyPos(const Location& l, const FV& p) { return l.GetPolyPos(p); }
FV LAbsPos(const Location& l, const FV& p) { return l.GetAbsPos(p); }
P4 LPoly(const Location& l) { return l.GetPoly(); }

// ---- XML -------------------------------------------------------------------------------

// An element keeps what it was made on (its writer or parent element) alive
// until it has gone, so it always has a writer to end itself into.
class KeepFirstArgumentPolicy : public mluabind::impl::GenericMethodPolicy {
public:
    // When the call left one userdata result and its first argument (stack index 1) is also
    // userdata, the new object at the stack top is made to keep that argument alive.
    int AfterCall(mluabind::CHost&, lua_State* L, mluabind::impl::UserData*, int, int results) const override {
        if (results == 1 && mluabind::CHost::ToUserData(L, -1) && mluabind::CHost::ToUserData(L, 1))
            mluabind::CHost::KeepHolder(L, lua_gettop(L), 1);
        // The result count is returned unchanged.
        return results;
    }
};

// The creators for CXmlElement: one element goes on a writer, the other is a child of an element.
// Both are registered with the keep-first policy.
CXmlElement* NewTopElement(CXmlWriter& writer, const char* name) { return new CXmlElement(writer, name); }
CXmlElement* NewChildElement(CXmlElement& parent, const char* name) { return new CXmlElement(parent, name); }
// Nil name or value becomes an empty string.
void Attr(CXmlElement& e, const char* name, const char* value) { e.Attr(name ? name : "", value ? value : ""); }
// The creator without arguments writes the header. NewWriter2 takes a second flag and does not use
// it.
CXmlWriter* NewWriter() { return new CXmlWriter(true); }
CXmlWriter* NewWriterHeader(bool header) { return new CXmlWriter(header); }
CXmlWriter* NewWriter2(bool header, bool) { return new CXmlWriter(header); }
// The writer reaches this wrapper as const, and the cast lets SaveToFile be called on it.
void SaveWriter(const CXmlWriter& w, const std::wstring& path) { const_cast<CXmlWriter&>(w).SaveToFile(path); }
// A negative length, or one past the text's end, writes the whole text.
void WriteNarrow(CXmlWriter& w, const char* text, int length) {
    // Nil text writes nothing.
    if (!text) return;
    int size = static_cast<int>(std::strlen(text));
    // With "hello", a length of 3 writes "hel", while -1 or 9 writes all five characters.
    w.Write(text, length < 0 || length > size ? size : length);
}
// Nil wide text writes an empty string.
void WriteWide(CXmlWriter& w, const wchar_t* text) { w.Write(std::wstring(text ? text : L"")); }

// ---- string table, watcher, proxy ------------------------------------------------------

const wchar_t* LocalText(const CLocalString& s) { return s.c_str(); }
// Returns a reference into the table itself.
const std::wstring& TableString(const CStringTable& t, int id) { return t.GetString(id); }
std::wstring Format(const CStringTable& t, const std::wstring& text) { return t.FormatByStringsID(text); }
// The changed-file list is returned by value as a FileList of its own.
FileList ChangedFiles(const CFileWatcher& w) { return w.GetChangedFiles(); }
unsigned FileCount(const FileList& l) { return static_cast<unsigned>(l.size()); }
bool FilesEmpty(const FileList& l) { return l.empty(); }
// Indexes start at 0. An index equal to or past the size throws std::out_of_range.
const std::wstring& FileAt(const FileList& l, unsigned i) {
    if (i >= l.size()) throw std::out_of_range("FilesT::at: the index is past the end.\n");
    return l[i];
}
// The creator sets Port to 80 and leaves the other fields as value-initialisation gives them.
ProxySettings* NewProxySettings() {
    ProxySettings* p = new ProxySettings();
    p->Port = 80;
    return p;
}

// ---- builders --------------------------------------------------------------------------

mluabind::CustomClass<FV>& FloatVectorClass(const char* name) {
    // Several operators are registered more than once with different operand types: v * m
    // transforms by a matrix, while v * 2 scales.
    return Class<FV>(name)
        .AddConstructor<float, float>()
        .AddConstructor<const FV&>()
        .AddCreator(&FFromI)
        .AddOperator(mluabind::OpUnm, &FNeg)
        .AddOperator(mluabind::OpAdd, &FAdd)
        .AddOperator(mluabind::OpSub, &FSub)
        .AddOperator(mluabind::OpAdd, &FAddI)
        .AddOperator(mluabind::OpSub, &FSubI)
        .AddOperator(mluabind::OpMul, &FMulM)
        .AddOperator(mluabind::OpMul, &FMul)
        .AddOperator(mluabind::OpDiv, &FDiv)
        .AddOperator(mluabind::OpEq, &FEq)
        .AddOperator(mluabind::OpEq, &FEqI)
        .AddProperty("X", &FV::X)
        .AddProperty("Y", &FV::Y)
        .AddMethod("ModSqr", &FV::ModSqr)
        .AddMethod("Dot", &FDotI)
        .AddMethod("Dot", &FDot);
}

// Mirrors FloatVector, but routes through the wrapping and saturating wrappers above instead of
// the engine's int operators.
mluabind::CustomClass<IV>& IntVectorClass(const char* name) {
    return Class<IV>(name)
        .AddConstructor<int, int>()
        .AddCreator(&IFromF)
        .AddConstructor<const IV&>()
        .AddOperator(mluabind::OpUnm, &INeg)
        .AddOperator(mluabind::OpAdd, &IAddF)
        .AddOperator(mluabind::OpSub, &ISubF)
        .AddOperator(mluabind::OpAdd, &IAdd)
        .AddOperator(mluabind::OpSub, &ISub)
        .AddOperator(mluabind::OpMul, &IMulM)
        .AddOperator(mluabind::OpMul, &IMul)
        .AddOperator(mluabind::OpDiv, &IDiv)
        .AddOperator(mluabind::OpEq, &IEqF)
        .AddOperator(mluabind::OpEq, &IEq)
        .AddProperty("X", &IV::X)
        .AddProperty("Y", &IV::Y)
        .AddMethod("ModSqr", &IModSqr)
        .AddMethod("Dot", &IDot)
        .AddMethod("Dot", &IDotF);
}

// Each builder takes the script-visible name from its caller, so AddGeometry decides what scripts
// call it.
mluabind::CustomClass<FR>& FloatRectClass(const char* name) {
    typedef RectOps<float> O;
    return Class<FR>(name)
        .AddConstructor<float, float, float, float>()
        .AddConstructor<const FR&>()
        .AddCreator(&FRFromI)
        .AddConstructor<const FV&, const FV&>()
        .AddMethod("IsIntersects", &O::Intersects)
        .AddMethod("GetIntersection", &O::Intersection)
        .AddMethod("GetUnion", &O::Union)
        .AddMethod("IsContains", &O::ContainsRect)
        .AddMethod("IsContains", &O::ContainsPoint)
        .AddProperty("X", &FR::X)
        .AddProperty("Y", &FR::Y)
        .AddProperty("Width", &FR::Width)
        .AddProperty("Height", &FR::Height)
        .AddOperator(mluabind::OpEq, &O::Eq);
}

// Wired to IntRectOps, so every IntRect edge test is done in 64 bits.
mluabind::CustomClass<IR>& IntRectClass(const char* name) {
    typedef IntRectOps O;
    return Class<IR>(name)
        .AddConstructor<int, int, int, int>()
        .AddCreator(&IRFromF)
        .AddConstructor<const IR&>()
        .AddCreator(&IRFromPoints)
        .AddMethod("IsIntersects", &O::Intersects)
        .AddMethod("GetIntersection", &O::Intersection)
        .AddMethod("GetUnion", &O::Union)
        .AddMethod("IsContains", &O::ContainsRect)
        .AddMethod("IsContains", &O::ContainsPoint)
        .AddProperty("X", &IR::X)
        .AddProperty("Y", &IR::Y)
        .AddProperty("Width", &IR::Width)
        .AddProperty("Height", &IR::Height)
        .AddOperator(mluabind::OpEq, &O::Eq);
}

// Has no constructor of its own. The creators give either the all-zero matrix or nine explicit
// values.
mluabind::CustomClass<FM>& FloatMatrixClass(const char* name) {
    return Class<FM>(name)
        .AddCreator(&NewZeroMatrix)
        .AddCreator(&NewMatrix)
        .AddConstructor<const FM&>()
        .AddMethod("Elem", &Elem)
        .AddOperator(mluabind::OpUnm, &MNeg)
        .AddOperator(mluabind::OpAdd, &MAdd)
        .AddOperator(mluabind::OpSub, &MSub)
        .AddOperator(mluabind::OpMul, &MMul)
        .AddOperator(mluabind::OpMul, &MMulF)
        .AddOperator(mluabind::OpDiv, &MDiv)
        .AddOperator(mluabind::OpEq, &MEq);
}

// Lets scripts read the bool and float halves of a std::pair<bool, float> as first and second.
mluabind::CustomClass<BoolFloat>& BoolFloatPairClass(const char* name) {
    return Class<BoolFloat>(name)
        .AddCreator(&mluabind::CreateDefault<BoolFloat>)
        .AddProperty("first", &BoolFloat::first)
        .AddProperty("second", &BoolFloat::second);
}

// Fills velm.misc with the geometry classes and free functions. The overloads that share a name,
// such as MatrixRotation, are added one after the other.
void AddGeometry(NamespaceDeclaration& misc) {
    misc.AddClass(Class<Location>("Location")
                      .AddConstructor<>()
                      .AddCreator(&NewLocation)
                      .AddConstructor<const Location&>()
                      .AddConstructor<const P4&>()
                      .AddMethod("IsContains", &LContains)
                      .AddMethod("Scale", &LScale)
                      .AddMethod("GetPolyPos", &LPolyPos)
                      .AddMethod("GetAbsPos", &LAbsPos)
                      .AddMethod("GetPoly", &LPoly)
                      .AddProperty("Pos", &Location::Pos)
                      .AddProperty("Contour", &Location::Contour)
                      .AddProperty("Angle", &Location::Angle));
    misc.AddFunction(Function("GetAngle", &GetAngle));
    misc.AddClass(BoolFloatPairClass("BoolFloatPair"));
    misc.AddFunction(Function("GetBezierPos", &GetBezierPos));
    misc.AddFunction(Function("GetLinesIntersect", &GetLinesIntersect));
    misc.AddFunction(Function("GetOrthogonalPos", &GetOrthogonalPos));
    misc.AddFunction(Function("MatrixInvert", &Invert));
    misc.AddFunction(Function("MatrixScale", &MatrixScale));
    misc.AddFunction(Function("MatrixTranslation", &MatrixTranslation));
    // Two overloads under one name: with a centre (cx, cy), and with an angle alone.
    misc.AddFunction(Function("MatrixRotation", &RotationAbout));
    misc.AddFunction(Function("MatrixRotation", &Rotation));
    misc.AddFunction(Function("MatrixIdentity", &MatrixIdentity));
    misc.AddClass(FloatMatrixClass("FloatMatrix"));
    misc.AddFunction(Function("Poly4FromPoints", &Poly4FromPoints));
    misc.AddFunction(Function("Poly4FromRect", &Poly4FromRect));
    // Point hands out a corner inside the quadrilateral: it keeps its holder alive.
    misc.AddClass(Class<P4>("Poly4")
                      .AddConstructor<>()
                      .AddConstructor<const P4&>()
                      .AddMethod("IsContains", &PContains)
                      .AddMethod("Point", &PPointConst, KeepHolder())
                      .AddMethod("Point", &PPoint, KeepHolder())
                      .AddMethod("GetBoundingRect", &PBounds)
                      .AddMethod("IsIntersects", &PIntersects)
                      .AddMethod("Scale", &PScale)
                      .AddOperator(mluabind::OpAdd, &PAdd)
                      .AddOperator(mluabind::OpAdd, &PAddI)
                      .AddOperator(mluabind::OpSub, &PSub)
                      .AddOperator(mluabind::OpSub, &PSubI)
                      .AddOperator(mluabind::OpMul, &PMulM)
                      .AddOperator(mluabind::OpMul, &PMul)
                      .AddOperator(mluabind::OpEq, &PEq));
    misc.AddFunction(Function("CalculateFloatVectorModule", &CalculateFloatVectorModule));
    misc.AddClass(IntRectClass("IntRect"));
    misc.AddClass(FloatRectClass("FloatRect"));
    misc.AddClass(IntVectorClass("IntVector"));
    misc.AddClass(FloatVectorClass("FloatVector"));
    misc.AddFunction(Function("Poly4ConvertToAbsPos", &Poly4ConvertToAbsPos));
    misc.AddFunction(Function("Poly4ConvertToLocalPos", &Poly4ConvertToLocalPos));
}

// One policy object serves both element creators, so each element keeps its writer or parent
// element alive.
void AddServices(NamespaceDeclaration& misc) {
    auto keepFirst = std::make_shared<KeepFirstArgumentPolicy>();
    misc.AddClass(Class<CXmlElement>("CXmlElement")
                      .AddCreator(&NewChildElement, keepFirst)
                      .AddCreator(&NewTopElement, keepFirst)
                      .AddMethod("Flush", &CXmlElement::Flush)
                      .AddMethod("Attr", &Attr));
    // No constructor of the writer serves implicit conversion: an element made
    // on a temporary writer would outlive it.
    misc.AddClass(Class<CXmlWriter>("CXmlWriter")
                      .AddCreator(&NewWriter)
                      .AddCreator(&NewWriterHeader, nullptr, false)
                      .AddCreator(&NewWriter2)
                      .AddMethod("SaveToFile", &SaveWriter)
                      .AddMethod("Write", &WriteNarrow)
                      .AddMethod("Write", &WriteWide));
    // Registered with no constructor or members of its own.
    misc.AddClass(Class<CRefCountedObj>("CRefCountedObj"));
    // The copy constructor is declared explicit, unlike the other two.
    misc.AddClass(Class<CLocalString>("CLocalString")
                      .AddConstructor<>()
                      .AddConstructor<const std::wstring&>()
                      .AddExplicitConstructor<const CLocalString&>()
                      .AddMethod("c_str", &LocalText));
    // A separate g_StringTable namespace holds Instance. It is merged into misc last.
    NamespaceDeclaration instance("g_StringTable");
    instance.AddFunction(Function("Instance", &CStringTable::Instance));
    misc.AddClass(Class<CStringTable>("CStringTable")
                      .AddConstructor<>()
                      .AddMethod("SetFileName", &CStringTable::SetFileName)
                      .AddMethod("CheckChanges", &CStringTable::CheckChanges)
                      .AddMethod("GetString", &TableString)
                      .AddMethod("FormatByStringsID", &Format));
    // The changed paths reach scripts as a list with size and at (from 0).
    mluabind::ContainerDeclaration<FileList> files = mluabind::ContainerClass<FileList>("FilesT");
    // at returns a reference into the list, so it keeps the list alive through KeepHolder.
    files.cls.AddMethod("size", &FileCount).AddMethod("empty", &FilesEmpty).AddMethod("at", &FileAt, KeepHolder());
    // FilesT is nested under a namespace named CFileWatcher, which is merged into misc after the
    // watcher class itself.
    NamespaceDeclaration watcherNested("CFileWatcher");
    watcherNested.Merge(files.ns);
    misc.AddClass(Class<CFileWatcher>("CFileWatcher")
                      .AddConstructor<bool, unsigned>()
                      .AddMethod("WatchFile", &CFileWatcher::WatchFile)
                      .AddMethod("ClearWatches", &CFileWatcher::ClearWatches)
                      .AddMethod("IsFilesChanged", &CFileWatcher::IsFilesChanged)
                      .AddMethod("GetChangedFiles", &ChangedFiles)
                      .AddMethod("ResetChanges", &CFileWatcher::ResetChanges));
    misc.Merge(watcherNested);
    misc.AddClass(Class<ProxySettings>("ProxySettings")
                      .AddCreator(&NewProxySettings)
                      .AddProperty("Enable", &ProxySettings::Enable)
                      .AddProperty("Host", &ProxySettings::Host)
                      .AddProperty("Port", &ProxySettings::Port));
    // Adds g_StringTable.Instance under velm.misc.
    misc.Merge(instance);
}

// Adds the plain functions to velm.misc. WriteFile is registered twice: one overload writes wide
// text, the other writes bytes.
void AddFunctions(NamespaceDeclaration& misc) {
    misc.AddFunction(Function("MessageBox", &ShowMessageBox));
    misc.AddFunction(Function("GetProxySettings", &GetProxySettings));
    misc.AddFunction(Function("ShowColorDialog", &ShowColorDialog));
    misc.AddFunction(Function("GetCurrentDirectory", &CurrentDirectory));
    // The script names differ from the wrapper names. SetCurrentDirectory runs SetDirectory, which
    // ignores nil.
    misc.AddFunction(Function("SetCurrentDirectory", &SetDirectory));
    misc.AddFunction(Function("Uncompress", &Uncompress));
    misc.AddFunction(Function("Compress", &Compress));
    misc.AddFunction(Function("SetNamedFullAccess", &GrantAccess));
    misc.AddFunction(Function("CalcFileCRC", &FileCrc));
    misc.AddFunction(Function("CheckExistPath", &CheckExistPath));
    misc.AddFunction(Function("AppendPath", &AppendPath));
    misc.AddFunction(Function("ShDeleteFile", &ShDeleteFile));
    misc.AddFunction(Function("WriteFile", &WriteText));
    misc.AddFunction(Function("WriteFile", &WriteBytes));
    misc.AddFunction(Function("BitwiseXor", &BitwiseXor));
    misc.AddFunction(Function("BitwiseAnd", &BitwiseAnd));
    misc.AddFunction(Function("BitwiseOr", &BitwiseOr));
    misc.AddFunction(Function("StringCompare", &StringCompare));
}

} // namespace

void RegisterScriptClasses(velm::lua::CLua& host) {
    velm::lua::RegisterStdScriptClasses(host);

    // A declaration with no name, so _T and T_ are inserted as globals.
    NamespaceDeclaration globals;
    globals.AddFunction(Function("_T", &WidenString))
        .AddFunction(Function("_T", &WidenText))
        .AddFunction(Function("T_", &CopyString))
        .AddFunction(Function("T_", &NarrowString));
    host.InsertNamespace(globals);

    // All three parts fill the one misc declaration, which is merged under velm and inserted once,
    // after all three have run.
    NamespaceDeclaration misc("misc");
    AddGeometry(misc);
    AddServices(misc);
    AddFunctions(misc);
    host.InsertNamespace(NamespaceDeclaration("velm").Merge(misc));

    velm::misc::anim::RegisterScriptClasses(host);
}

}} // namespace velm::misc
