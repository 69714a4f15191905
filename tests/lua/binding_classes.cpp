/*
 * Registers a set of C++ test types, free functions, constants and an int vector with a Lua state
 * through mluabind, all inside a namespace named "test". Free helpers in the anonymous namespace
 * back the operators and overloaded functions that have no member form. g_current keeps the CLua
 * given to Register so that TCalc::RaiseWithTemp can reach the raw Lua state. Types used as bases
 * (Base, Vec) are registered before the classes that name them with AddBase.
 */
#include "binding_classes.h"

#include <cstdio>

namespace bindtest {

// Out-of-class definitions of the static counters; both start at zero.
int Counts::made = 0;
int Counts::destroyed = 0;

namespace {
// Set by Register and dereferenced by RaiseWithTemp, so Register must run before that method is
// called; a later Register call replaces the pointer.
velm::lua::CLua* g_current = nullptr;

// The scalar comes first because this is bound as OpMul; Scale(2, TVec(1, 3)) yields TVec(2, 6).
TVec Scale(float k, const TVec& v) { return TVec(v.x * k, v.y * k); }
const char* Concat(const char* s, const TVec& v) {
    // The returned pointer aims at this static buffer, so each call overwrites the previous
    // result, and output past 127 characters is cut off.
    static char buffer[128];
    // A null s prints as empty text, and only v.x is shown: "a" with TVec(1.5, 2) gives "a(1.5)".
    std::snprintf(buffer, sizeof buffer, "%s(%g)", s ? s : "", v.x);
    return buffer;
}
// Each overload returns its own tag so a test can tell which one the binding chose.
const char* OverInt(int) { return "int"; }
const char* OverText(const char*) { return "text"; }
int Sum3(int a, int b, int c) { return a + b + c; }
const char* NoArgs() { return "none"; }
// The sum is converted to int, so the fraction is dropped toward zero: X 1.5 and Y 2.25 give 3.
int PointSum(const TPoint& p) { return static_cast<int>(p.X + p.Y); }
} // namespace

const char* TVec::ToString() const {
    // Same static-buffer rule as Concat: the next call overwrites the text.
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "TVec(%g, %g)", x, y);
    return buffer;
}

// lua_error does not return; control leaves through the nearest Lua protected call with the pushed
// string as the error value.
void TCalc::RaiseWithTemp(const TWStr&) {
    lua_pushstring(g_current->GetState(), "raised from C++");
    lua_error(g_current->GetState());
}

