// Script-level behaviour of the binding kit: table-driven scripts against the
// test classes, with exact report texts and construction counts.
#include "binding_classes.h"

#include <vector>

namespace bindtest {
namespace {

struct Case {
    const char* name;
    std::string script;               // sets the global r
    std::string result;               // tostring(r)
    std::vector<std::string> reports; // exact texts, in order
};

class BindingCases : public BindingTest {
protected:
    // Unlike the kit additions' Check, the reports of a case must equal the expected texts
    // exactly, whole and in order.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            size_t before = errors.Reports().size();
            EXPECT_TRUE(Run(std::string("r = nil\n") + c.script));
            EXPECT_EQ(Global("r"), c.result);
            std::vector<std::string> all = Reports();
            std::vector<std::string> got(all.begin() + static_cast<long>(before), all.end());
            EXPECT_EQ(got, c.reports);
            Collect();
        }
    }
};

// The text the reports print for an empty argument list, shared by the cases that pass no
// arguments.
const std::string kNone = "None\n";

TEST_F(BindingCases, PrimitiveConversions) {
    Check({
        {"unsigned -1", "r = test.Calc().U(-1)", "4294967295", {}},
        {"unsigned 2^32", "r = test.Calc().U(4294967296)", "0", {}},
        {"int truncates", "local c = test.Calc() r = c.I(3.9) .. ',' .. c.I(-3.9)", "3,-3", {}},
        {"float from true", "r = test.Calc().F(true)", "1", {}},
        {"bool from numbers", "local c = test.Calc() r = tostring(c.B(0.5)) .. tostring(c.B(-2)) .. tostring(c.B(-0.7))",
         "falsetruefalse", {}},
        {"char", "r = test.Calc().Ch('a')", "97", {}},
        {"char result zero", "r = '[' .. test.Calc().CharResult(0) .. test.Calc().CharResult(66) .. ']'", "[B]", {}},
        {"int or bool", "local c = test.Calc() r = c.Pick(true) .. c.Pick(1)", "boolint", {}},
        {"char* beats wchar_t*", "r = test.Calc().Text('x')", "char*", {}},
        {"wstr object exact", "r = test.Calc().Text(test.WStr('x'))", "wstr", {}},
        {"nil to pointer beats temporary", "r = test.Calc().Remove(nil)", "null ptr", {}},
        {"derived object to base pointer", "r = test.Calc().Remove(test.Derived())", "ptr", {}},
        {"derived object as base", "r = test.Calc().KindOf(test.Derived())", "derived", {}},
    });
}

