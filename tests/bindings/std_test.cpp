// The table std: both string classes, their iterators and the numeric functions.
#include "bindings_fixture.h"

#include <cctype>
#include <cmath>

namespace bindingstest {
namespace {

// S, T, C and R stand for the class, its text, its character and a const
// reference to its character.
const char* const kStringManifest = R"(
class S
  ctor ()
  ctor (const S&)
  ctor (T)
  ctor (T, unsigned)
  ctor (const S&, unsigned)
  ctor (const S&, unsigned, unsigned)
  ctor (unsigned, C)
  method append(T)
  method append(T, unsigned)
  method append(const S&, unsigned, unsigned)
  method append(const S&)
  method append(unsigned, C)
  method append(const S.iterator&, const S.iterator&)
  method append(const S.const_iterator&, const S.const_iterator&)
  method append(const S.reverse_iterator&, const S.reverse_iterator&)
  method append(const S.const_reverse_iterator&, const S.const_reverse_iterator&)
  method assign(T)
  method assign(T, unsigned)
  method assign(const S&, unsigned, unsigned)
  method assign(const S&)
  method assign(unsigned, C)
  method assign(const S.iterator&, const S.iterator&)
  method assign(const S.const_iterator&, const S.const_iterator&)
  method assign(const S.reverse_iterator&, const S.reverse_iterator&)
  method assign(const S.const_reverse_iterator&, const S.const_reverse_iterator&)
  method at(unsigned)
  method at(unsigned) const
  method c_str() const
  method capacity() const
  method compare(const S&) const
  method compare(unsigned, unsigned, const S&) const
  method compare(T) const
  method compare(unsigned, unsigned, T) const
  method erase(const S.iterator&)
  method erase(const S.iterator&, const S.iterator&)
  method erase(unsigned, unsigned)
  method find(T, unsigned) const
  method find(T, unsigned, unsigned) const
  method find(const S&, unsigned) const
  method find_first_of(T, unsigned) const
  method find_first_of(T, unsigned, unsigned) const
  method find_first_of(const S&, unsigned) const
  method find_first_not_of(T, unsigned) const
  method find_first_not_of(T, unsigned, unsigned) const
  method find_first_not_of(const S&, unsigned) const
  method find_last_of(T, unsigned) const
  method find_last_of(T, unsigned, unsigned) const
  method find_last_of(const S&, unsigned) const
  method find_last_not_of(T, unsigned) const
  method find_last_not_of(T, unsigned, unsigned) const
  method find_last_not_of(const S&, unsigned) const
  method rfind(C, unsigned) const
  method rfind(T, unsigned) const
  method rfind(T, unsigned, unsigned) const
  method rfind(const S&, unsigned) const
  method insert(const S.iterator&, const S.iterator&, const S.iterator&)
  method insert(const S.iterator&, const S.const_iterator&, const S.const_iterator&)
  method insert(const S.iterator&, const S.reverse_iterator&, const S.reverse_iterator&)
  method insert(const S.iterator&, const S.const_reverse_iterator&, const S.const_reverse_iterator&)
  method insert(unsigned, T)
  method insert(unsigned, T, unsigned)
  method insert(unsigned, const S&)
  method insert(unsigned, const S&, unsigned, unsigned)
  method insert(unsigned, unsigned, C)
  method insert(const S.iterator&, unsigned, R)
  method insert(const S.iterator&, R)
  method length() const
  method size() const
  method max_size() const
  method empty() const
  method clear()
  method push_back(C)
  method replace(unsigned, unsigned, T)
  method replace(unsigned, unsigned, const S&)
  method replace(unsigned, unsigned, T, unsigned)
  method replace(unsigned, unsigned, unsigned, C)
  method reserve(unsigned)
  method resize(unsigned, C)
  method substr(unsigned, unsigned)
  method swap(S&)
  method begin()
  method begin() const
  method _end()
  method _end() const
  method rbegin()
  method rbegin() const
  method rend()
  method rend() const
  op __tostring(const S&) const
  op __add(const S&, const S&) const
  op __eq(const S&, const S&) const
  op __eq(const S&, T) const
  op __eq(T, const S&) const
  op __concat(const S&, const S&) const
  op __concat(const S&, T) const
  op __concat(T, const S&) const
  const npos 4294967295
)";

// K is the iterator kind, A "rw" or "ro".
const char* const kIteratorManifest = R"(
class S.K
  op __eq(const S.K&, const S.K&) const
  method inc()
  method dec()
  op __lt(const S.K&, const S.K&) const
  op __le(const S.K&, const S.K&) const
  op __add(const S.K&, int) const
  op __sub(const S.K&, int) const
  prop value A
)";