void BindingTest::Register(velm::lua::CLua& lua) {
    using namespace mluabind;
    g_current = &lua;
    // Every class, function and constant below is added to this declaration; it reaches Lua only
    // through the last line.
    NamespaceDeclaration test("test");
    test.AddClass(Class<TWStr>("WStr")
                      .AddConstructor<>()
                      .AddConstructor<const wchar_t*>()
                      .AddConstructor<const TWStr&>()
                      .AddMethod("c_str", &TWStr::c_str));
    test.AddClass(Class<TPoint>("Point")
                      .AddConstructor<>()
                      .AddProperty("X", &TPoint::X)
                      .AddProperty("Y", &TPoint::Y));
    test.AddClass(Class<TBase>("Base")
                      .AddConstructor<>()
                      .AddConstructor<int>()
                      .AddMethod("Kind", &TBase::Kind)
                      .AddMethod("BaseOnly", &TBase::BaseOnly)
                      .AddMethod("Hidden", &TBase::Hidden)
                      .AddMethod("SetOffset", &TBase::SetOffset)
                      .AddProperty("value", &TBase::value)
                      .AddProperty("fixed", &TBase::fixed)
                      .AddProperty("pos", &TBase::pos)
                      .AddProperty("Value", &TBase::GetValue, &TBase::SetValue)
                      .AddProperty("ReadOnly", &TBase::GetValue)
                      .AddConstant("AnchorLeft", 1)
                      .AddConstant("Shared", 10));
    // Derived registers its own Hidden and its own "Shared" (20 against Base's 10), so the same
    // names exist at both levels of the hierarchy.
    test.AddClass(Class<TDerived>("Derived")
                      .AddBase<TBase>()
                      .AddConstructor<>()
                      .AddMethod("Hidden", &TDerived::Hidden)
                      .AddConstant("Shared", 20)
                      .AddConstant("Own", 3));
    test.AddClass(Class<TOther>("Other").AddBase<TBase>().AddConstructor<>());
    test.AddClass(Class<TCalc>("Calc")
                      .AddConstructor<>()
                      .AddMethod("Num", &TCalc::Num)
                      .AddMethod("U", &TCalc::U)
                      .AddMethod("I", &TCalc::I)
                      .AddMethod("F", &TCalc::F)
                      .AddMethod("B", &TCalc::B)
                      .AddMethod("Ch", &TCalc::Ch)
                      .AddMethod("Pick", static_cast<const char* (TCalc::*)(int)>(&TCalc::Pick))
                      .AddMethod("Pick", static_cast<const char* (TCalc::*)(bool)>(&TCalc::Pick))
                      .AddMethod("Text", static_cast<const char* (TCalc::*)(const char*)>(&TCalc::Text))
                      .AddMethod("Text", static_cast<const char* (TCalc::*)(const wchar_t*)>(&TCalc::Text))
                      .AddMethod("Text", static_cast<const char* (TCalc::*)(const TWStr&)>(&TCalc::Text))
                      .AddMethod("Remove", static_cast<const char* (TCalc::*)(TBase*)>(&TCalc::Remove))
                      .AddMethod("Remove", static_cast<const char* (TCalc::*)(const TWStr&)>(&TCalc::Remove))
                      .AddMethod("Tie", static_cast<const char* (TCalc::*)(int)>(&TCalc::Tie))
                      .AddMethod("Tie", static_cast<const char* (TCalc::*)(double)>(&TCalc::Tie))
                      .AddMethod("Tie", static_cast<const char* (TCalc::*)(float)>(&TCalc::Tie))
                      .AddMethod("Tie", static_cast<const char* (TCalc::*)(const char*)>(&TCalc::Tie))
                      .AddMethod("Get", static_cast<const char* (TCalc::*)() const>(&TCalc::Get))
                      .AddMethod("Get", static_cast<const char* (TCalc::*)()>(&TCalc::Get))
                      .AddMethod("Mutate", &TCalc::Mutate)
                      .AddMethod("SetRef", &TCalc::SetRef)
                      .AddMethod("ReadConstRef", &TCalc::ReadConstRef)
                      .AddMethod("KindOf", &TCalc::KindOf)
                      .AddMethod("WLen", &TCalc::WLen)
                      .AddMethod("MakeValue", &TCalc::MakeValue)
                      .AddMethod("Member", &TCalc::Member)
                      .AddMethod("Itself", &TCalc::Itself)
                      .AddMethod("ConstMember", &TCalc::ConstMember)
                      .AddMethod("Null", &TCalc::Null)
                      .AddMethod("Unreg", &TCalc::Unreg)
                      .AddMethod("CharResult", &TCalc::CharResult)
                      .AddMethod("Throw", &TCalc::Throw)
                      .AddMethod("RaiseWithTemp", &TCalc::RaiseWithTemp)
                      .AddMethod("PointSum", +[](TCalc&, const TPoint& p) { return PointSum(p); }));
    test.AddClass(Class<TVec>("Vec")
                      .AddConstructor<>()
                      .AddConstructor<float, float>()
                      .AddProperty("x", &TVec::x)
                      .AddProperty("y", &TVec::y)
                      .AddOperator(OpAdd, &TVec::operator+)
                      .AddOperator(OpUnm, static_cast<TVec (TVec::*)() const>(&TVec::operator-))
                      .AddOperator(OpEq, &TVec::operator==)
                      .AddOperator(OpLt, &TVec::operator<)
                      .AddOperator(OpMul, &Scale)
                      .AddOperator(OpToString, &TVec::ToString)
                      .AddOperator(OpConcat, &Concat)
                      .AddOperator(OpCall, &TVec::operator()));
    test.AddClass(Class<TVecDerived>("VecDerived").AddBase<TVec>().AddConstructor<>());
    test.AddClass(Class<TRef>("Ref").AddConstructor<>().AddMethod("Name", &TRef::Name));
    test.AddClass(PtrClass<TRefPtr>("RefPtrT"));
    test.AddFunction(Function("Keep", &TKeeper::Keep));
    test.AddFunction(Function("Over", &OverInt));
    test.AddFunction(Function("Over", &OverText));
    test.AddFunction(Function("Sum3", &Sum3));
    test.AddFunction(Function("NoArgs", &NoArgs));
    test.AddConstant("Answer", 42);
    // ContainerClass yields a class part (cls) and a namespace part (ns); the constructor and
    // push_back go on cls before ns is merged into test.
    auto list = ContainerClass<std::vector<int>>("IntList");
    list.cls.AddConstructor<>().AddMethod("push_back", +[](std::vector<int>& v, int x) { v.push_back(x); });
    test.Merge(list.ns);
    // test is merged into an unnamed declaration, which is then inserted into the Lua state.
    lua.InsertNamespace(NamespaceDeclaration().Merge(test));
}

} // namespace bindtest