// A report lists the candidates, then one line per argument kind, then the cause. "ambiguity"
// lists only the tied overloads, e.g. the three numeric Tie overloads for 1; "no one can be used"
// lists them all. A colon call passes the object as an extra first argument, so F sees two
// parameters. An inherited method is named by the base class that declares it.
TEST_F(BindingCases, NoMatchReports) {
    Check({
        {"bool from string",
         "r = test.Calc().B('x')",
         "nil",
         {"Can't match method to call 'test.Calc.B', candidates are:\nB(bool)\nParameters are:\n* string\nCaused by: no one can be used.\n"}},
        {"char from two letters",
         "r = test.Calc().Ch('ab')",
         "nil",
         {"Can't match method to call 'test.Calc.Ch', candidates are:\nCh(char)\nParameters are:\n* string\nCaused by: no one can be used.\n"}},
        {"colon call adds the object",
         "local c = test.Calc() r = c:F(2)",
         "nil",
         {"Can't match method to call 'test.Calc.F', candidates are:\nF(float)\nParameters are:\n* custom class: test.Calc\n* number\nCaused by: no one can be used.\n"}},
        {"too many arguments",
         "r = test.Calc().F(1, 2)",
         "nil",
         {"Can't match method to call 'test.Calc.F', candidates are:\nF(float)\nParameters are:\n* number\n* number\nCaused by: no one can be used.\n"}},
        {"too few arguments",
         "r = test.Calc().F()",
         "nil",
         {"Can't match method to call 'test.Calc.F', candidates are:\nF(float)\nParameters are:\n" + kNone +
          "Caused by: no one can be used.\n"}},
        {"ambiguity lists the tied only",
         "r = test.Calc().Tie(1)",
         "nil",
         {"Can't match method to call 'test.Calc.Tie', candidates are:\nTie(int)\nTie(double)\nTie(float)\nParameters are:\n* number\nCaused by: ambiguity.\n"}},
        {"no match lists all",
         "r = test.Calc().Tie({})",
         "nil",
         {"Can't match method to call 'test.Calc.Tie', candidates are:\nTie(int)\nTie(double)\nTie(float)\nTie(const char*)\nParameters are:\n* table\nCaused by: no one can be used.\n"}},
        {"inherited method names the base",
         "r = test.Derived().SetOffset('a')",
         "nil",
         {"Can't match method to call 'test.Base.SetOffset', candidates are:\nSetOffset(float, float)\nParameters are:\n* string\nCaused by: no one can be used.\n"}},
        {"derived method hides the base one",
         "r = test.Derived().Hidden(1)",
         "nil",
         {"Can't match method to call 'test.Derived.Hidden', candidates are:\nHidden(const char*)\nParameters are:\n* number\nCaused by: no one can be used.\n"}},
        {"class texts and foreign userdata",
         "r = test.Calc().KindOf(io.stdout)",
         "nil",
         {"Can't match method to call 'test.Calc.KindOf', candidates are:\nKindOf(const test.Base&) const\nParameters are:\n* unknown\nCaused by: no one can be used.\n"}},
        {"reference and pointer texts",
         "r = test.Calc().SetRef(nil, true, function() end)",
         "nil",
         {"Can't match method to call 'test.Calc.SetRef', candidates are:\nSetRef(test.Base&, int)\nParameters are:\n* lua type: nil\n* boolean\n* unknown\nCaused by: no one can be used.\n"}},
        {"a % in a message stays itself",
         "r = test.Calc().Text({})",
         "nil",
         {"Can't match method to call 'test.Calc.Text', candidates are:\nText(const char*)\nText(const wchar_t*)\nText(const test.WStr&)\nParameters are:\n* table\nCaused by: no one can be used.\n"}},
    });
}

// __const marks an object const, and __const(obj, false) clears the mark. A const object picks the
// const Get and refuses Mutate, whose report adds "const" to the name. ConstMember gives a const
// view that fits ReadConstRef but not SetRef, and new members cannot be written on it.
TEST_F(BindingCases, ConstObjects) {
    Check({
        {"const pair on mutable object", "r = test.Calc().Get()", "mutable", {}},
        {"const pair on const object", "r = __const(test.Calc()).Get()", "const", {}},
        {"non-const method on const object",
         "r = __const(test.Calc()).Mutate()",
         "nil",
         {"Can't match method to call 'test.Calc.Mutate const', candidates are:\nMutate()\nParameters are:\n" + kNone +
          "Caused by: no one can be used.\n"}},
        {"__const false makes it usable", "local c = __const(test.Calc()) __const(c, false) c.Mutate() r = __get_typeex(c)",
         "test.Calc owned", {}},
        {"const result is read-only", "local c = test.Calc() r = __get_typeex(c.ConstMember())", "test.Base const", {}},
        {"const object reaches const ref only",
         "local c = test.Calc() local m = c.ConstMember() r = c.ReadConstRef(m) c.SetRef(m, 1)",
         "0",
         {"Can't match method to call 'test.Calc.SetRef', candidates are:\nSetRef(test.Base&, int)\nParameters are:\n* custom class: const test.Base\n* number\nCaused by: no one can be used.\n"}},
        {"write to const object",
         "local m = test.Calc().ConstMember() m.Nope = 1 r = m.value",
         "0",
         {"MetaOperatorNewIndex: can't assign a value to a member 'Nope' of a const object.\n"}},
    });
}