// Rewrites every stand-alone occurrence of a placeholder in text with its replacement. A match
// needs a non-alphanumeric character, or the text edge, on both sides. So in "const S.iterator&"
// the S between the space and the dot is replaced, while letters inside words such as "class" or
// "_end" are left alone. Underscore counts as a separator here.
std::string Substitute(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    // Built up one character or one replacement at a time. The input text is only read.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tells the copy step below whether position i was already consumed by a replacement.
        bool replaced = false;
        // Names are tried in the order given, and the first one that matches at i wins.
        for (const auto& n : names) {
            // Single capitals stand alone: not inside a word.
            bool before = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
            // One past the candidate name. The after test reads text[end] only when end is still
            // inside the text.
            size_t end = i + n.first.size();
            // At the end of the text the name is treated as followed by a separator, so a
            // placeholder in the last position is still replaced.
            bool after = end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
            // When the name would run past the end, compare sees only the shorter tail, which
            // cannot equal the name. The boundary checks therefore need no separate length check.
            if (before && after && text.compare(i, n.first.size(), n.first) == 0) {
                out += n.second;
                // The loop's ++i then lands on end. The inserted text is never rescanned, so a
                // replacement such as "std.string" for S cannot itself be rewritten by a later
                // name.
                i = end - 1;
                replaced = true;
                break;
            }
        }
        // Characters that start no placeholder are copied unchanged.
        if (!replaced) out += text[i];
    }
    return out;
}

// Expands the class template for one string class and appends the iterator template once for each
// of the four iterator kinds. s is the dotted class name, t the text parameter type and c the
// character type. R becomes a const reference to c, for example "const char&".
std::string StringManifest(const std::string& s, const std::string& t, const std::string& c) {
    // The kStringManifest constant decays to a const char* and is copied into Substitute's
    // std::string parameter.
    std::string text = Substitute(kStringManifest, {{"S", s}, {"T", t}, {"C", c}, {"R", "const " + c + "&"}});
    // Each pair is an iterator kind and its value access. The two const kinds get "ro", so their
    // value property has no setter; the mutable ones get "rw".
    const char* kinds[][2] = {{"iterator", "rw"}, {"const_iterator", "ro"}, {"reverse_iterator", "rw"},
                              {"const_reverse_iterator", "ro"}};
    // Each iterator block is appended after the class block, in the order of kinds above.
    for (auto& k : kinds) text += Substitute(kIteratorManifest, {{"S", s}, {"K", k[0]}, {"A", k[1]}});
    return text;
}

