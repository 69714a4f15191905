#pragma once
// Recurring class shapes: smart-pointer classes and containers with their
// nested iterator classes.
#include "platform/mluabind/declare.h"

#include <iterator>
#include <stdexcept>

namespace mluabind {

namespace impl {

template <class SP>
struct PtrOps {
    using T = typename SP::element_type;
    static T* Get(const SP& p) { return p.get(); }
    static void Swap(SP& a, SP& b) { a.swap(b); }
    static T* UpCast(SP* p) { return p->get(); }
};

// Where an iterator of type I starts (end false) or stops (end true) in c.
template <class I, class C>
I IteratorBound(C& c, bool end) {
    if constexpr (std::is_same<I, typename C::iterator>::value)
        return end ? c.end() : c.begin();
    else if constexpr (std::is_same<I, typename C::const_iterator>::value)
        return end ? c.cend() : c.cbegin();
    else if constexpr (std::is_same<I, typename C::reverse_iterator>::value)
        return end ? c.rend() : c.rbegin();
    else
        return end ? c.crend() : c.crbegin();
}

// An iterator held by value, with its container C and element type V. It
// knows its container, so that `value` at the end gives nil instead of
// reading past the last element, and the container's version when it was
// taken (with the container's bounds, which the engine's own changes move):
// once the container changed, every use is refused with a report.
template <class C, class I, class V>
struct STLIteratorHolder {
    C* container = nullptr;
    I it;
    unsigned version = 0;
    I first, last;
    STLIteratorHolder() : it(), first(), last() {}
    STLIteratorHolder(C* c, I i)
        : container(c), it(i), version(*CHost::VersionSlot(c)), first(IteratorBound<I>(*c, false)),
          last(IteratorBound<I>(*c, true)) {}
    // Throws (a refusal the kit reports) when the container changed since.
    void Check() const {
        if (container && (*CHost::VersionSlot(container) != version || first != IteratorBound<I>(*container, false) ||
                          last != IteratorBound<I>(*container, true)))
            throw std::out_of_range("iterator: its container changed since the iterator was taken.\n");
    }
    bool AtEnd() const {
        Check();
        return !container || it == last;
    }
    static void Inc(STLIteratorHolder& h) {
        if (!h.AtEnd()) ++h.it;
    }
    static void Dec(STLIteratorHolder& h) {
        h.Check();
        if (h.container && h.it != h.first) --h.it;
    }
    static bool Eq(const STLIteratorHolder& a, const STLIteratorHolder& b) {
        a.Check();
        b.Check();
        return a.container == b.container && a.it == b.it;
    }
    static bool Lt(const STLIteratorHolder& a, const STLIteratorHolder& b) { return Same(a, b), a.it < b.it; }
    static bool Le(const STLIteratorHolder& a, const STLIteratorHolder& b) { return Same(a, b), a.it <= b.it; }
    // Moves stay within the container (random access kinds only).
    static STLIteratorHolder Add(const STLIteratorHolder& a, int n) { return a.Moved(n); }
    static STLIteratorHolder Sub(const STLIteratorHolder& a, int n) { return a.Moved(-static_cast<long long>(n)); }

private:
    static void Same(const STLIteratorHolder& a, const STLIteratorHolder& b) {
        a.Check();
        b.Check();
        if (a.container != b.container) throw std::out_of_range("iterator: the iterators walk different containers.\n");
    }
    STLIteratorHolder Moved(long long n) const {
        Check();
        if (!container) return *this;
        long long at = it - first + n;
        long long size = last - first;
        if (at < 0 || at > size) throw std::out_of_range("iterator moved out of its container");
        return STLIteratorHolder(container, first + at);
    }
};

// `value` of an iterator: the element (a reference into the container, kept
// alive by the iterator), or nil at the end; writing at the end is refused.
template <class H, class V, bool isMutable>
class IteratorValueMember : public GenericMember {
public:
    bool IsWritable() const override { return isMutable; }
    int PerformIndexOperator(CHost& host, lua_State* L, void* object, bool) override {
        H& h = *static_cast<H*>(object);
        if (h.AtEnd()) {
            lua_pushnil(L);
            return 1;
        }
        int results = PushResult<V&>(host, L, *h.it);
        UserData* r = results == 1 ? CHost::ToUserData(L, -1) : nullptr;
        if (r) {
            CHost::KeepHolder(L, -1, 1, r, static_cast<UserData*>(lua_touserdata(L, 1)));
            // An element stored in the container (not an object it points to).
            if constexpr (!std::is_pointer<std::remove_cv_t<V>>::value) CHost::GuardReference(L, -1, h.container);
        }
        return results;
    }
    int PerformNewIndexOperator(CHost& host, lua_State* L, void* object, int valueIndex) override {
        if constexpr (!isMutable) {
            host.ReportError("FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
            return 0;
        } else {
            using M = ParameterMatcher<const std::remove_const_t<V>&>;
            if (M::MatchParam(host, L, valueIndex, true) >= NoMatch) {
                std::string args = DescribeArguments(L, valueIndex);
                host.ReportError("FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\n"
                                 "Parameters are:\n%s",
                                 args.c_str());
                return 0;
            }
            H& h = *static_cast<H*>(object);
            if (h.AtEnd()) throw std::out_of_range("iterator: no element at the end");
            typename M::Holder v;
            v.Load(host, L, valueIndex);
            *h.it = v.Get();
            return 0;
        }
    }
};

template <class C, class I, class V, bool isMutable>
CustomClass<STLIteratorHolder<C, I, V>>& MakeIteratorClass(const std::string& name) {
    using H = STLIteratorHolder<C, I, V>;
    auto& cls = Class<H>(name);
    cls.AddOperator(OpEq, &H::Eq).AddMethod("inc", &H::Inc).AddMethod("dec", &H::Dec);
    using Category = typename std::iterator_traits<I>::iterator_category;
    if constexpr (std::is_base_of<std::random_access_iterator_tag, Category>::value) {
        cls.AddOperator(OpLt, &H::Lt)
            .AddOperator(OpLe, &H::Le)
            .AddOperator(OpAdd, &H::Add, KeepSameHolder())
            .AddOperator(OpSub, &H::Sub, KeepSameHolder());
    }
    cls.m_properties["value"].reset(new IteratorValueMember<H, V, isMutable>());
    return cls;
}

template <class C>
struct ContainerOps {
    using V = typename C::value_type;
    using It = STLIteratorHolder<C, typename C::iterator, V>;
    using CIt = STLIteratorHolder<C, typename C::const_iterator, const V>;
    using RIt = STLIteratorHolder<C, typename C::reverse_iterator, V>;
    using CRIt = STLIteratorHolder<C, typename C::const_reverse_iterator, const V>;
    static C* Mut(const C& c) { return const_cast<C*>(&c); }
    static It Begin(C& c) { return It(&c, c.begin()); }
    static CIt CBegin(const C& c) { return CIt(Mut(c), c.cbegin()); }
    static It End(C& c) { return It(&c, c.end()); }
    static CIt CEnd(const C& c) { return CIt(Mut(c), c.cend()); }
    static RIt RBegin(C& c) { return RIt(&c, c.rbegin()); }
    static CRIt CRBegin(const C& c) { return CRIt(Mut(c), c.crbegin()); }
    static RIt REnd(C& c) { return RIt(&c, c.rend()); }
    static CRIt CREnd(const C& c) { return CRIt(Mut(c), c.crend()); }
    // A script's count of new elements: a number near 2^32 (a mistake, or a
    // number taken for a list) would spend minutes and gigabytes before failing.
    static constexpr unsigned kMaxElements = 1u << 20;
    static void CheckGrowth(size_t have, unsigned added, const char* what) {
        if (added > kMaxElements || have > kMaxElements - added) throw std::length_error(what);
    }
};

} // namespace impl

// `<T>PtrT`: a script-visible smart pointer SP to T, constructed from a T
// object that it adopts, with "get" and, when asked, "swap" and an up-cast
// link so that T's members are reached through the pointer object.
template <class SP>
impl::CustomClass<SP>& PtrClass(const std::string& name, bool withSwapAndUpCast = true) {
    using Ops = impl::PtrOps<SP>;
    using T = typename Ops::T;
    auto& cls = Class<SP>(name);
    cls.template AddConstructor<T*>(Adopt(1)).AddMethod("get", &Ops::Get);
    if (withSwapAndUpCast) {
        cls.AddMethod("swap", &Ops::Swap);
        cls.template AddUpCast<T>(&Ops::UpCast);
    }
    return cls;
}

// A container class C with begin, _end, rbegin and rend (const and mutable
// overloads) and the namespace of its four iterator classes. Add the other
// methods to `cls`, then merge `ns` where the container belongs.
template <class C>
struct ContainerDeclaration {
    impl::CustomClass<C>& cls;
    NamespaceDeclaration ns;
};

template <class C>
ContainerDeclaration<C> ContainerClass(const std::string& name) {
    using Ops = impl::ContainerOps<C>;
    using V = typename C::value_type;
    auto& cls = Class<C>(name);
    // Iterators keep their container alive.
    cls.AddMethod("begin", &Ops::Begin, KeepHolder()).AddMethod("begin", &Ops::CBegin, KeepHolder());
    cls.AddMethod("_end", &Ops::End, KeepHolder()).AddMethod("_end", &Ops::CEnd, KeepHolder());
    cls.AddMethod("rbegin", &Ops::RBegin, KeepHolder()).AddMethod("rbegin", &Ops::CRBegin, KeepHolder());
    cls.AddMethod("rend", &Ops::REnd, KeepHolder()).AddMethod("rend", &Ops::CREnd, KeepHolder());
    NamespaceDeclaration iterators(name);
    iterators.AddClass(impl::MakeIteratorClass<C, typename C::iterator, V, true>("iterator"))
        .AddClass(impl::MakeIteratorClass<C, typename C::const_iterator, const V, false>("const_iterator"))
        .AddClass(impl::MakeIteratorClass<C, typename C::reverse_iterator, V, true>("reverse_iterator"))
        .AddClass(impl::MakeIteratorClass<C, typename C::const_reverse_iterator, const V, false>("const_reverse_iterator"));
    NamespaceDeclaration outer;
    outer.AddClass(cls).Merge(iterators);
    return ContainerDeclaration<C>{cls, std::move(outer)};
}

} // namespace mluabind