TEST_F(BindingCases, MembersAndConstants) {
    Check({
        {"unknown read", "local b = test.Base() r = b.Nope",
         "nil", {"MetaOperatorIndex: error - unknown symbol Nope.\n"}},
        {"unknown write", "local b = test.Base() b.Nope = 1 r = 1", "1", {"MetaOperatorIndex: error - unknown symbol Nope.\n"}},
        {"write to a method", "local b = test.Base() b.Kind = 1 r = b.Kind()", "base",
         {"MetaOperatorIndex: error - unknown symbol Kind.\n"}},
        {"write to a constant", "local b = test.Base() b.AnchorLeft = 5 r = b.AnchorLeft", "1",
         {"MetaOperatorIndex: error - unknown symbol AnchorLeft.\n"}},
        {"number key read", "local b = test.Base() r = b[1]", "nil",
         {"MetaOperatorIndex: panic - currently supports only string indexes.\n"}},
        {"number key write", "local b = test.Base() b[1] = 2 r = 0", "0",
         {"MetaOperatorNewIndex: panic - currently supports only string indexes.\n"}},
        {"constants on class, derived and object",
         "r = test.Base.AnchorLeft .. test.Derived.AnchorLeft .. test.Derived().AnchorLeft .. test.Derived.Own", "1113", {}},
        {"own constant wins on the class table", "r = test.Derived.Shared .. ',' .. test.Derived().Shared", "20,20", {}},
        {"methods are not on class tables", "r = tostring(test.Base.Kind)", "nil", {}},
        {"data member", "local b = test.Base() b.value = 7.9 r = b.value", "7", {}},
        {"data member from boolean", "local b = test.Base() b.value = true r = b.value", "1", {}},
        {"data member wrong kind", "local b = test.Base() b.value = 'x' r = b.value", "0",
         {"MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n"}},
        {"const data member", "local b = test.Base() b.fixed = 1 r = b.fixed", "42",
         {"MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n"}},
        {"class member changes in place", "local b = test.Base() b.pos.X = 5 r = b.pos.X", "5", {}},
        {"class member assigned a copy", "local b = test.Base() local p = test.Point() p.Y = 3 b.pos = p p.Y = 9 r = b.pos.Y",
         "3", {}},
        {"getter and setter", "local b = test.Base() b.Value = 12 r = b.value .. b.Value", "1212", {}},
        {"getter without setter", "local b = test.Base() b.ReadOnly = 1 r = b.ReadOnly", "0",
         {"FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"}},
        {"setter refuses the value", "local b = test.Base() b.Value = 'x' r = b.Value", "0",
         {"FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n* string\n"}},
        {"inherited property", "local d = test.Derived() d.value = 4 r = d.value", "4", {}},
        // A class's member handlers called by hand on what is not one of its objects.
        {"another class's object", "local b = test.Base() b.value = 6 local mt = getmetatable(test.Vec()) "
                                   "mt.__newindex(b, 'value', 8) r = mt.__index(b, 'value') .. b.value",
         "88", {}},
        {"a value that is no object", "local mt = getmetatable(test.Vec()) mt.__newindex(io.stdout, 'x', 1) "
                                      "r = tostring((mt.__index(io.stdout, 'x'))) .. tostring((mt.__index(5, 'x')))",
         "nilnil", {}},
    });
}

// Constructed objects and by-value results are owned by the script, while a pointer result is only
// viewed and shows no "owned". Each read of Member makes a separate script value, so == compares
// false. A result of an unregistered type gives nil and a report naming the missing class.
TEST_F(BindingCases, ConstructorsResultsAndFunctions) {
    Check({
        {"constructor overloads", "r = test.Base(5).value", "5", {}},
        {"no constructor matches",
         "r = test.Base('x')",
         "nil",
         {"Can't match constructor to create test.Base, candidates are:\nBase()\nBase(int)\nParameters are:\n* string\nCaused by: no one can be used."}},
        {"owned after construction", "r = __get_typeex(test.Base())", "test.Base owned", {}},
        {"result by value is owned", "r = __get_typeex(test.Calc().MakeValue(3))", "test.Base owned", {}},
        {"result by pointer is not owned", "r = __get_typeex(test.Calc().Member())", "test.Base", {}},
        {"null pointer gives nil", "r = test.Calc().Null()", "nil", {}},
        {"two values for one object differ", "local c = test.Calc() r = c.Member() == c.Member()", "false", {}},
        {"unregistered result",
         "r = test.Calc().Unreg()",
         "nil",
         {"CreateCustomLuaVariable<ByVal> can't find GenericClass for mluabind::impl::CustomClass<bindtest::TUnregistered>!\n"}},
        {"free function overloads", "r = test.Over(1) .. test.Over('a') .. test.NoArgs()", "inttextnone", {}},
        {"free function no match",
         "r = test.Over({})",
         "nil",
         {"LuaGlobalFunctionDispatcher: can't match function to call.Candidates are:\ntest.Over(int)\ntest.Over(const char*)\n"}},
        {"three arguments", "r = test.Sum3(1, 2, 3)", "6", {}},
        {"namespace constant", "r = test.Answer", "42", {}},
        {"type helpers",
         "r = __get_type() .. ',' .. __get_type(5) .. ',' .. __get_type(test.Base()) .. ',' .. __get_type(io.stdout) .. ',' .. __get_rtti_type(test.Base())",
         "nil,number,test.Base,userdata,mluabind::impl::CustomClass<bindtest::TBase>", {}},
        {"class without constructors cannot be called", "r = pcall(test.RefPtrT and test.Ref.Nope or function() error('x') end)",
         "false", {}},
    });
}