// Checks the full registration under std: both string classes with their iterators, the numeric
// functions, the Lua-side table contents, reachability of every member, and value writes through
// iterators.
TEST_F(BindingsTest, StdRegistersBothStringClassesTheFunctionsAndNothingElse) {
    // The two class manifests come first, then the twenty-one free functions, as one text handed
    // to ExpectManifest.
    std::string manifest = StringManifest("std.string", "const char*", "char") +
                           StringManifest("std.wstring", "const wchar_t*", "wchar_t") + R"(
function std.sqrt(double)
function std.srand(int)
function std.rand()
function std.pow(double, double)
function std.log10(double)
function std.log(double)
function std.floor(double)
function std.exp(double)
function std.tanh(double)
function std.sinh(double)
function std.cosh(double)
function std.tan(double)
function std.sin(double)
function std.cos(double)
function std.ceil(double)
function std.atof(const char*)
function std.atan2(double, double)
function std.atan(double)
function std.asin(double)
function std.acos(double)
function std.abs(double)
)";
    // Compares everything registered under the "std." prefix against the expected manifest text.
    ExpectManifest("std.", manifest);
    // The Lua table holds exactly those names, and every member is reachable
    // through an object, every constant through the class table.
    ASSERT_TRUE(Run(R"(
        local n = 0
        for k in pairs(std) do n = n + 1 end
        names = n
        local it = std.string.iterator
        tags = std.string.__MLUABIND_LUANAMESPACEDESCRIPTIONTAG .. ',' .. it.__MLUABIND_LUANAMESPACEDESCRIPTIONTAG
              .. ',' .. std.wstring.npos
    )"));
    // The std table's keys are the two classes plus the twenty-one functions, giving 2 + 21 = 23.
    EXPECT_EQ(Global("names"), "23");
    // A class table and a nested iterator table each carry their full dotted name as a tag. npos
    // reads back as 4294967295, the largest 32-bit unsigned value.
    EXPECT_EQ(Global("tags"), "std.string,std.string.iterator,4294967295");
    // Each class is probed through an object built from 'abc'. The empty string expected means no
    // registered member was reported missing.
    for (const char* cls : {"std.string", "std.wstring"}) EXPECT_EQ(MissingMethods(cls, std::string(cls) + "('abc')"), "");
    const char* kinds[] = {"iterator", "const_iterator", "reverse_iterator", "const_reverse_iterator"};
    // Makers starting with an underscore are whole expressions that build a read-only string
    // first. The others are member calls that still need an object in front of them.
    const char* makers[] = {"begin()", "__const(std.string('a')).begin()", "rbegin()", "__const(std.string('a')).rbegin()"};
    for (int i = 0; i < 4; ++i) {
        // For example, "rbegin()" becomes "std.string('a').rbegin()", while
        // "__const(std.string('a')).begin()" is used as it stands.
        std::string maker = makers[i][0] == '_' ? makers[i] : std::string("std.string('a').") + makers[i];
        // The kind is streamed into the failure message so a mismatch names the iterator class.
        EXPECT_EQ(MissingMethods(std::string("std.string.") + kinds[i], maker), "") << kinds[i];
    }
    // The one property round-trips on the kinds that can write it.
    ASSERT_TRUE(Run("local s = std.wstring('ab') local i = s.rbegin() i.value = i.value .. '' local f = s.begin() "
                    "f.value = 'x' roundtrip = s.c_str() .. (s.rbegin() + 1).value"));
    // s starts as "ab". Writing rbegin's own value back leaves 'b', and writing 'x' at begin gives
    // "xb". rbegin()+1 then points at 'x', so the result is "xb" .. "x".
    EXPECT_EQ(Global("roundtrip"), "xbx");
    // No error reports may be left over from any of the scripts above.
    EXPECT_TRUE(Reports().empty());
}

// The same cases run on both classes: W is replaced by the class.
std::vector<ScriptCase> ForClass(const std::vector<ScriptCase>& cases, const std::string& cls) {
    // Works on a copy: only each case's script is rewritten, while its expected result and reports
    // stay as written.
    std::vector<ScriptCase> out = cases;
    // W is replaced only where it stands alone, as in "W(", "W.npos" or the quoted 'W owned'.
    // Class-neutral expectations such as "Can't match constructor to create std." therefore fit
    // both classes.
    for (auto& c : out) c.script = Substitute(c.script, {{"W", cls}});
    return out;
}

