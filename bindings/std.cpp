// The table std: the narrow and wide string classes with their iterators, and
// the numeric functions.
//
// Scripts see 32-bit sizes on every build: npos is 4294967295 and search
// results that find nothing give it. Iterators hold their string and an index,
// so every member that takes one can refuse a position outside its string
// instead of touching memory it does not own; they keep their string alive.
#include "bindings/bindings.h"

#include "misc/random.h"
#include "platform/mluabind/mluabind.h"

#include <algorithm>
#include <clocale>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace velm { namespace lua {

namespace {

using mluabind::CustomClass;
using mluabind::KeepHolder;
using mluabind::KeepSameHolder;
using mluabind::NamespaceDeclaration;

// The script-side npos. Out and In map it to and from S::npos, so it serves both as a not-found
// result and as a count meaning all the rest.
const unsigned kNpos = 0xFFFFFFFFu;

// Per-type facts for the two string kinds: the character type, a size cap, a C length function,
// and the empty text used for nil.
template <class S>
struct StringTraits;
template <>
struct StringTraits<std::string> {
    using C = char;
    // One below kNpos, so a valid size never reads as npos on the script side.
    static constexpr unsigned MaxSize = 4294967294u;
    static size_t Length(const char* t) { return std::strlen(t); }
    static const char* Empty() { return ""; }
};
template <>
struct StringTraits<std::wstring> {
    using C = wchar_t;
    // The wide cap is enforced the same way by CheckSize and CheckGrowth.
    static constexpr unsigned MaxSize = 2147483646u;
    static size_t Length(const wchar_t* t) { return std::wcslen(t); }
    static const wchar_t* Empty() { return L""; }
};

// One position in a string. Forward kinds denote the character at pos;
// reverse kinds the one just before it.
template <class S, bool Reverse, bool Const>
struct StringIterator {
    // The string this iterator walks. It is null in a default one, and every range check refuses
    // that.
    S* str = nullptr;
    // Signed and wide, so a step past either end (for example dec at 0, giving -1) is stored as it
    // is and refused only when used.
    long long pos = 0;
    StringIterator() {}
    StringIterator(S* s, long long p) : str(s), pos(p) {}
};

// Binds one string type S with its four iterator kinds. Declare builds the script class, and the
// other static members are what it registers.
template <class S>
struct StringBinding {
    using Tr = StringTraits<S>;
    using C = typename Tr::C;
    using P = const C*;
    using It = StringIterator<S, false, false>;
    using CIt = StringIterator<S, false, true>;
    using RIt = StringIterator<S, true, false>;
    using CRIt = StringIterator<S, true, true>;

    // ---- sizes and texts -------------------------------------------------------
    static unsigned Out(size_t v) { return v == S::npos ? kNpos : static_cast<unsigned>(v); }
    // Converts between size_t and the 32-bit script sizes, with npos mapped both ways. For
    // example, find giving S::npos reaches a script as 4294967295, and a pos of 4294967295 comes
    // back as S::npos.
    static size_t In(unsigned v) { return v == kNpos ? S::npos : static_cast<size_t>(v); }
    // A nil text is an empty one.
    static P Text(P t) { return t ? t : Tr::Empty(); }
    // A count never reaches past the end of its text.
    static size_t Count(P t, unsigned n) { return std::min<size_t>(In(n), Tr::Length(Text(t))); }
    // Tests added against the cap before subtracting it, so MaxSize - added never wraps. For
    // example, length 10 with added 4294967290 on a narrow string gives 10 > 4, which throws
    // length_error with what as its message.
    static void CheckGrowth(size_t length, size_t added, const char* what) {
        if (added > Tr::MaxSize || length > Tr::MaxSize - added) throw std::length_error(what);
    }
    // Caps an absolute size for fill, assign, reserve and resize before the standard call
    // allocates.
    static void CheckSize(unsigned n, const char* what) {
        if (n > Tr::MaxSize) throw std::length_error(what);
    }