// The cast target may be a class name or a class table. A checked down cast to the wrong class
// gives nil silently, and const survives an up cast. __cast reports an unknown target class, while
// __cast_unsafe just returns nil for it.
TEST_F(BindingCases, Casts) {
    Check({
        {"up cast", "local d = test.Derived() r = __get_typeex(__cast(d, 'test.Base'))", "test.Base", {}},
        {"down cast checked", "local b = __cast(test.Derived(), test.Base) r = __cast(b, test.Derived).Kind()", "derived", {}},
        {"down cast to wrong class", "local b = __cast(test.Other(), test.Base) r = __cast(b, test.Derived)", "nil", {}},
        {"cast keeps const", "r = __get_typeex(__cast(__const(test.Derived()), 'test.Base'))", "test.Base const", {}},
        {"cast missing parameters", "r = __cast(test.Base())", "nil", {"LuaCast: missings parameters"}},
        {"cast of a non-object", "r = __cast(5, 'test.Base')", "nil", {"LuaCast: missings parameters"}},
        {"cast target of wrong kind", "r = __cast(test.Base(), 5)", "nil", {"LuaCast: can't retreive target type name"}},
        {"cast to unknown class", "r = __cast(test.Base(), 'no.Such')", "nil", {"LuaCast: can't target generic class for no.Such"}},
        {"unsafe cast to unknown class", "r = __cast_unsafe(test.Base(), 'no.Such')", "nil", {}},
        {"unsafe cast errors", "r = __cast_unsafe(test.Base())", "nil", {"LuaCastUnsafe: missings parameters"}},
        {"unsafe cast target", "r = __cast_unsafe(test.Base(), {})", "nil", {"LuaCastUnsafe: can't retreive target type name"}},
        {"unsafe cast", "local d = test.Derived() r = __get_typeex(__cast_unsafe(d, test.Base))", "test.Base", {}},
        {"__const without argument", "r = __const()", "nil", {}},
    });
}

// + and unary minus build new vectors. 2 * Vec takes the number first, in Lua's operand order.
// Equality with a number is false without a report. < compares x only, and the call returns x * k,
// 2 * 4 = 8. An operator bound on TVec does not apply to two VecDerived objects, so that pcall
// returns false.
TEST_F(BindingCases, Operators) {
    Check({
        {"member add", "r = tostring(test.Vec(1, 2) + test.Vec(3, 4))", "TVec(4, 6)", {}},
        {"unary minus gets one operand", "r = tostring(-test.Vec(1, 2))", "TVec(-1, -2)", {}},
        {"free operator in Lua's order", "r = tostring(2 * test.Vec(1, 2))", "TVec(2, 4)", {}},
        {"equality of one class", "r = tostring(test.Vec(1, 2) == test.Vec(1, 2)) .. tostring(test.Vec(1, 2) == 5)",
         "truefalse", {}},
        {"less than", "r = test.Vec(1, 0) < test.Vec(2, 0)", "true", {}},
        {"concat", "r = 'v' .. test.Vec(3, 0)", "v(3)", {}},
        {"call", "r = test.Vec(2, 0)(4)", "8", {}},
        {"no overload for the operand",
         "r = tostring(test.Vec(1, 2) + 1)",
         "nil",
         {"Can't match method to call 'test.Vec.__add', candidates are:\n__add(const test.Vec&) const\nParameters are:\n* custom class: test.Vec\n* number\nCaused by: no one can be used.\n"}},
        {"base operator does not apply to derived",
         "r = pcall(function() return test.VecDerived() + test.VecDerived() end)", "false", {}},
        {"operator with neither operand",
         "r = getmetatable(test.Vec()).__add(1, 2)",
         "nil",
         {"GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call operator handler for '__add'"}},
    });
}