// Expected report for cases where the string refuses a position, iterator, range or size. In those
// cases r stays nil or the string is left unchanged.
const std::string kRange = "basic_string";
// Expected report when no overload accepts the arguments, for example find with only a text and no
// position.
const std::string kNoMethod = "Can't match method to call '";

// Cases written once with W for the class; ForClass instantiates them for each string class.
std::vector<ScriptCase> StringCases() {
    // Each case gives a name, a script that sets r, the expected text of r, and the expected
    // reports in order. Worked values: on 'abcabc', rfind('bc', 3) is 1 and
    // find_first_not_of('ab', 0) is 2. erase(1, -1) acts like erase(1, npos) and leaves "a".
    // W(W('abcdef'), 2, 3) is "cde". compare gives -1, 1 and 0 for 'abd', 'ab' and 'abc'.
    // Appending 'zyx' from a reverse range and inserting 'yz' turns 'ab' into "yzabzyx".
    return {
        {"find", "local s = W('abc') r = s.find('b', 0) .. ',' .. s.find('z', 0)", "1,4294967295", {}},
        {"find without a position", "r = W('abc').find('b')", "nil", {kNoMethod}},
        {"searches from the back",
         "local s = W('abcabc') r = s.rfind('bc', W.npos) .. ',' .. s.rfind('bc', 3) .. ',' .. "
         "s.find_last_of('ab', 4294967295) .. ',' .. s.find_first_not_of('ab', 0)",
         "4,1,4,2", {}},
        {"at", "r = W('abc').at(2)", "c", {}},
        {"at past the end", "r = W('abc').at(3)", "nil", {kRange}},
        {"chained appends are the same object",
         "local s = W('ab') local a = s.append('x') a.append('y') r = s.c_str() .. tostring(a == s)", "abxytrue", {}},
        {"substr and erase",
         "local h = W('hello') local e = W('abc') e.erase(1, 4294967295) local f = W('abc') f.erase(1, -1) "
         "r = h.substr(1, W.npos).c_str() .. '|' .. h.substr(5, 1).c_str() .. '|' .. e.c_str() .. f.c_str()",
         "ello||aa", {}},
        {"substr past the end", "r = W('hello').substr(6, 1)", "nil", {kRange}},
        {"constructors",
         "r = W('abcdef', 3).c_str() .. W(W('abcdef'), 2).c_str() .. W(W('abcdef'), 2, 3).c_str() .. W(3, 'x').c_str()",
         "abccdefcdexxx", {}},
        {"fill constructor takes one character", "r = W(3, 'xy')", "nil", {"Can't match constructor to create std."}},
        {"push_back", "local s = W('ab') s.push_back('x') s.push_back('xy') s.push_back('') r = s.c_str()", "abx",
         {kNoMethod, kNoMethod}},
        {"resize", "local s = W('ab') s.resize(5, 'x') local t = W('ab') t.resize(1, 'x') r = s.c_str() .. t.c_str()",
         "abxxxa", {}},
        {"compare", "local s = W('abc') r = s.compare('abd') .. s.compare('ab') .. s.compare('abc')", "-110", {}},
        {"equality",
         "local a, b = W('ab'), W('ab') r = tostring(a) .. tostring(a == b) .. tostring(a == 'ab') .. "
         "tostring(std.string('ab') == std.wstring('ab'))",
         "abtruefalsefalse", {}},
        {"concatenation",
         "local s = W('ab') r = (s .. 'c').c_str() .. ('x' .. s).c_str() .. (s + 'c').c_str() .. "
         "tostring(__get_typeex(s .. 'c') == 'W owned')",
         "abcxababctrue", {}},
        {"concatenating a number", "r = W('ab') .. 5", "nil", {kNoMethod}},
        {"insert and erase at iterators",
         "local s = W('abc') local i = s.insert(s.begin(), 'z') local t = s.c_str() local j = s.erase(s.begin()) "
         "r = t .. i.value .. s.c_str() .. j.value",
         "zabcaabca", {}},
        {"read-only objects",
         "local s = __const(W('abc')) local sub = s.substr(0, 1) r = tostring(__get_type(W('x').begin()) == "
         "'W.iterator') .. tostring(__get_type(s.begin()) == 'W.const_iterator') .. tostring(sub)",
         "truetruenil", {kNoMethod}},
        {"swap with a Lua string", "local s = W('xy') s.swap('abc') r = s.c_str()", "abc", {}},
        {"sizes", "local s = W() r = s.capacity() .. ',' .. W.npos .. ',' .. s.length() .. tostring(s.empty())",
         "15,4294967295,0true", {}},
        {"ranges walk in their direction",
         "local s, t = W('ab'), W('xyz') s.append(t.rbegin(), t.rend()) s.insert(s.begin(), t.begin() + 1, t._end()) "
         "local u = W('q') u.assign(t.begin(), t.begin() + 2) r = s.c_str() .. u.c_str()",
         "yzabzyxxy", {}},
        // Script input the members refuse instead of reaching outside the string.
        {"nil texts are empty", "local s = W(nil) s.append(nil) s.insert(0, nil) r = '[' .. s.c_str() .. ']'", "[]", {}},
        {"counts stop at the end of the text",
         "local s = W('abc', 100) s.append('de', 4000000000) s.replace(0, 1, 'Z', 9) r = s.c_str()", "Zbcde", {}},
        {"insert past the end", "local s = W('ab') s.insert(3, 'x') r = s.c_str()", "ab", {kRange}},
        {"erase at the end", "local s = W('ab') s.erase(s._end()) r = s.c_str()", "ab", {kRange}},
        {"iterator of another string", "local s, t = W('ab'), W('cd') s.erase(t.begin()) r = s.c_str() .. t.c_str()",
         "abcd", {kRange}},
        {"a range running backwards", "local s, t = W('ab'), W('cd') s.append(t._end(), t.begin()) r = s.c_str()",
         "ab", {kRange}},
        {"growth beyond max_size", "local s = W('ab') s.reserve(4294967295) s.resize(4294967295, 'x') r = s.c_str()",
         "ab", {kRange, kRange}},
        {"value outside the string",
         "local s = W('ab') r = '[' .. s._end().value .. ']' .. tostring((s.begin() - 1).value) .. tostring(s.rend().value)",
         "[]nilnil", {kRange, kRange}},
        {"writing value outside the string", "local s = W('ab') local e = s._end() e.value = 'x' r = s.c_str()", "ab",
         {kRange}},
        {"iterators and results keep their string alive",
         "local it = W('abc').begin() local same = W('ab').append('c') collectgarbage() collectgarbage() "
         "r = (it + 1).value .. same.c_str()",
         "babc", {}},
    };
}