    // ---- iterators --------------------------------------------------------------
    // A position iterator of this string: within it, or at its end when allowed.
    static size_t At(const S& s, const It& p, bool endAllowed) {
        // For a string of size 3, positions 0 to 2 pass, and 3 passes only when endAllowed. So
        // erasing one character refuses the end while inserts accept it, and the address test
        // refuses an iterator of another string.
        long long size = static_cast<long long>(s.size());
        if (p.str != &s || p.pos < 0 || p.pos > size || (!endAllowed && p.pos == size))
            throw std::out_of_range("basic_string: the iterator does not stand in this string");
        return static_cast<size_t>(p.pos);
    }
    // The characters of a range, in the order it walks.
    template <class I>
    static S Range(const I& first, const I& last) {
        // Both ends must belong to the same string, and this is checked before anything is read.
        if (!first.str || first.str != last.str) throw std::out_of_range("basic_string: the iterators are not one range");
        long long size = static_cast<long long>(first.str->size());
        long long a = first.pos, b = last.pos;
        constexpr bool reverse = std::is_same<I, RIt>::value || std::is_same<I, CRIt>::value;
        // Reverse ends have first above last, so they are swapped into an ascending span. For
        // example, rbegin and rend of "abcd" are 4 and 0, giving the span 0..4.
        if (reverse) std::swap(a, b);
        if (a < 0 || b > size || a > b) throw std::out_of_range("basic_string: the iterators are not one range");
        S text = first.str->substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
        // The text is then flipped so it follows the walk order, which gives "dcba" in that
        // example.
        if (reverse) std::reverse(text.begin(), text.end());
        return text;
    }

    // Script operations for one iterator kind. Reverse kinds step pos downward and compare the
    // other way round.
    template <class I>
    struct IterOps {
        static constexpr bool reverse = std::is_same<I, RIt>::value || std::is_same<I, CRIt>::value;
        static bool Eq(const I& a, const I& b) { return a.str == b.str && a.pos == b.pos; }
        // Inc on a reverse iterator lowers pos, so rbegin, which starts at size, walks toward 0.
        static void Inc(I& h) { h.pos += reverse ? -1 : 1; }
        static void Dec(I& h) { h.pos -= reverse ? -1 : 1; }
        // Lt and Le follow walk order, so for reverse kinds a lower pos counts as later.
        static bool Lt(const I& a, const I& b) { return reverse ? a.pos > b.pos : a.pos < b.pos; }
        static bool Le(const I& a, const I& b) { return reverse ? a.pos >= b.pos : a.pos <= b.pos; }
        // Add and Sub move by n characters along the walk. n is an int, so a script offset can be
        // negative.
        static I Add(const I& a, int n) { return I(a.str, a.pos + (reverse ? -n : n)); }
        static I Sub(const I& a, int n) { return I(a.str, a.pos - (reverse ? -n : n)); }
        // A reverse iterator at pos denotes pos - 1. For example, rbegin of "abc" stands at 3 and
        // denotes index 2, which is 'c'.
        static long long Denoted(const I& h) { return reverse ? h.pos - 1 : h.pos; }
        static C Get(const I& h) {
            long long d = Denoted(h);
            long long size = h.str ? static_cast<long long>(h.str->size()) : -1;
            if (!reverse && d == size) return C(0);  // the end reads as the empty text
            if (d < 0 || d >= size) throw std::out_of_range("basic_string: no character at the iterator");
            return (*h.str)[static_cast<size_t>(d)];
        }
        // Writes only over an existing character. Unlike Get, it refuses the forward end as well.
        static void Set(I& h, C c) {
            long long d = Denoted(h);
            if (!h.str || d < 0 || d >= static_cast<long long>(h.str->size()))
                throw std::out_of_range("basic_string: no character at the iterator");
            (*h.str)[static_cast<size_t>(d)] = c;
        }
    };

    // Registers one iterator kind. Only the mutable kinds get a setter on value, so const kinds
    // are read-only to scripts even though they hold a non-const pointer.
    template <class I, bool isMutable>
    static CustomClass<I>& IteratorClass(const std::string& name) {
        using O = IterOps<I>;
        auto& cls = mluabind::Class<I>(name);
        cls.AddOperator(mluabind::OpEq, &O::Eq)
            .AddMethod("inc", &O::Inc)
            .AddMethod("dec", &O::Dec)
            .AddOperator(mluabind::OpLt, &O::Lt)
            .AddOperator(mluabind::OpLe, &O::Le)
            .AddOperator(mluabind::OpAdd, &O::Add, KeepSameHolder())
            .AddOperator(mluabind::OpSub, &O::Sub, KeepSameHolder());
        if constexpr (isMutable)
            cls.AddProperty("value", &O::Get, &O::Set);
        else
            cls.AddProperty("value", &O::Get);
        return cls;
    }