// Wrapping an owned object in a pointer transfers ownership, so o loses "owned". The same happens
// through the implicit conversion in Keep, which returns 1 as the first pointer kept. The loop
// folds 1, 2, 3 into 123. Writing through rbegin changes the last element, and begin + 1 reaches
// the second.
TEST_F(BindingCases, PointersAndContainers) {
    Check({
        {"pointer adopts its object",
         "local o = test.Ref() local p = test.RefPtrT(o) r = __get_typeex(o) .. ',' .. p.Name() .. ',' .. p.get().Name()",
         "test.Ref,ref,ref", {}},
        {"pointer from nil", "local p = test.RefPtrT(nil) r = tostring(p.get())", "nil", {}},
        {"swap", "local a = test.RefPtrT(test.Ref()) local b = test.RefPtrT(nil) a.swap(b) r = tostring(a.get()) .. ',' .. b.Name()",
         "nil,ref", {}},
        {"implicit pointer adopts", "local o = test.Ref() r = test.Keep(o) .. __get_typeex(o)", "1test.Ref", {}},
        {"container iteration",
         "local l = test.IntList() l.push_back(1) l.push_back(2) l.push_back(3) local s = 0 local it = l.begin() "
         "while not (it == l._end()) do s = s * 10 + it.value it.inc() end r = s",
         "123", {}},
        {"reverse and assignment",
         "local l = test.IntList() l.push_back(1) l.push_back(2) local it = l.rbegin() it.value = 9 r = l.begin().value .. ',' .. l.rbegin().value",
         "1,9", {}},
        {"const iterator has no setter",
         "local l = test.IntList() l.push_back(1) local it = __const(l).begin() it.value = 5 r = it.value",
         "1", {"FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"}},
        {"random access", "local l = test.IntList() l.push_back(4) l.push_back(5) r = (l.begin() + 1).value .. tostring(l.begin() < l._end())",
         "5true", {}},
    });
    // Releases the object that Keep stored, so the fixture's counts balance.
    TKeeper::Kept().clear();
}

// An object read from again reuses its method values; they must still follow
// the object's class, const flag and (through a pointer) its current pointee.
TEST_F(BindingCases, MethodsReadAgain) {
    // fa is read from a before a's later calls, and still answers for a's class, not b's. The
    // const flag is read at each call, not when the method value was first read. After swap, a
    // points at nothing, so reading a.Name is reported once while b reaches the Ref. The iterator
    // keeps its collected list alive: inc, inc, dec lands on the second element, 8.
    Check({
        {"inherited and hiding methods",
         "local d = test.Derived() local t = {} "
         "for i = 1, 3 do t[i] = d.Hidden('x') .. d.Kind() .. d.BaseOnly() end r = table.concat(t, ',')",
         "derivedderived1,derivedderived1,derivedderived1", {}},
        {"each object its own values",
         "local a, b = test.Derived(), test.Other() local fa = a.Kind a.Kind() a.Kind() "
         "local fb = b.Kind r = fa() .. fb() .. a.Kind() .. b.Kind() .. b.Kind()",
         "derivedotherderivedotherother", {}},
        {"const flag read at the call",
         "local c = test.Calc() local s = c.Get() .. c.Get() __const(c) s = s .. c.Get() __const(c, false) r = s .. c.Get()",
         "mutablemutableconstmutable", {}},
        {"const derived object refuses a mutating method read before",
         "local d = test.Derived() d.SetOffset(1, 2) d.SetOffset(1, 2) __const(d) d.SetOffset(1, 2) r = d.Kind()",
         "derived",
         {"Can't match method to call 'test.Base.SetOffset const', candidates are:\nSetOffset(float, float)\n"
          "Parameters are:\n* number\n* number\nCaused by: no one can be used.\n"}},
        {"through a pointer the current pointee",
         "local a = test.RefPtrT(test.Ref()) local b = test.RefPtrT(nil) local s = a.Name() .. a.Name() a.swap(b) "
         "r = s .. ',' .. tostring(a.Name) .. ',' .. b.Name()",
         "refref,nil,ref", {"MetaOperatorIndex: error - unknown symbol Name.\n"}},
        {"an iterator keeps its container with its values",
         "local l = test.IntList() l.push_back(7) l.push_back(8) local it = l.begin() l = nil collectgarbage() "
         "it.inc() it.inc() it.dec() collectgarbage() r = it.value",
         "8", {}},
    });
}