// The same member cases must pass unchanged on the narrow and the wide class.
TEST_F(BindingsCases, StringMembersOnBothClasses) {
    Check(ForClass(StringCases(), "std.string"));
    Check(ForClass(StringCases(), "std.wstring"));
}

// Cases whose outcome differs between the two classes, so they name each class directly instead of
// using W.
TEST_F(BindingsCases, StringClassDifferences) {
    // The max_size values differ because the two character types differ in width. A wide string
    // compared with a narrow one has no matching overload, since neither class converts to the
    // other.
    Check({
        // A one-letter text fits the narrow character and text forms alike;
        // the wide text form scores worse than the wide character.
        {"rfind of one letter", "r = std.string('abc').rfind('c', 3)", "nil", {kNoMethod}},
        {"rfind of one wide letter", "r = std.wstring('abc').rfind('c', 3)", "2", {}},
        {"max_size", "r = std.string().max_size() .. ',' .. std.wstring().max_size()", "4294967294,2147483646", {}},
        {"wide from a Lua string", "local w = std.wstring('abc') r = w.length() .. w.at(0)", "3a", {}},
        {"no conversion between the classes", "r = std.string('a').compare(std.wstring('a'))", "nil", {kNoMethod}},
        {"types of results",
         "local s = std.string('ab') r = __get_typeex(s.append('c')) .. ',' .. __get_typeex(s.substr(0, 1)) .. ','"
         " .. __get_typeex(s.rbegin())",
         "std.string,std.string owned,std.string.reverse_iterator owned", {}},
    });
}