    // Begin and end positions for each kind: forward runs from 0 to size, and reverse from size
    // down to 0. The const forms cast away const only to store the pointer, and writes stay
    // blocked because they have no setter.
    static It Begin(S& s) { return It(&s, 0); }
    static CIt CBegin(const S& s) { return CIt(const_cast<S*>(&s), 0); }
    static It End(S& s) { return It(&s, static_cast<long long>(s.size())); }
    static CIt CEnd(const S& s) { return CIt(const_cast<S*>(&s), static_cast<long long>(s.size())); }
    static RIt RBegin(S& s) { return RIt(&s, static_cast<long long>(s.size())); }
    static CRIt CRBegin(const S& s) { return CRIt(const_cast<S*>(&s), static_cast<long long>(s.size())); }
    static RIt REnd(S& s) { return RIt(&s, 0); }
    static CRIt CREnd(const S& s) { return CRIt(const_cast<S*>(&s), 0); }

    static void Clear(S& s) { s.clear(); }
    static bool Empty(const S& s) { return s.empty(); }
    static unsigned Size(const S& s) { return Out(s.size()); }
    static void Swap(S& s, S& other) { s.swap(other); }
    // The returned iterator keeps p's position, which now holds the character after the erased
    // one. For example, erasing at 1 in "abc" leaves "ac", and the result reads 'c'.
    static It EraseAt(S& s, const It& p) {
        size_t at = At(s, p, false);
        s.erase(at, 1);
        return It(&s, p.pos);
    }
    // Either end may be the string's end. A reversed pair throws before anything is erased, and
    // the result stands at first.
    static It EraseRange(S& s, const It& first, const It& last) {
        size_t a = At(s, first, true), b = At(s, last, true);
        if (a > b) throw std::out_of_range("basic_string: the iterators are not one range");
        s.erase(a, b - a);
        return It(&s, first.pos);
    }
    // The range is copied out before the insert, so a range of s itself is read before s changes
    // and never through shifted positions.
    template <class I>
    static void InsertRange(S& s, const It& p, const I& first, const I& last) {
        S text = Range(first, last);
        size_t at = At(s, p, true);
        s.insert(at, text);
    }
    // As in InsertRange, the copy comes first, so appending a range of s itself uses the text as
    // it was.
    template <class I>
    static void AppendRange(S& s, const I& first, const I& last) {
        S text = Range(first, last);
        s.append(text);
    }
    // The copy comes first here too, so assigning from a range of s itself uses the text as it
    // was.
    template <class I>
    static void AssignRange(S& s, const I& first, const I& last) {
        S text = Range(first, last);
        s.assign(text);
    }

    // ---- constructors -------------------------------------------------------------
    static S* FromText(P t) { return new S(Text(t)); }
    // Count caps n at the text's length, so FromTextCount("abc", 10) gives "abc" instead of
    // reading past the text.
    static S* FromTextCount(P t, unsigned n) { return new S(Text(t), Count(t, n)); }
    // pos and n go through In, so npos means the rest of o. A pos past o's end makes the standard
    // constructor throw out_of_range.
    static S* FromPos(const S& o, unsigned pos) { return new S(o, In(pos)); }
    static S* FromPosCount(const S& o, unsigned pos, unsigned n) { return new S(o, In(pos), In(n)); }
    // The size cap is checked before allocating, so an oversize fill gives length_error named
    // after this member.
    static S* FromFill(unsigned n, C c) {
        CheckSize(n, "basic_string::basic_string");
        return new S(n, c);
    }