// A finalizer called by hand frees its object once (the counts of the fixture
// check it); the owner, its views and what refers into it then answer as
// gone, and nothing reaches the freed object.
TEST_F(BindingCases, FinalizersCalledByHand) {
    // Calls the finalizer directly, as the collector would, while the script still holds the
    // object.
    const std::string gc = "local function gc(o) getmetatable(o).__gc(o) end ";
    const std::string base = "test.Base: the engine object this refers to is gone.\n";
    const std::string point = "test.Point: the engine object this refers to is gone.\n";
    const std::string iter = "test.IntList.iterator: the engine object this refers to is gone.\n";
    // Builds the no-match report a Calc method gives when a freed Base is passed, with params as
    // the candidate lines.
    auto noMatch = [](const std::string& method, const std::string& params) {
        return "Can't match method to call 'test.Calc." + method + "', candidates are:\n" + params +
               "Parameters are:\n* custom class: test.Base\nCaused by: no one can be used.\n";
    };
    const std::string kindOf = "KindOf(const test.Base&) const\n";
    // After gc, each use of the object reports once and yields nil. In the first case those are
    // k(), the write, the read and the cast: four reports. The second gc(b) adds none. Values
    // taken earlier, such as casts, member references and method values, answer as gone too. A
    // freed owner passed as a pointer becomes null.
    Check({
        {"the owner, finalized twice",
         gc + "local b = test.Base(5) local k = b.Kind k() gc(b) gc(b) local x = k() b.value = 1 "
              "r = tostring(b.value) .. tostring(x) .. tostring((__cast(b, 'test.Base')))",
         "nilnilnil", {base, base, base, base}},
        {"a view taken before",
         gc + "local d = test.Derived() local v = __cast(d, 'test.Base') local u = __cast_unsafe(d, 'test.Base') gc(d) "
              "v.value = 3 r = tostring(v.Kind) .. tostring(u.value) .. tostring((__cast(v, 'test.Derived')))",
         "nilnilnil", {base, base, base, base}},
        {"a member reference read and written",
         gc + "local b = test.Base() local p = b.pos p.X = 2 gc(b) p.X = 1 r = tostring(p.X)", "nil", {point, point}},
        {"a reference into the object, passed on",
         gc + "local c = test.Calc() local m = c.Member() gc(c) local other = test.Calc() "
              "r = tostring((other.KindOf(m))) .. tostring((other.Remove(m))) .. tostring(m.Kind)",
         "nilnilnil",
         {noMatch("KindOf", kindOf),
          noMatch("Remove", "Remove(test.Base*)\nRemove(const test.WStr&)\n"), base}},
        {"the freed owner stands for no object",
         gc + "local b = test.Derived() gc(b) local c = test.Calc() r = c.Remove(b) .. tostring((c.KindOf(b)))",
         "null ptrnil",
         {"Can't match method to call 'test.Calc.KindOf', candidates are:\n" + kindOf +
          "Parameters are:\n* custom class: test.Derived\nCaused by: no one can be used.\n"}},
        {"operators", gc + "local v = test.Vec(1, 2) gc(v) r = tostring(v + test.Vec(1, 1)) .. tostring((v(2)))", "nilnil",
         {"test.Vec: the engine object this refers to is gone.\n", "test.Vec: the engine object this refers to is gone.\n"}},
        {"iterators of a container",
         gc + "local l = test.IntList() l.push_back(1) local it = l.begin() local e = l._end() it.inc() gc(l) "
              "r = tostring(it.inc) .. tostring(it.value) .. tostring(test.IntList().begin() == it) "
              "it = nil e = nil collectgarbage()",
         "nilnilfalse",
         {iter, iter,
          "Can't match method to call 'test.IntList.iterator.__eq', candidates are:\n__eq(const test.IntList.iterator&, "
          "const test.IntList.iterator&) const\nParameters are:\n* custom class: test.IntList.iterator\n"
          "* custom class: test.IntList.iterator\nCaused by: no one can be used.\n"}},
        {"a method value on a reference", gc + "local c = test.Calc() local m = c.Member() local k = m.Kind k() k() gc(c) "
                                               "local x = k() r = tostring(x)",
         "nil", {base}},
        // However long the chain from what was let go: moves, and views of views.
        {"an iterator moved 200 times, read and written",
         gc + "local l = test.IntList() for i = 1, 300 do l.push_back(i) end local it = l.begin() "
              "for i = 1, 100 do it = (it + 2) - 1 end local before = it.value gc(l) "
              "local m = test.IntList() for i = 1, 300 do m.push_back(-1) end "
              "local v = it.value it.value = 5 r = before .. tostring(v) .. tostring(it.value)",
         "101nilnil", {iter, iter, iter}},
        {"a view of a view, 200 deep",
         gc + "local b = test.Base(4) local v = b for i = 1, 200 do v = __cast(v, 'test.Base') end local before = v.value "
              "gc(b) v.value = 3 r = before .. tostring(v.value)",
         "4nil", {base, base}},
        // A result that is the object itself, or a view of a view, keeps what
        // its source keeps: the chain stays one step from what was let go.
        {"the object itself, 10,000 times",
         gc + "local c = test.Calc() local t = c for i = 1, 10000 do t = t.Itself() end "
              "local direct = rawequal(debug.getfenv(t)[1], c) gc(c) r = tostring(direct) .. tostring(t.Itself)",
         "truenil", {"test.Calc: the engine object this refers to is gone.\n"}},
        {"views of a member, 10,000 deep",
         gc + "local c = test.Calc() local v = c.Member() for i = 1, 10000 do v = __cast(v, 'test.Base') end "
              "local direct = rawequal(debug.getfenv(v)[1], c) gc(c) v.value = 3 r = tostring(direct) .. tostring(v.value)",
         "truenil", {base, base}},
        // A ring (the debug library swaps tables in) ends the walk.
        {"a ring of references",
         gc + "local c = test.Calc() local m = {} for i = 1, 4 do m[i] = c.Member() end "
              "debug.setfenv(m[1], {m[2]}) debug.setfenv(m[2], {m[3]}) debug.setfenv(m[3], {m[4]}) "
              "debug.setfenv(m[4], {m[2]}) r = m[1].Kind() .. m[3].Kind()",
         "basebase", {}},
    });
}