// Iterator behaviour: equality, movement, arithmetic, value writes, and use after the owning
// string has been finalized by hand.
TEST_F(BindingsCases, StringIterators) {
    // Arithmetic converts its number: true acts as 1 and 2.7 as 2. So on 'abcd', begin() + 2.7
    // reads 'c' and (begin() + 3) - 2.7 reads 'b'. Equality compares positions, which is why two
    // begins are == yet not rawequal.
    Check({
        {"empty string ends", "local s = std.string() r = tostring(s.begin() == s._end()) .. tostring(s.rbegin() == s.rend())",
         "truetrue", {}},
        {"separate begins are equal objects", "local s = std.string('a') local a, b = s.begin(), s.begin() "
                                             "r = tostring(a == b) .. tostring(rawequal(a, b))",
         "truefalse", {}},
        {"reverse walk", "local s = std.string('abc') local i = s.rbegin() local c = i.value i.inc() "
                         "r = c .. i.value .. (s.rend() - 1).value .. tostring(s.rbegin() < s.rend())",
         "cbatrue", {}},
        {"arithmetic", "local s = std.wstring('abcd') r = (s.begin() + 2).value .. (s._end() - 1).value .. "
                       "(s.begin() + true).value .. (s.begin() + 2.7).value .. ((s.begin() + 3) - 2.7).value",
         "cdbcb", {}},
        {"writing value", "local s = std.string('abc') local i = s.begin() i.value = 'z' r = s.c_str()", "zbc", {}},
        {"const iterators have no setter", "local s = std.string('abc') local i = __const(s).begin() i.value = 'z' r = s.c_str()",
         "abc", {"FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"}},
        {"one character only", "local s = std.string('abc') local i = s.begin() i.value = '' i.value = 'xy' r = s.c_str()",
         "abc",
         {"FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n* string\n",
          "FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter."}},
        {"a number first is not matched", "r = 1 + std.string('ab').begin()", "nil", {kNoMethod}},
        // Its finalizer called by hand frees the string once; what refers into it is gone.
        {"after the string's finalizer",
         "local function gc(o) getmetatable(o).__gc(o) end local s = std.string('abc') local it, e = s.begin(), s._end() "
         "local same = s.append('d') gc(s) gc(s) it.value = 'z' local t = std.string('x') t.append(it, e) "
         "r = tostring(it.value) .. tostring(same.c_str) .. tostring(s.c_str) .. t.c_str()",
         "nilnilnilx",
         {"std.string.iterator: the engine object this refers to is gone.", kNoMethod,
          "std.string.iterator: the engine object this refers to is gone.",
          "std.string: the engine object this refers to is gone.", "std.string: the engine object this refers to is gone."}},
        {"after the wide string's finalizer",
         "local w = std.wstring('ab') local i = w.rbegin() + 1 local inc = i.inc getmetatable(w).__gc(w) inc() "
         "r = tostring(i.value)",
         "nil", {"std.wstring.reverse_iterator: the engine object this refers to is gone.",
                 "std.wstring.reverse_iterator: the engine object this refers to is gone."}},
        // However long the chain of moves or results from the string; strings
        // made afterwards may take its memory.
        {"after the string's finalizer, an iterator moved 200 times",
         "local s = std.string(string.rep('k', 400)) local it = s.begin() for i = 1, 200 do it = it + 1 end "
         "getmetatable(s).__gc(s) local t = {} for i = 1, 8 do t[i] = std.string(string.rep('q', 400)) end "
         "local v = it.value it.value = 'z' r = tostring(v) .. tostring(it.value) .. t[8].substr(0, 2).c_str()",
         "nilnilqq",
         {"std.string.iterator: the engine object this refers to is gone.",
          "std.string.iterator: the engine object this refers to is gone.",
          "std.string.iterator: the engine object this refers to is gone."}},
        {"after the wide string's finalizer, an iterator moved back 200 times",
         "local w = std.wstring(string.rep('k', 400)) local i = w.rend() for k = 1, 200 do i = i - 1 end "
         "getmetatable(w).__gc(w) local t = {} for k = 1, 8 do t[k] = std.wstring(string.rep('q', 400)) end "
         "i.value = 'z' r = tostring(i.value)",
         "nil", {"std.wstring.reverse_iterator: the engine object this refers to is gone.",
                 "std.wstring.reverse_iterator: the engine object this refers to is gone."}},
        {"after the string's finalizer, the result of 200 appends",
         "local s = std.string('a') local t = s for i = 1, 200 do t = t.append('b') end local n = t.size() "
         "getmetatable(s).__gc(s) r = n .. tostring(t.append) .. tostring(t.size)",
         "201nilnil", {"std.string: the engine object this refers to is gone.",
                       "std.string: the engine object this refers to is gone."}},
    });
}