    // ---- members ---------------------------------------------------------------------
    static S& Append1(S& s, P t) { return s.append(Text(t)); }
    static S& Append2(S& s, P t, unsigned n) { return s.append(Text(t), Count(t, n)); }
    static S& Append3(S& s, const S& o, unsigned pos, unsigned n) { return s.append(o, In(pos), In(n)); }
    static S& Append4(S& s, const S& o) { return s.append(o); }
    // Growth is checked against the current size, because the result will be size + n.
    static S& Append5(S& s, unsigned n, C c) {
        CheckGrowth(s.size(), n, "basic_string::append");
        return s.append(n, c);
    }
    static S& Assign1(S& s, P t) { return s.assign(Text(t)); }
    static S& Assign2(S& s, P t, unsigned n) { return s.assign(Text(t), Count(t, n)); }
    static S& Assign3(S& s, const S& o, unsigned pos, unsigned n) { return s.assign(o, In(pos), In(n)); }
    static S& Assign4(S& s, const S& o) { return s.assign(o); }
    // Assign replaces the content, so only n is checked and not size + n.
    static S& Assign5(S& s, unsigned n, C c) {
        CheckSize(n, "basic_string::assign");
        return s.assign(n, c);
    }
    // at throws out_of_range for a pos at or past the size, as the standard member does. The
    // character is returned by value, so neither form can write into s.
    static C AtMutable(S& s, unsigned pos) { return s.at(In(pos)); }
    static C AtConst(const S& s, unsigned pos) { return s.at(In(pos)); }
    static P CStr(const S& s) { return s.c_str(); }
    // Reports at least 15, whatever the string's actual capacity.
    static unsigned Capacity(const S& s) { return Out(std::max<size_t>(s.capacity(), 15)); }
    // Compare results are reduced to -1, 0 or 1, so a standard compare giving 5 or -3 reaches
    // scripts as 1 or -1.
    static int Sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }
    static int Compare1(const S& s, const S& o) { return Sign(s.compare(o)); }
    static int Compare2(const S& s, unsigned pos, unsigned n, const S& o) { return Sign(s.compare(In(pos), In(n), o)); }
    static int Compare3(const S& s, P t) { return Sign(s.compare(Text(t))); }
    static int Compare4(const S& s, unsigned pos, unsigned n, P t) { return Sign(s.compare(In(pos), In(n), Text(t))); }
    static S& EraseCount(S& s, unsigned pos, unsigned n) { return s.erase(In(pos), In(n)); }

// Each search gets three overloads: a text from pos, the first n characters of a text from pos,
// and a string from pos. Every result goes through Out, so not found reads as npos.
#define VELM_STRING_SEARCH(NAME, MEMBER)                                                                         \
    static unsigned NAME##1(const S& s, P t, unsigned pos) { return Out(s.MEMBER(Text(t), In(pos))); }          \
    static unsigned NAME##2(const S& s, P t, unsigned pos, unsigned n) {                                       \
        return Out(s.MEMBER(Text(t), In(pos), Count(t, n)));                                                   \
    }                                                                                                          \
    static unsigned NAME##3(const S& s, const S& o, unsigned pos) { return Out(s.MEMBER(o, In(pos))); }
    VELM_STRING_SEARCH(Find, find)
    VELM_STRING_SEARCH(FindFirstOf, find_first_of)
    VELM_STRING_SEARCH(FindFirstNotOf, find_first_not_of)
    VELM_STRING_SEARCH(FindLastOf, find_last_of)
    VELM_STRING_SEARCH(FindLastNotOf, find_last_not_of)
    VELM_STRING_SEARCH(RFind, rfind)