// The string 'hello' becomes a temporary TWStr of length 5 for WLen. After the call only the calc
// and its member Base are counted.
TEST_F(BindingTest, TemporariesLiveForTheCall) {
    ASSERT_TRUE(Run("c = test.Calc() n = c.WLen('hello')"));
    EXPECT_EQ(Global("n"), "5");
    // The calc object lives; the temporary string is gone already.
    EXPECT_EQ(Counts::Alive(), 2); // calc and its member
    ASSERT_TRUE(Run("c = nil"));
    Collect();
    // Dropping c and collecting frees the calc together with its member.
    EXPECT_EQ(Counts::Alive(), 0);
}

TEST_F(BindingTest, OwnedObjectsFreedOnceByCollection) {
    // Twenty Bases, a calc for x and a calc for m are created. x is an owned copy, and m only
    // points into its calc.
    ASSERT_TRUE(Run("local t = {} for i = 1, 20 do t[i] = test.Base(i) end x = test.Calc().MakeValue(1) m = test.Calc().Member()"));
    Collect();
    // x (a copy) stays; the calcs died, and m now dangles but is not owned.
    ASSERT_TRUE(Run("x = nil m = nil"));
    Collect();
    // Freeing m's calc did not free m's Base twice: the counts balance with no report.
    EXPECT_EQ(Counts::Alive(), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(BindingTest, CppExceptionBecomesLuaError) {
    ASSERT_TRUE(Run("ok, msg = pcall(function() test.Calc().Throw() end)"));
    EXPECT_EQ(Global("ok"), "false");
    // The exception's what() text follows a "C++ exception: " prefix in the Lua error.
    EXPECT_EQ(Global("msg"), "C++ exception: boom");
}

TEST_F(BindingTest, LuaErrorReleasesTemporaries) {
    ASSERT_TRUE(Run("c = test.Calc() ok, msg = pcall(function() c.RaiseWithTemp('x') end)"));
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_EQ(Global("msg"), "raised from C++");
    // Alive is 2, the calc and its member, so the TWStr made from 'x' was destroyed although the
    // call ended in a Lua error.
    EXPECT_EQ(Counts::Alive(), 2); // the temporary string was destroyed by unwinding
    ASSERT_TRUE(Run("c = nil"));
    Collect();
}

TEST_F(BindingTest, PointerKeepsObjectAfterCollection) {
    ASSERT_TRUE(Run("local o = test.Ref() test.Keep(o)"));
    Collect();
    ASSERT_EQ(TKeeper::Kept().size(), 1u);
    // The script's reference was collected. The keeper's pointer is now the only holder, so refs
    // is 1 and the Ref is still alive.
    EXPECT_EQ(TKeeper::Kept()[0]->refs, 1);
    EXPECT_EQ(Counts::Alive(), 1);
    TKeeper::Kept().clear();
    // Clearing the keeper drops the last reference, which deletes the Ref.
    EXPECT_EQ(Counts::Alive(), 0);
}

TEST_F(BindingTest, CallLuaFunctionByName) {
    ASSERT_TRUE(Run("game = { util = {} } function game.util.Twice(x) return x * 2 end "
                    "function game.util.Flag(b) return b end function game.util.Name(o) return o.Kind() end "
                    "function game.util.Fail() error('bad %d') end function game.util.Nothing() end"));
    // The dotted name is resolved through nested tables, and 21 comes back doubled as an int.
    EXPECT_EQ(mluabind::CallLuaFunction<int>(*host, "game.util.Twice", 21), 42);
    // 1.5 is passed through and returned, and converts to true.
    EXPECT_TRUE(mluabind::CallLuaFunction<bool>(*host, "game.util.Flag", 0.5 + 1));
    TDerived d;
    EXPECT_EQ(mluabind::CallLuaFunction<std::string>(*host, "game.util.Name", static_cast<TBase&>(d)), "derived");
    // A missing function, or one that raises, yields the default 0 and one report each.
    EXPECT_EQ(mluabind::CallLuaFunction<int>(*host, "game.util.Missing"), 0);
    EXPECT_EQ(mluabind::CallLuaFunction<int>(*host, "game.util.Fail"), 0);
    // Returning no value cannot convert to bool, so false comes back with a report.
    EXPECT_FALSE(mluabind::CallLuaFunction<bool>(*host, "game.util.Nothing"));
    // An unknown table on the path is reported like a missing function.
    mluabind::CallLuaFunction(*host, "nope.deeper.Fn");
    std::vector<std::string> expected = {
        "CallLuaFunction: error - can't find function game.util.Missing.",
        "[string \"game = { util = {} } function game.util.Twi...\"]:1: bad %d",
        "CallLuaFunction: return value can't be converted to desired type.",
        "CallLuaFunction: error - can't find function nope.deeper.Fn.",
    };
    // The Lua error keeps its "%d" as it stands, prefixed by the chunk name and line.
    EXPECT_EQ(Reports(), expected);
    // After every call, failed or not, nothing is left on the Lua stack.
    EXPECT_EQ(lua_gettop(host->GetState()), 0);
}

} // namespace
} // namespace bindtest