// Chains of results 10,000 long, each made from the one before: members that
// give the string itself, views of views, and those mixed with iterators and
// their moves. Every link keeps the root (or the link it came from, for an
// iterator taken from it) directly, so a use never walks the chain; the root's
// finalizer called by hand is still seen at the far end, where reads give nil
// and writes are refused. Strings made afterwards may take the root's memory.
std::vector<ScriptCase> ChainCases(const std::string& cls) {
    // Shared prelude. gc runs an object's finalizer directly. keeps returns the first entry of the
    // object's environment table, which is the object the link holds. fill makes eight
    // 12000-character strings so memory freed with the root may be reused before the far end is
    // touched.
    const std::string start = "local function gc(o) getmetatable(o).__gc(o) end "
                              "local function keeps(o) return debug.getfenv(o)[1] end "
                              "local function fill() local t = {} for i = 1, 8 do t[i] = " +
                              cls + "(string.rep('q', 12000)) end return t end ";
    // The report expected when a string object is used after its root is finalized.
    const std::string gone = cls + ": the engine object this refers to is gone.";
    // The same report for an iterator taken from a finalized string.
    const std::string iterGone = cls + ".iterator: the engine object this refers to is gone.";
    // Builds t from s by `step` 10,000 times, then lets s go.
    auto chain = [&](const std::string& root, const std::string& step) {
        // Records the final size and whether the last link refers straight to s. Both are read
        // before gc(s), because afterwards size is no longer callable.
        return start + "local s = " + cls + "(" + root + ") local t = s for i = 1, 10000 do t = " + step +
               " end local n, direct = t.size(), rawequal(keeps(t), s) gc(s) fill() ";
    };
    // After the root is gone, reading append and size from the last link gives nil twice, once for
    // each gone report in the cases.
    const std::string after = "r = n .. tostring(direct) .. tostring(t.append) .. tostring(t.size)";
    // Worked sizes: 10,000 appends of 'x' to an empty root give 10000. With assign, the last step
    // has i = 10000, which is even, so the text is 'ab' and the size 2. 10,000 single erases from
    // 10001 characters leave 1. In the mixed case each step adds 'bc' and erases the 'c', a net
    // gain of one, so 1 + 10000 = 10001, and the iterator ends on 'b'.
    return {
        {"appends", chain("", "t.append('x')") + after, "10000truenilnil", {gone, gone}},
        {"assigns", chain("'abc'", "t.assign(i % 2 == 0 and 'ab' or 'xyz')") + after, "2truenilnil", {gone, gone}},
        {"inserts", chain("", "t.insert(0, 'y')") + after, "10000truenilnil", {gone, gone}},
        {"erases by count", chain("string.rep('x', 10001)", "t.erase(0, 1)") + after, "1truenilnil", {gone, gone}},
        {"replaces", chain("'a'", "t.replace(0, 1, 'z')") + after, "1truenilnil", {gone, gone}},
        {"views of views", chain("'ab'", "i % 2 == 0 and __cast(t, '" + cls + "') or __cast_unsafe(t, '" + cls + "')") + after,
         "2truenilnil", {gone, gone}},
        // An append, a view of its result, an iterator from the view erasing
        // the last character, and moves. A method value read before is
        // refused when called.
        {"mixed with iterators and their moves",
         start + "local s = " + cls + "('a') local t, it = s for i = 1, 10000 do "
                 "t = __cast(t.append('bc'), '" + cls + "') it = t.erase((t._end() - 2) + 1) - 1 end "
                 "local n, v = t.size(), it.value "
                 "local direct = rawequal(keeps(t), s) and rawequal(keeps(it), t) "
                 "gc(s) fill() it.value = 'z' "
                 "r = n .. v .. tostring(direct) .. tostring(it.value) .. tostring((t.size())) .. tostring(t.c_str)",
         "10001btruenilnilnil", {iterGone, iterGone, gone, gone}},
    };
}