#undef VELM_STRING_SEARCH
    static unsigned RFindChar(const S& s, C c, unsigned pos) { return Out(s.rfind(c, In(pos))); }

    static S& Insert5(S& s, unsigned pos, P t) { return s.insert(In(pos), Text(t)); }
    static S& Insert6(S& s, unsigned pos, P t, unsigned n) { return s.insert(In(pos), Text(t), Count(t, n)); }
    static S& Insert7(S& s, unsigned pos, const S& o) { return s.insert(In(pos), o); }
    static S& Insert8(S& s, unsigned pos, const S& o, unsigned spos, unsigned n) {
        return s.insert(In(pos), o, In(spos), In(n));
    }
    // The standard insert checks pos, and CheckGrowth first caps the new length.
    static S& Insert9(S& s, unsigned pos, unsigned n, C c) {
        CheckGrowth(s.size(), n, "basic_string::insert");
        return s.insert(In(pos), n, c);
    }
    // The position is checked before the growth, so an iterator of another string is refused even
    // for n of 0. It returns nothing and is bound without KeepHolder.
    static void Insert10(S& s, const It& p, unsigned n, const C& c) {
        size_t at = At(s, p, true);
        CheckGrowth(s.size(), n, "basic_string::insert");
        s.insert(at, n, c);
    }
    // The result points at the inserted character, because p's position now holds it.
    static It Insert11(S& s, const It& p, const C& c) {
        size_t at = At(s, p, true);
        s.insert(at, 1, c);
        return It(&s, p.pos);
    }
    static unsigned Length(const S& s) { return Out(s.size()); }
    // Reports this type's cap, not the standard max_size, so it matches what the checks refuse.
    static unsigned MaxSize(const S&) { return Tr::MaxSize; }
    // One more character must still fit within the cap.
    static void PushBack(S& s, C c) {
        CheckGrowth(s.size(), 1, "basic_string::push_back");
        s.push_back(c);
    }
    static S& Replace1(S& s, unsigned pos, unsigned n, P t) { return s.replace(In(pos), In(n), Text(t)); }
    static S& Replace2(S& s, unsigned pos, unsigned n, const S& o) { return s.replace(In(pos), In(n), o); }
    static S& Replace3(S& s, unsigned pos, unsigned n, P t, unsigned tn) {
        return s.replace(In(pos), In(n), Text(t), Count(t, tn));
    }
    // count is the added length, checked against the whole current size before n characters are
    // taken out.
    static S& Replace4(S& s, unsigned pos, unsigned n, unsigned count, C c) {
        CheckGrowth(s.size(), count, "basic_string::replace");
        return s.replace(In(pos), In(n), count, c);
    }
    // Never shrinks: a request at or below the current capacity does nothing.
    static void Reserve(S& s, unsigned n) {
        CheckSize(n, "basic_string::reserve");
        if (n > s.capacity()) s.reserve(n);
    }
    // resize is bound only in the form that takes a fill character.
    static void Resize(S& s, unsigned n, C c) {
        CheckSize(n, "basic_string::resize");
        s.resize(n, c);
    }
    static S Substr(S& s, unsigned pos, unsigned n) { return s.substr(In(pos), In(n)); }

    static S Add(const S& a, const S& b) { return a + b; }
    static bool Eq1(const S& a, const S& b) { return a == b; }
    // A text on either side compares the same way, with nil treated as empty.
    static bool Eq2(const S& a, P t) { return a == Text(t); }
    static bool Eq3(P t, const S& a) { return a == Text(t); }
    static S Concat1(const S& a, const S& b) { return a + b; }
    static S Concat2(const S& a, P t) { return a + Text(t); }
    static S Concat3(P t, const S& a) { return Text(t) + a; }

    // The class with its nested iterator classes, ready to merge into std.
    static NamespaceDeclaration Declare(const std::string& name) {
        // end is a reserved word in Lua and cannot be written as a method call, so the end
        // iterator is bound as _end.
        auto& cls = mluabind::Class<S>(name);
        // Container members first, as every bound container has them.
        cls.template AddConstructor<>()
            .template AddConstructor<const S&>()
            .AddMethod("begin", &Begin, KeepHolder())
            .AddMethod("begin", &CBegin, KeepHolder())
            .AddMethod("clear", &Clear)
            .AddMethod("empty", &Empty)
            .AddMethod("_end", &End, KeepHolder())
            .AddMethod("_end", &CEnd, KeepHolder())
            .AddMethod("erase", &EraseAt, KeepHolder())
            .AddMethod("erase", &EraseRange, KeepHolder())
            .AddMethod("insert", &InsertRange<It>)
            .AddMethod("insert", &InsertRange<CIt>)
            .AddMethod("insert", &InsertRange<RIt>)
            .AddMethod("insert", &InsertRange<CRIt>)
            .AddMethod("rbegin", &RBegin, KeepHolder())
            .AddMethod("rbegin", &CRBegin, KeepHolder())
            .AddMethod("rend", &REnd, KeepHolder())
            .AddMethod("rend", &CREnd, KeepHolder())
            .AddMethod("size", &Size)
            .AddMethod("swap", &Swap);
        // Creators make a new string from a text, part of a text, part of another string, or a
        // fill.
        cls.AddCreator(&FromText)
            .AddCreator(&FromTextCount)
            .AddCreator(&FromPos)
            .AddCreator(&FromPosCount)
            .AddCreator(&FromFill);
        // Members that give the string itself keep it alive in the result: the
        // string, or what a reference to it keeps (s = s.append(x) in a loop
        // stays one step from s).
        cls.AddMethod("append", &Append1, KeepHolder())
            .AddMethod("append", &Append2, KeepHolder())
            .AddMethod("append", &Append3, KeepHolder())
            .AddMethod("append", &Append4, KeepHolder())
            .AddMethod("append", &Append5, KeepHolder())
            .AddMethod("append", &AppendRange<It>)
            .AddMethod("append", &AppendRange<CIt>)
            .AddMethod("append", &AppendRange<RIt>)
            .AddMethod("append", &AppendRange<CRIt>)
            .AddMethod("assign", &Assign1, KeepHolder())
            .AddMethod("assign", &Assign2, KeepHolder())
            .AddMethod("assign", &Assign3, KeepHolder())
            .AddMethod("assign", &Assign4, KeepHolder())
            .AddMethod("assign", &Assign5, KeepHolder())
            .AddMethod("assign", &AssignRange<It>)
            .AddMethod("assign", &AssignRange<CIt>)
            .AddMethod("assign", &AssignRange<RIt>)
            .AddMethod("assign", &AssignRange<CRIt>)
            .AddMethod("at", &AtMutable)
            .AddMethod("at", &AtConst)
            .AddMethod("c_str", &CStr)
            .AddMethod("capacity", &Capacity)
            .AddMethod("compare", &Compare1)
            .AddMethod("compare", &Compare2)
            .AddMethod("compare", &Compare3)
            .AddMethod("compare", &Compare4)
            .AddMethod("erase", &EraseCount, KeepHolder())
            .AddMethod("find", &Find1)
            .AddMethod("find", &Find2)
            .AddMethod("find", &Find3)
            .AddMethod("find_first_not_of", &FindFirstNotOf1)
            .AddMethod("find_first_not_of", &FindFirstNotOf2)
            .AddMethod("find_first_not_of", &FindFirstNotOf3)
            .AddMethod("find_first_of", &FindFirstOf1)
            .AddMethod("find_first_of", &FindFirstOf2)
            .AddMethod("find_first_of", &FindFirstOf3)
            .AddMethod("find_last_not_of", &FindLastNotOf1)
            .AddMethod("find_last_not_of", &FindLastNotOf2)
            .AddMethod("find_last_not_of", &FindLastNotOf3)
            .AddMethod("find_last_of", &FindLastOf1)
            .AddMethod("find_last_of", &FindLastOf2)
            .AddMethod("find_last_of", &FindLastOf3)
            .AddMethod("insert", &Insert5, KeepHolder())
            .AddMethod("insert", &Insert6, KeepHolder())
            .AddMethod("insert", &Insert7, KeepHolder())
            .AddMethod("insert", &Insert8, KeepHolder())
            .AddMethod("insert", &Insert9, KeepHolder())
            .AddMethod("insert", &Insert10)
            .AddMethod("insert", &Insert11, KeepHolder())
            .AddMethod("length", &Length)
            .AddMethod("max_size", &MaxSize)
            .AddMethod("push_back", &PushBack)
            .AddMethod("replace", &Replace1, KeepHolder())
            .AddMethod("replace", &Replace2, KeepHolder())
            .AddMethod("replace", &Replace3, KeepHolder())
            .AddMethod("replace", &Replace4, KeepHolder())
            .AddMethod("reserve", &Reserve)
            .AddMethod("resize", &Resize)
            .AddMethod("rfind", &RFindChar)
            .AddMethod("rfind", &RFind1)
            .AddMethod("rfind", &RFind2)
            .AddMethod("rfind", &RFind3)
            .AddMethod("substr", &Substr);
        // tostring gives the text itself through c_str. == and .. accept a string or a text on
        // either side.
        cls.AddOperator(mluabind::OpToString, &CStr)
            .AddOperator(mluabind::OpAdd, &Add)
            .AddOperator(mluabind::OpEq, &Eq1)
            .AddOperator(mluabind::OpEq, &Eq2)
            .AddOperator(mluabind::OpEq, &Eq3)
            .AddOperator(mluabind::OpConcat, &Concat1)
            .AddOperator(mluabind::OpConcat, &Concat2)
            .AddOperator(mluabind::OpConcat, &Concat3)
            .AddConstant("npos", kNpos);
        // The iterator classes go into a nested namespace named like the class, so they sit beside
        // it, for example as iterator within std's string.
        NamespaceDeclaration iterators(name);
        iterators.AddClass(IteratorClass<It, true>("iterator"))
            .AddClass(IteratorClass<CIt, false>("const_iterator"))
            .AddClass(IteratorClass<RIt, true>("reverse_iterator"))
            .AddClass(IteratorClass<CRIt, false>("const_reverse_iterator"));
        // An unnamed group holds the class and its iterator namespace, so the caller merges both
        // in one step.
        NamespaceDeclaration group;
        group.AddClass(cls).Merge(iterators);
        return group;
    }
};

