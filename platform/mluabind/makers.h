#pragma once
// Recurring class shapes: smart-pointer classes and containers with their
// nested iterator classes.
#include "platform/mluabind/declare.h"

#include <iterator>

namespace mluabind {

namespace impl {

template <class SP>
struct PtrOps {
    using T = typename SP::element_type;
    static T* Get(const SP& p) { return p.get(); }
    static void Swap(SP& a, SP& b) { a.swap(b); }
    static T* UpCast(SP* p) { return p->get(); }
};

// An iterator held by value, with its element type V.
template <class I, class V>
struct STLIteratorHolder {
    I it;
    STLIteratorHolder() : it() {}
    explicit STLIteratorHolder(I i) : it(i) {}
    static void Inc(STLIteratorHolder& h) { ++h.it; }
    static void Dec(STLIteratorHolder& h) { --h.it; }
    static V& Value(const STLIteratorHolder& h) { return *h.it; }
    static void SetValue(STLIteratorHolder& h, const std::remove_const_t<V>& v) { *h.it = v; }
    static bool Eq(const STLIteratorHolder& a, const STLIteratorHolder& b) { return a.it == b.it; }
    static bool Lt(const STLIteratorHolder& a, const STLIteratorHolder& b) { return a.it < b.it; }
    static bool Le(const STLIteratorHolder& a, const STLIteratorHolder& b) { return a.it <= b.it; }
    static STLIteratorHolder Add(const STLIteratorHolder& a, int n) { return STLIteratorHolder(a.it + n); }
    static STLIteratorHolder Sub(const STLIteratorHolder& a, int n) { return STLIteratorHolder(a.it - n); }
};

template <class I, class V, bool isMutable>
CustomClass<STLIteratorHolder<I, V>>& MakeIteratorClass(const std::string& name) {
    using H = STLIteratorHolder<I, V>;
    auto& cls = Class<H>(name);
    cls.template AddConstructor<const H&>()
        .AddMethod("inc", &H::Inc)
        .AddMethod("dec", &H::Dec)
        .AddOperator(OpEq, &H::Eq);
    if constexpr (isMutable)
        cls.AddProperty("value", &H::Value, &H::SetValue);
    else
        cls.AddProperty("value", &H::Value);
    using Category = typename std::iterator_traits<I>::iterator_category;
    if constexpr (std::is_base_of<std::random_access_iterator_tag, Category>::value) {
        cls.AddOperator(OpLt, &H::Lt).AddOperator(OpLe, &H::Le).AddOperator(OpAdd, &H::Add).AddOperator(OpSub, &H::Sub);
    }
    return cls;
}

template <class C>
struct ContainerOps {
    using V = typename C::value_type;
    using It = STLIteratorHolder<typename C::iterator, V>;
    using CIt = STLIteratorHolder<typename C::const_iterator, const V>;
    using RIt = STLIteratorHolder<typename C::reverse_iterator, V>;
    using CRIt = STLIteratorHolder<typename C::const_reverse_iterator, const V>;
    static It Begin(C& c) { return It(c.begin()); }
    static CIt CBegin(const C& c) { return CIt(c.begin()); }
    static It End(C& c) { return It(c.end()); }
    static CIt CEnd(const C& c) { return CIt(c.end()); }
    static RIt RBegin(C& c) { return RIt(c.rbegin()); }
    static CRIt CRBegin(const C& c) { return CRIt(c.rbegin()); }
    static RIt REnd(C& c) { return RIt(c.rend()); }
    static CRIt CREnd(const C& c) { return CRIt(c.rend()); }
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
    cls.AddMethod("begin", &Ops::CBegin).AddMethod("begin", &Ops::Begin);
    cls.AddMethod("_end", &Ops::CEnd).AddMethod("_end", &Ops::End);
    cls.AddMethod("rbegin", &Ops::CRBegin).AddMethod("rbegin", &Ops::RBegin);
    cls.AddMethod("rend", &Ops::CREnd).AddMethod("rend", &Ops::REnd);
    NamespaceDeclaration iterators(name);
    iterators.AddClass(impl::MakeIteratorClass<typename C::iterator, V, true>("iterator"))
        .AddClass(impl::MakeIteratorClass<typename C::const_iterator, const V, false>("const_iterator"))
        .AddClass(impl::MakeIteratorClass<typename C::reverse_iterator, V, true>("reverse_iterator"))
        .AddClass(impl::MakeIteratorClass<typename C::const_reverse_iterator, const V, false>("const_reverse_iterator"));
    NamespaceDeclaration outer;
    outer.AddClass(cls).Merge(iterators);
    return ContainerDeclaration<C>{cls, std::move(outer)};
}

} // namespace mluabind