// The chain cases run for both classes; ChainCases builds their scripts and reports from the class
// name.
TEST_F(BindingsCases, ChainsOfResults) {
    Check(ChainCases("std.string"));
    Check(ChainCases("std.wstring"));
}

// The free numeric functions: ordinary values, refused argument types, results outside the domain,
// atof parsing, and the random generator.
TEST_F(BindingsCases, NumericFunctions) {
    // Numbers are converted but text is not: std.sqrt(true) gives 1, while std.sqrt('4') matches
    // no candidate. The generator cases fix the exact sequence expected after seeding. A seed of
    // -1 gives the same draw as 4294967295, because the seed wraps to a 32-bit unsigned value.
    Check({
        {"values", "r = std.sqrt(16) .. ',' .. std.pow(2, 10) .. ',' .. std.floor(-1.5) .. ',' .. std.ceil(-1.5) .. ','"
                   " .. std.abs(-2.5) .. ',' .. std.sqrt(true) .. ',' .. tostring(std.atan2(1, 0) == math.pi / 2)",
         "4,1024,-2,-1,2.5,1,true", {}},
        {"no text for a number", "r = std.sqrt('4')", "nil",
         {"LuaGlobalFunctionDispatcher: can't match function to call.Candidates are:\nstd.sqrt(double)\n"}},
        {"outside the domain", "local n = std.sqrt(-1) r = tostring(std.log(0) == -math.huge) .. tostring(n ~= n)",
         "truetrue", {}},
        {"atof", "r = std.atof('3.5e2xyz') .. ',' .. std.atof('  -7') .. ',' .. std.atof('abc') .. ',' .. std.atof(nil)"
                 " .. ',' .. std.atof('1.5D1') .. ',' .. std.atof('2e') .. ',' .. std.atof('.5') .. ',' .. std.atof('inf')",
         "350,-7,0,0,15,2,0.5,0", {}},
        {"the generator", "std.srand(1) local a, b = std.rand(), std.rand() std.srand(0) r = a .. ',' .. b .. ',' .. std.rand()",
         "41,18467,38", {}},
        {"a negative seed wraps", "std.srand(-1) local a = std.rand() std.srand(4294967295) r = tostring(a == std.rand())",
         "true", {}},
    });
    // Draws 2000 values and keeps the largest, which is read back as text through Global.
    ASSERT_TRUE(Run("top = 0 for i = 1, 2000 do top = math.max(top, std.rand()) end"));
    // Every draw must stay within 0 to 32767, so the largest of the 2000 is bounded by 32767.
    EXPECT_LE(std::stoi(Global("top")), 32767);
}

} // namespace
} // namespace bindingstest