// ---- numeric functions -----------------------------------------------------------------

double Sqrt(double x) { return std::sqrt(x); }
// The seed is cast to an unsigned 32-bit value, so -1 seeds as 4294967295.
void Srand(int seed) { velm::misc::SeedRandom(static_cast<std::uint32_t>(seed)); }
int Rand() { return velm::misc::Random(); }
double Pow(double x, double y) { return std::pow(x, y); }
double Log10(double x) { return std::log10(x); }
double Log(double x) { return std::log(x); }
double Floor(double x) { return std::floor(x); }
double Exp(double x) { return std::exp(x); }
double Tanh(double x) { return std::tanh(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tan(double x) { return std::tan(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Ceil(double x) { return std::ceil(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Atan(double x) { return std::atan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
// Works on doubles, so an integer argument comes back as a floating value.
double Abs(double x) { return std::fabs(x); }

// The number at the start of a text: decimal digits with the locale's point
// and an exponent written e, E, d or D; 0 for nil or no number.
double Atof(const char* text) {
    // A null text gives 0 before the locale is read.
    if (!text) return 0.0;
    // The locale's point is used so that strtod, which also follows the locale, reads the
    // collected number the same way. Under a comma locale, "1,5" gives 1.5 and "1.5" gives 1.
    const char point = std::localeconv()->decimal_point[0];
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The number is copied out piece by piece, so strtod sees only what this grammar accepts. Hex
    // and infinity forms never reach it, and "0x1" gives 0.
    std::string number;
    if (*p == '+' || *p == '-') number += *p++;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) number += *p++, ++digits;
    if (*p == point) {
        number += *p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) number += *p++, ++digits;
    }
    // A sign or point with no digit is not a number, so "-." gives 0.
    if (digits == 0) return 0.0;
    // d and D are accepted as exponent markers and rewritten to e, so "1d2" gives 100.
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '+' || *q == '-') exponent += *q++;
        // The exponent is kept only when a digit follows it, so "3e" and "3e+" both give 3.
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) exponent += *q++;
            number += exponent;
        }
    }
    // For example, "  -12.5e3x" collects "-12.5e3" and gives -12500.
    return std::strtod(number.c_str(), nullptr);
}

} // namespace

