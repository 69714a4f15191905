/*
 * Small C++ types whose only job is to give the script binding tests something to bind. Most
 * derive from Counted, whose constructors and destructor bump the fixture's made and destroyed
 * counters, so a test can check that every object a script creates is freed exactly once. TBase,
 * TDerived and TOther form a small virtual hierarchy with a hidden overload. TCalc gathers
 * overload sets and parameter kinds for the conversion tests, and TVec carries operators. TRef
 * with TKeeper gives a reference-counted type that C++ code can keep after the script lets go.
 */
#pragma once
// Small classes that exist only to exercise the binding kit.
#include "binding_fixture.h"

#include <boost/intrusive_ptr.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace bindtest {

// Copy construction counts as a construction too, so a copy made by the binding layer balances the
// destructor it later triggers. Assignment creates no object and leaves both counts alone.
struct Counted {
    Counted() { ++Counts::made; }
    Counted(const Counted&) { ++Counts::made; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { ++Counts::destroyed; }
};

struct TWStr : Counted {
    std::wstring text;
    TWStr() {}
    // A null pointer gives an empty string instead of building std::wstring from null.
    explicit TWStr(const wchar_t* p) : text(p ? p : L"") {}
    // Passes o to Counted so the copy is counted like any other construction.
    TWStr(const TWStr& o) : Counted(o), text(o.text) {}
    const wchar_t* c_str() const { return text.c_str(); }
};

struct TPoint {
    float X = 0, Y = 0;
};

class TBase : public Counted {
public:
    TBase() {}
    explicit TBase(int v) : value(v) {}
    // fixed is left out of the list, so a copy keeps its initializer 42 rather than the source's
    // value.
    TBase(const TBase& o) : Counted(o), value(o.value), pos(o.pos) {}
    virtual ~TBase() {}
    virtual const char* Kind() const { return "base"; }
    int BaseOnly() const { return 1; }
    const char* Hidden(int) { return "base"; }
    void SetOffset(float, float) {}
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    int value = 0;
    // Being const, it gives the tests a data member that scripts can read but must fail to assign.
    const int fixed = 42;
    TPoint pos;
};

class TDerived : public TBase {
public:
    TDerived() {}
    const char* Kind() const override { return "derived"; }
    // By C++ name hiding this makes TBase::Hidden(int) unreachable through a TDerived. The script
    // tests expect the same hiding.
    const char* Hidden(const char*) { return "derived"; }
};

class TOther : public TBase {
public:
    const char* Kind() const override { return "other"; }
};

struct TUnregistered {};

// Overloads and conversions.
class TCalc : public Counted {
public:
    double Num(double d) { return d; }
    unsigned U(unsigned v) { return v; }
    int I(int v) { return v; }
    float F(float v) { return v; }
    bool B(bool v) { return v; }
    int Ch(char c) { return c; }
    const char* Pick(int) { return "int"; }
    const char* Pick(bool) { return "bool"; }
    const char* Text(const char*) { return "char*"; }
    const char* Text(const wchar_t*) { return "wchar_t*"; }
    const char* Text(const TWStr&) { return "wstr"; }
    const char* Remove(TBase* p) { return p ? "ptr" : "null ptr"; }
    const char* Remove(const TWStr&) { return "wstr"; }
    const char* Tie(int) { return "int"; }
    const char* Tie(double) { return "double"; }
    const char* Tie(float) { return "float"; }
    const char* Tie(const char*) { return "text"; }
    const char* Get() const { return "const"; }
    const char* Get() { return "mutable"; }
    void Mutate() {}
    void SetRef(TBase& b, int v) { b.value = v; }
    int ReadConstRef(const TBase& b) const { return b.value; }
    const char* KindOf(const TBase& b) const { return b.Kind(); }
    size_t WLen(const TWStr& s) { return s.text.size(); }
    TBase MakeValue(int v) { return TBase(v); }
    TBase* Member() { return &member; }
    TCalc& Itself() { return *this; }
    const TBase& ConstMember() const { return member; }
    TBase* Null() { return nullptr; }
    TUnregistered Unreg() { return TUnregistered(); }
    char CharResult(int c) { return static_cast<char>(c); }
    void Throw() { throw std::runtime_error("boom"); }
    // Raises a Lua error while a temporary of this call is alive.
    void RaiseWithTemp(const TWStr&);
    TBase member;
};

struct TVec : Counted {
    float x = 0, y = 0;
    TVec() {}
    TVec(float a, float b) : x(a), y(b) {}
    TVec(const TVec& o) : Counted(o), x(o.x), y(o.y) {}
    TVec operator+(const TVec& o) const { return TVec(x + o.x, y + o.y); }
    TVec operator-() const { return TVec(-x, -y); }
    bool operator==(const TVec& o) const { return x == o.x && y == o.y; }
    // Compares x only, so vectors that differ only in y are neither less than each other.
    bool operator<(const TVec& o) const { return x < o.x; }
    float operator()(float k) const { return x * k; }
    const char* ToString() const;
};
struct TVecDerived : TVec {
    TVecDerived() {}
};

class TRef : public Counted {
public:
    virtual ~TRef() {}
    const char* Name() const { return "ref"; }
    int refs = 0;
};
// refs starts at 0, so the first intrusive_ptr that takes the object brings it to 1. The release
// that brings it back to 0 deletes it.
inline void intrusive_ptr_add_ref(TRef* p) { ++p->refs; }
inline void intrusive_ptr_release(TRef* p) {
    if (--p->refs == 0) delete p;
}
using TRefPtr = boost::intrusive_ptr<TRef>;

// Keeps pointers the way an engine container would.
struct TKeeper {
    // A function-local static, created on first use. Tests must clear it to drop its references,
    // or the kept objects outlive the fixture's leak check.
    static std::vector<TRefPtr>& Kept() {
        static std::vector<TRefPtr> kept;
        return kept;
    }
    // Keeping adds one reference to the object. The return is the number of pointers kept after
    // the push, e.g. 1 for the first call.
    static int Keep(const TRefPtr& p) {
        Kept().push_back(p);
        return static_cast<int>(Kept().size());
    }
};

} // namespace bindtest