// Builds the table std: the string and wstring classes with their iterators, and the numeric
// functions.
void RegisterStdScriptClasses(mluabind::CHost& host) {
    using mluabind::Function;
    NamespaceDeclaration functions;
    functions.AddFunction(Function("sqrt", &Sqrt))
        .AddFunction(Function("srand", &Srand))
        .AddFunction(Function("rand", &Rand))
        .AddFunction(Function("pow", &Pow))
        .AddFunction(Function("log10", &Log10))
        .AddFunction(Function("log", &Log))
        .AddFunction(Function("floor", &Floor))
        .AddFunction(Function("exp", &Exp))
        .AddFunction(Function("tanh", &Tanh))
        .AddFunction(Function("sinh", &Sinh))
        .AddFunction(Function("cosh", &Cosh))
        .AddFunction(Function("tan", &Tan))
        .AddFunction(Function("sin", &Sin))
        .AddFunction(Function("cos", &Cos))
        .AddFunction(Function("ceil", &Ceil))
        .AddFunction(Function("atof", &Atof))
        .AddFunction(Function("atan2", &Atan2))
        .AddFunction(Function("atan", &Atan))
        .AddFunction(Function("asin", &Asin))
        .AddFunction(Function("acos", &Acos))
        .AddFunction(Function("abs", &Abs));
    NamespaceDeclaration wide = StringBinding<std::wstring>::Declare("wstring");
    NamespaceDeclaration narrow = StringBinding<std::string>::Declare("string");
    NamespaceDeclaration stdTable("std");
    stdTable.Merge(narrow).Merge(wide).Merge(functions);
    // The unnamed outer declaration puts std at the root rather than under velm, unlike the engine
    // namespaces.
    host.InsertNamespace(NamespaceDeclaration().Merge(stdTable));
}

}} // namespace velm::lua
