/*
 * Turns C++ callables, data members, constructors, base links and constants into record objects
 * derived from the Generic* bases, which the host uses to serve scripts. Traits classify each
 * callable so that a free function whose first parameter is the object can serve as a method. The
 * records share one calling scheme: Match checks the Lua arguments against the parameter list,
 * Load copies them into an ArgPack, Apply calls the C++ target, and PushResult pushes the result
 * and returns how many values it pushed. CustomClass collects these records through adders that
 * each return the class, so one class is declared as one chain of calls. Class and Function
 * allocate records with new and hand them to the namespace they are added to, and the policy
 * factories wrap policy objects in shared pointers.
 */
#pragma once
// Declaring classes, functions and constants for scripts.
#include "platform/mluabind/convert.h"

#include <functional>

namespace mluabind {

// Operator numbers; each fills the metamethod named in OperatorName.
enum Operators {
    // The values index CustomClass's operator lists and are passed to OperatorName; OperatorCount
    // (12) is the number of operators, not an operator itself.
    OpAdd = 0, OpSub = 1, OpMul = 2, OpDiv = 3, OpMod = 4, OpUnm = 5,
    OpEq = 6, OpLt = 7, OpLe = 8, OpToString = 9, OpConcat = 10, OpCall = 11,
    OperatorCount = 12
};

namespace impl {

// AddOperator uses the returned text as the record's name.
const char* OperatorName(int op);

// ---- what a callable looks like --------------------------------------------------------

template <class F>
struct CallableTraits;

// Each expansion covers one const and noexcept combination of a member function pointer. Volatile
// or ref-qualified members match no specialisation, so CallableTraits stays incomplete for them
// and binding one fails to compile.
#define MLUABIND_MEMBER_TRAITS(CV, ISCONST, NOEXC)                              \
    template <class R, class C, class... A>                                    \
    struct CallableTraits<R (C::*)(A...) CV NOEXC> {                           \
        using Result = R;                                                      \
        using Object = C;                                                      \
        using Pack = ArgPack<A...>;                                            \
        using Matcher = ParameterListMatcher<A...>;                            \
        static constexpr bool isMember = true;                                 \
        static constexpr bool isConst = ISCONST;                               \
        static constexpr int arity = sizeof...(A);                             \
    };
MLUABIND_MEMBER_TRAITS(, false, )
MLUABIND_MEMBER_TRAITS(const, true, )
MLUABIND_MEMBER_TRAITS(, false, noexcept)
MLUABIND_MEMBER_TRAITS(const, true, noexcept)
#undef MLUABIND_MEMBER_TRAITS

// A free function; as a method its first parameter is the object.
template <class R, class P0, class... A>
struct FreeMethodTraits {
    using Result = R;
    using Object = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<P0>>>;
    using Pack = ArgPack<A...>;
    using Matcher = ParameterListMatcher<A...>;
    static constexpr bool isMember = false;
    // The const-ness is read from the object parameter, e.g. int f(const Foo&, int) gives Object
    // Foo, isConst true and arity 1, since the object is not counted as an argument.
    static constexpr bool isConst = std::is_const<std::remove_pointer_t<std::remove_reference_t<P0>>>::value;
    static constexpr int arity = sizeof...(A);
};
// A plain function pointer has no Object, isMember or isConst; it serves free functions and free
// operators, where every parameter comes from the Lua stack.
template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
    using Result = R;
    using Pack = ArgPack<A...>;
    using Matcher = ParameterListMatcher<A...>;
    static constexpr int arity = sizeof...(A);
};
// The noexcept form is a distinct type in C++17, so it needs its own specialisation, which
// inherits the plain one.
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};

// Member pointers use CallableTraits, while free function pointers with at least one parameter
// treat that first parameter as the object; a zero-parameter function pointer falls back to
// CallableTraits, which has no Object or isConst.
template <class F>
struct MethodTraits : CallableTraits<F> {};
template <class R, class P0, class... A>
struct MethodTraits<R (*)(P0, A...)> : FreeMethodTraits<R, P0, A...> {};
template <class R, class P0, class... A>
struct MethodTraits<R (*)(P0, A...) noexcept> : FreeMethodTraits<R, P0, A...> {};

// Adapts the object to the free function's first parameter: a pointer P0 gets &object, and a
// reference P0 gets a reference cast to its cv form. A by-value P0 receives a copy made from that
// reference.
template <class T, class P0>
decltype(auto) ObjectArgument(T& object) {
    if constexpr (std::is_pointer<P0>::value)
        return &object;
    else
        return static_cast<std::remove_reference_t<P0>&>(object);
}

template <class T, class F>
struct Invoker;
template <class T, class R, class P0, class... A>
struct Invoker<T, R (*)(P0, A...)> {
    // X carries the already loaded script arguments, which are forwarded after the object.
    template <class... X>
    static decltype(auto) Call(R (*f)(P0, A...), T& object, X&&... args) {
        return f(ObjectArgument<T, P0>(object), std::forward<X>(args)...);
    }
};
template <class T, class R, class P0, class... A>
struct Invoker<T, R (*)(P0, A...) noexcept> {
    template <class... X>
    static decltype(auto) Call(R (*f)(P0, A...) noexcept, T& object, X&&... args) {
        return f(ObjectArgument<T, P0>(object), std::forward<X>(args)...);
    }
};
// Calls a getter that takes no script arguments: a member pointer through .* and a free function
// with the object as its only argument.
template <class T, class F>
decltype(auto) InvokeOn(F f, T& object) {
    if constexpr (std::is_member_function_pointer<F>::value)
        return (object.*f)();
    else
        return Invoker<T, F>::Call(f, object);
}

// ---- records --------------------------------------------------------------------------------

// A method (member function, or free function taking the object first).
template <class T, class F>
class MethodClass : public GenericMethod {
    using Tr = MethodTraits<F>;
    using R = typename Tr::Result;

public:
    // selfOnStack is false for named methods and true for member-function operators (see
    // AddOperator); ResultIsReference is computed at compile time from R.
    MethodClass(const std::string& name, F f, PolicyPtr policy, bool selfOnStack)
        : GenericMethod(Tr::isConst, selfOnStack, name, std::move(policy), ResultIsReference()), m_f(f) {}
    // Only the parameters after the object are matched; the object itself is not part of A... and
    // is not checked here.
    int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const override {
        return Tr::Matcher::Match(host, L, first, count, allowImplicit);
    }
    std::string ParameterText(CHost& host) const override { return Tr::Matcher::Text(host); }
    // object must point to a T, because it is cast with static_cast and not checked. The return
    // value is the number of values pushed.
    int Call(CHost& host, lua_State* L, void* object, int first) override {
        typename Tr::Pack pack;
        pack.Load(host, L, first);
        T& self = *static_cast<T*>(object);
        F f = m_f;
        auto call = [&](auto&&... a) -> decltype(auto) {
            if constexpr (Tr::isMember)
                return (self.*f)(std::forward<decltype(a)>(a)...);
            else
                return Invoker<T, F>::Call(f, self, std::forward<decltype(a)>(a)...);
        };
        // A void result cannot be passed to PushResult, so this branch calls the function and
        // reports zero results.
        if constexpr (std::is_void<R>::value) {
            pack.Apply(call);
            return 0;
        } else {
            return PushResult<R>(host, L, pack.Apply(call));
        }
    }

private:
    // The result is true for an lvalue reference to a class or a pointer to a class, e.g. Foo&
    // gives true, const Foo* gives true, int& gives false and a by-value Foo gives false.
    static constexpr bool ResultIsReference() {
        using Bare = std::remove_cv_t<std::remove_reference_t<R>>;
        return (std::is_lvalue_reference<R>::value && std::is_class<Bare>::value) ||
               (std::is_pointer<Bare>::value && std::is_class<std::remove_pointer_t<Bare>>::value);
    }

    F m_f;
};

// An operator bound as a free function of all its operands (Lua's order).
template <class F>
class FreeOperatorClass : public GenericMethod {
    using Tr = CallableTraits<F>;
    using R = typename Tr::Result;

public:
    // selfOnStack is always false here, because every operand, the object included, is matched as
    // an ordinary parameter; AddOperator always passes isConst as true.
    FreeOperatorClass(const std::string& name, F f, PolicyPtr policy, bool isConst)
        : GenericMethod(isConst, false, name, std::move(policy)), m_f(f) {}
    int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const override {
        return Tr::Matcher::Match(host, L, first, count, allowImplicit);
    }
    std::string ParameterText(CHost& host) const override { return Tr::Matcher::Text(host); }
    // The object pointer and first index are ignored; all operands load from stack index 1 in
    // Lua's order. A TempScope is held across loading, calling and pushing.
    int Call(CHost& host, lua_State* L, void*, int) override {
        TempScope scope(host);
        typename Tr::Pack pack;
        pack.Load(host, L, 1);
        F f = m_f;
        auto call = [&](auto&&... a) -> decltype(auto) { return f(std::forward<decltype(a)>(a)...); };
        if constexpr (std::is_void<R>::value) {
            pack.Apply(call);
            return 0;
        } else {
            return PushResult<R>(host, L, pack.Apply(call));
        }
    }

private:
    F m_f;
};

template <class F>
class FunctionClass : public GenericFunction {
    using Tr = CallableTraits<F>;
    using R = typename Tr::Result;

public:
    // A free function bound by name, with no object; its arguments start at stack index 1.
    FunctionClass(const std::string& name, F f, PolicyPtr policy) : GenericFunction(name, std::move(policy)), m_f(f) {}
    int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const override {
        return Tr::Matcher::Match(host, L, first, count, allowImplicit);
    }
    std::string ParameterText(CHost& host) const override { return Tr::Matcher::Text(host); }
    int Call(CHost& host, lua_State* L) override {
        typename Tr::Pack pack;
        pack.Load(host, L, 1);
        F f = m_f;
        auto call = [&](auto&&... a) -> decltype(auto) { return f(std::forward<decltype(a)>(a)...); };
        if constexpr (std::is_void<R>::value) {
            pack.Apply(call);
            return 0;
        } else {
            return PushResult<R>(host, L, pack.Apply(call));
        }
    }

private:
    F m_f;
};

// A constructor whose object is made by a function (a copy that must clone
// what it holds, a text that may be nil, a type without a usable constructor).
template <class T, class... A>
class CreatorClass : public GenericConstructor {
    // copy is true only for exactly one parameter whose bare type is T, e.g. A = const Foo& gives
    // true, while A = Foo, int gives false.
    static constexpr bool copy = sizeof...(A) == 1 &&
                                 std::conjunction<std::is_same<std::remove_cv_t<std::remove_reference_t<A>>, T>...>::value;

public:
    CreatorClass(T* (*create)(A...), PolicyPtr policy, bool isImplicit)
        : GenericConstructor(std::move(policy), copy, sizeof...(A), isImplicit), m_create(create) {}
    int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const override {
        return ParameterListMatcher<A...>::Match(host, L, first, count, allowImplicit);
    }
    std::string ParameterText(CHost& host) const override { return ParameterListMatcher<A...>::Text(host); }
    // Returns the new T* as void*. The caller must have matched the arguments first, since Load
    // does not check them.
    void* Create(CHost& host, lua_State* L, int first) override {
        ArgPack<A...> pack;
        pack.Load(host, L, first);
        T* (*create)(A...) = m_create;
        return pack.Apply([create](auto&&... a) { return create(std::forward<decltype(a)>(a)...); });
    }

private:
    T* (*m_create)(A...);
};

// The creator of a plain constructor.
template <class T, class... A>
T* NewObject(A... a) {
    // Parameters arrive by value, so std::forward<A> with a non-reference A moves each copy into
    // T's constructor; a reference A is passed on unchanged.
    return new T(std::forward<A>(a)...);
}

template <class T, class F>
class MemberClass : public GenericMember {
public:
    explicit MemberClass(F T::*member) : m_member(member) {}
    // Refuses exactly the kinds that PerformNewIndexOperator refuses: const, pointer and array
    // members.
    bool IsWritable() const override {
        return !(std::is_const<F>::value || std::is_pointer<F>::value || std::is_array<F>::value);
    }
    // A class-type member is pushed as an object pointing into the owner. It is const when the
    // access is const or the member is declared const, and other types go through PushResult.
    int PerformIndexOperator(CHost& host, lua_State* L, void* object, bool isConst) override {
        F& value = static_cast<T*>(object)->*m_member;
        using Bare = std::remove_cv_t<F>;
        if constexpr (std::is_class<Bare>::value) {
            GenericClass* cls = FindClassFor<Bare>(host);
            // No class record for the member's type: the error is reported, nothing is pushed and
            // the method returns 0.
            if (!cls) {
                host.ReportError("CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n",
                                 ClassKey<Bare>::Name().c_str());
                return 0;
            }
            UserData* r = host.PushObject(L, const_cast<Bare*>(&value), cls, false, isConst || std::is_const<F>::value);
            // The object read from (index 1 of __index) lives as long as the reference.
            CHost::KeepHolder(L, -1, 1, r, static_cast<UserData*>(lua_touserdata(L, 1)));
            return 1;
        } else {
            return PushResult<const F&>(host, L, value);
        }
    }
    int PerformNewIndexOperator(CHost& host, lua_State* L, void* object, int valueIndex) override {
        if constexpr (std::is_const<F>::value || std::is_pointer<F>::value || std::is_array<F>::value) {
            host.ReportError(std::is_const<F>::value ? "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n"
                                                     : "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n");
            return 0;
        } else {
            using M = ParameterMatcher<const F&>;
            // The new value is checked before loading, so Load only ever sees a value that
            // converts to F.
            if (M::MatchParam(host, L, valueIndex, true) >= NoMatch) {
                host.ReportError("MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n");
                return 0;
            }
            // The holder keeps the converted value alive while it is copy-assigned into the
            // member.
            typename M::Holder h;
            h.Load(host, L, valueIndex);
            static_cast<T*>(object)->*m_member = h.Get();
            return 0;
        }
    }

private:
    F T::*m_member;
};

// G is the getter, and S is the setter or std::nullptr_t for a read-only property. Either one may
// be a member function or a free function taking the object first.
template <class T, class G, class S>
class FreePropertyClass : public GenericMember {
    using GetR = typename MethodTraits<G>::Result;

public:
    FreePropertyClass(G getter, S setter) : m_getter(getter), m_setter(setter) {}
    // Writability is decided by the setter's type alone, not by its value.
    bool IsWritable() const override { return !std::is_same<S, std::nullptr_t>::value; }
    int PerformIndexOperator(CHost& host, lua_State* L, void* object, bool) override {
        T& self = *static_cast<T*>(object);
        int results = PushResult<GetR>(host, L, InvokeOn<T>(m_getter, self));
        // A reference or pointer result may point into the object read from.
        if (std::is_lvalue_reference<GetR>::value || std::is_pointer<GetR>::value) {
            // A holder link is made only when exactly one value was pushed and that value is a
            // userdata object; plain values need none.
            UserData* r = results == 1 ? CHost::ToUserData(L, -1) : nullptr;
            if (r) CHost::KeepHolder(L, -1, 1, r, static_cast<UserData*>(lua_touserdata(L, 1)));
        }
        return results;
    }
    int PerformNewIndexOperator(CHost& host, lua_State* L, void* object, int valueIndex) override {
        if constexpr (std::is_same<S, std::nullptr_t>::value) {
            host.ReportError("FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
            return 0;
        } else {
            using Tr = MethodTraits<S>;
            // MethodTraits drops a free setter's object parameter, so only the remaining
            // parameters are matched, against the one value at valueIndex.
            if (Tr::Matcher::Match(host, L, valueIndex, 1, true) >= NoMatch) {
                std::string args = DescribeArguments(L, valueIndex);
                host.ReportError("FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\n"
                                 "Parameters are:\n%s",
                                 args.c_str());
                return 0;
            }
            typename Tr::Pack pack;
            pack.Load(host, L, valueIndex);
            T& self = *static_cast<T*>(object);
            S s = m_setter;
            // This uses the same member or free split as MethodClass::Call; any value the setter
            // returns is discarded.
            pack.Apply([&](auto&&... a) {
                if constexpr (Tr::isMember)
                    (self.*s)(std::forward<decltype(a)>(a)...);
                else
                    Invoker<T, S>::Call(s, self, std::forward<decltype(a)>(a)...);
            });
            return 0;
        }
    }

private:
    G m_getter;
    S m_setter;
};

template <class T, class B>
class ClassInheritanceConvertAdapter : public ClassConvertAdapter {
public:
    // T derives from B: UpCast uses static_cast, so the pointer is adjusted for multiple
    // inheritance. Downcasting is offered only for a polymorphic B, where dynamic_cast gives null
    // if the object is not a T.
    std::type_index GetTargetType() const override { return ClassKey<B>::Id(); }
    const std::string& GetTargetTypeName() const override { return ClassKey<B>::Name(); }
    void* UpCast(void* object) const override { return static_cast<B*>(static_cast<T*>(object)); }
    bool CanDownCast() const override { return std::is_polymorphic<B>::value; }
    void* DownCast(void* object) const override {
        if constexpr (std::is_polymorphic<B>::value)
            return dynamic_cast<T*>(static_cast<B*>(object));
        else
            return nullptr;
    }
    bool IsInheritance() const override { return true; }
};

template <class T, class B>
class ClassUpCastConvertAdapter : public ClassConvertAdapter {
public:
    // The link to B goes through a user function instead of inheritance, so there is no way back:
    // CanDownCast is false and DownCast gives null.
    explicit ClassUpCastConvertAdapter(std::function<B*(T*)> cast) : m_cast(std::move(cast)) {}
    std::type_index GetTargetType() const override { return ClassKey<B>::Id(); }
    const std::string& GetTargetTypeName() const override { return ClassKey<B>::Name(); }
    void* UpCast(void* object) const override { return m_cast(static_cast<T*>(object)); }
    bool CanDownCast() const override { return false; }
    void* DownCast(void*) const override { return nullptr; }
    bool IsInheritance() const override { return false; }

private:
    std::function<B*(T*)> m_cast;
};

template <class V>
class CustomConstant : public GenericConstant {
public:
    CustomConstant(const std::string& name, V value) : GenericConstant(name), m_value(value) {}
    void PushValue(CHost& host, lua_State* L) override {
        // If PushResult pushes nothing, nil is pushed, so reading a constant always yields exactly
        // one value.
        if (PushResult<V>(host, L, m_value) == 0) lua_pushnil(L);
    }

private:
    V m_value;
};

// A class whose objects carry their own reference count.
template <class T, class = void>
struct IsCountedType : std::false_type {};
// Chosen only when intrusive_ptr_add_ref and intrusive_ptr_release are found for T* and a const
// GetRefCount exists; if any one is missing, the primary (false) template applies.
template <class T>
struct IsCountedType<T, std::void_t<decltype(intrusive_ptr_add_ref(std::declval<T*>())),
                                    decltype(intrusive_ptr_release(std::declval<T*>())),
                                    decltype(std::declval<const T&>().GetRefCount())>> : std::true_type {};

// One class record per bound type; every adder returns the class so a class
// is declared as one chain of calls.
template <class T>
class CustomClass : public GenericClass {
public:
    // An empty name falls back to ClassKey's name for T. Counted types may share from the start,
    // before any SetShare call.
    explicit CustomClass(const std::string& name)
        : GenericClass(name.empty() ? ClassKey<T>::Name() : name, ClassKey<T>::Id(), ClassKey<T>::Name()) {
        m_mayShare = IsCountedType<T>::value;
    }

    // A counted object is released, and is freed only if that drops its last reference. Other
    // destructible types are deleted, and non-destructible ones are left alone.
    void Destroy(void* object) override {
        if constexpr (IsCountedType<T>::value)
            intrusive_ptr_release(static_cast<T*>(object));
        else if constexpr (std::is_destructible<T>::value)
            delete static_cast<T*>(object);
    }
    void AddHolder(CHost& host, void* object) override {
        if constexpr (IsCountedType<T>::value)
            host.AddCountedImplicitCreatedHolder(static_cast<T*>(object));
        else if constexpr (std::is_destructible<T>::value)
            host.AddImplicitCreatedHolder(static_cast<T*>(object));
    }
    bool IsCounted() const override { return IsCountedType<T>::value; }
    // -1 marks a type without a reference count.
    int GetReferenceCount(const void* object) const override {
        if constexpr (IsCountedType<T>::value)
            return static_cast<int>(static_cast<const T*>(object)->GetRefCount());
        else
            return -1;
    }
    // A custom share function wins if set. Otherwise a counted type always takes a reference for
    // an owned record, but for an unowned one only when the count is above 0, e.g. count 0 and
    // unowned gives false, while count 0 and owned gives add_ref to 1.
    bool Share(void* object, bool owned) override {
        if (m_share) return m_share(static_cast<T*>(object), owned);
        if constexpr (IsCountedType<T>::value) {
            // A count of 0 is an object nobody manages by counting (made with
            // new and held otherwise): a reference must not free it.
            if (!owned && static_cast<T*>(object)->GetRefCount() <= 0) return false;
            intrusive_ptr_add_ref(static_cast<T*>(object));
            return true;
        }
        return false;
    }
    // Mirrors Share: the custom unshare if set, otherwise a release for counted types, otherwise
    // nothing.
    void Unshare(void* object) override {
        if (m_unshare)
            m_unshare(static_cast<T*>(object));
        else if constexpr (IsCountedType<T>::value)
            intrusive_ptr_release(static_cast<T*>(object));
    }
    // A class whose objects live in smart pointers of their own kind: `share`
    // gives a new record a share of the object (true when it took one; an
    // owned record must take one, as it stands for a new object), `unshare`
    // drops it when the record is collected.
    CustomClass& SetShare(bool (*share)(T*, bool), void (*unshare)(T*)) {
        m_share = share;
        m_unshare = unshare;
        // Passing a null share restores the default counted behaviour, and m_mayShare stays true
        // only for counted types.
        m_mayShare = share != nullptr || IsCountedType<T>::value;
        return *this;
    }
    // A class whose objects the engine may end while scripts hold them, and
    // that can tell a live one: records of a gone one refuse every use.
    CustomClass& SetLiveness(bool (*alive)(const T*)) {
        m_alive = alive;
        m_mayBeGone = alive != nullptr;
        return *this;
    }
    // Without a liveness function, no object is ever reported as gone.
    bool IsGone(const void* object) const override { return m_alive && !m_alive(static_cast<const T*>(object)); }

    template <class B>
    CustomClass& AddBase() {
        static_assert(std::is_base_of<B, T>::value, "AddBase needs a base class");
        // Links are keyed by the base's type, so adding the same base again replaces the earlier
        // link.
        m_bases[ClassKey<B>::Id()].reset(new ClassInheritanceConvertAdapter<T, B>());
        return *this;
    }
    // A link that reaches B by a conversion (a smart pointer to its object).
    template <class B>
    CustomClass& AddUpCast(std::function<B*(T*)> cast) {
        // Shares its key with AddBase, so for one B the later call replaces the earlier link.
        m_bases[ClassKey<B>::Id()].reset(new ClassUpCastConvertAdapter<T, B>(std::move(cast)));
        return *this;
    }
    template <class... A>
    CustomClass& AddConstructor(PolicyPtr policy = nullptr) {
        // e.g. AddConstructor<int, const std::string&>() makes a constructor calling new T(int,
        // string); it is marked implicit, so a one-parameter form can convert an argument.
        m_constructors.emplace_back(new CreatorClass<T, A...>(&NewObject<T, A...>, std::move(policy), true));
        return *this;
    }
    // A constructor that never serves implicit conversion of an argument.
    template <class... A>
    CustomClass& AddExplicitConstructor(PolicyPtr policy = nullptr) {
        m_constructors.emplace_back(new CreatorClass<T, A...>(&NewObject<T, A...>, std::move(policy), false));
        return *this;
    }
    // A constructor made by `create`; with one parameter it converts
    // implicitly unless `isImplicit` is false.
    template <class... A>
    CustomClass& AddCreator(T* (*create)(A...), PolicyPtr policy = nullptr, bool isImplicit = true) {
        // create must return a new T, since Destroy later deletes or releases it.
        m_constructors.emplace_back(new CreatorClass<T, A...>(create, std::move(policy), isImplicit));
        return *this;
    }
    template <class F>
    CustomClass& AddMethod(const std::string& name, F f, PolicyPtr policy = nullptr) {
        // Methods with the same name gather in one list as overloads, in the order they were
        // added.
        m_methods[name].emplace_back(new MethodClass<T, F>(name, f, std::move(policy), false));
        return *this;
    }
    // A member function of T is a self-first operator (the object is the first
    // operand); a free function matches all the operands in Lua's order.
    template <class F>
    CustomClass& AddOperator(int op, F f, PolicyPtr policy = nullptr) {
        // A member function reads its object from the stack (selfOnStack true); a free function
        // gets a FreeOperatorClass that loads all the operands itself.
        if constexpr (std::is_member_function_pointer<F>::value) {
            m_operators[op].emplace_back(new MethodClass<T, F>(OperatorName(op), f, std::move(policy), true));
        } else {
            m_operators[op].emplace_back(new FreeOperatorClass<F>(OperatorName(op), f, std::move(policy), true));
        }
        return *this;
    }
    // The enable_if keeps member function pointers out of this overload; a data member with the
    // same name as an earlier property replaces it.
    template <class F, std::enable_if_t<!std::is_function<F>::value, int> = 0>
    CustomClass& AddProperty(const std::string& name, F T::*member) {
        m_properties[name].reset(new MemberClass<T, F>(member));
        return *this;
    }
    // This is a getter-only property: the setter type is std::nullptr_t, so assigning reports an
    // error.
    template <class G, std::enable_if_t<std::is_member_function_pointer<G>::value || std::is_pointer<G>::value, int> = 0>
    CustomClass& AddProperty(const std::string& name, G getter) {
        m_properties[name].reset(new FreePropertyClass<T, G, std::nullptr_t>(getter, nullptr));
        return *this;
    }
    template <class G, class S>
    CustomClass& AddProperty(const std::string& name, G getter, S setter) {
        m_properties[name].reset(new FreePropertyClass<T, G, S>(getter, setter));
        return *this;
    }
    CustomClass& AddConstant(const std::string& name, double value) {
        // Class constants are stored as double; a repeated name overwrites the earlier value.
        m_constants[name] = value;
        return *this;
    }

private:
    // A null pointer in any of these three fields means the default behaviour chosen by
    // IsCountedType, or no liveness check.
    bool (*m_share)(T*, bool) = nullptr;
    void (*m_unshare)(T*) = nullptr;
    bool (*m_alive)(const T*) = nullptr;
};

} // namespace impl

// ---- declaring -------------------------------------------------------------------------------

using impl::AdoptPolicy;
using impl::CustomClass;
using impl::NamespaceDeclaration;

// Each factory returns a new shared policy for the policy parameter of the adders and of Function;
// one policy can be passed to several records.
inline impl::PolicyPtr Adopt(int n) { return std::make_shared<AdoptPolicy>(n); }
inline impl::PolicyPtr KeepHolder() { return std::make_shared<impl::KeepHolderPolicy>(); }
inline impl::PolicyPtr KeepSameHolder() { return std::make_shared<impl::KeepSameHolderPolicy>(); }
inline impl::PolicyPtr Element() { return std::make_shared<impl::ElementPolicy>(); }
inline impl::PolicyPtr Detach(int n, bool (*gone)(const void* object)) {
    return std::make_shared<impl::DetachPolicy>(n, gone);
}

namespace impl {
// As ElementPolicy, with the list's owner found from the object called on
// (viewed as O): a list inside the object, or the list an iterator walks.
template <class O>
class ElementOfPolicy : public GenericMethodPolicy {
public:
    explicit ElementOfPolicy(const void* (*owner)(const O&)) : m_owner(owner) {}
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override {
        // It acts only on exactly one result from a call on a real object at a non-zero stack
        // slot, and only when that result is a userdata; otherwise the result count passes through
        // unchanged.
        UserData* r = results == 1 && self && selfIndex != 0 && self->object ? CHost::ToUserData(L, -1) : nullptr;
        if (!r) return results;
        GenericClass* cls = FindClassFor<O>(host);
        // Self is viewed as O through the class conversions; if no record exists or the conversion
        // fails, object stays null.
        void* object = cls ? self->cls->ConvertTo(self->object, cls) : nullptr;
        // The result is linked to self even when the O view failed; the owner guard below needs
        // both a successful view and a non-null owner.
        CHost::KeepHolder(L, lua_gettop(L), selfIndex, r, self);
        const void* owner = object ? m_owner(*static_cast<const O*>(object)) : nullptr;
        if (owner) CHost::GuardReference(L, lua_gettop(L), owner);
        return results;
    }

private:
    const void* (*m_owner)(const O&);
};
} // namespace impl

template <class O>
impl::PolicyPtr ElementOf(const void* (*owner)(const O&)) {
    // Wraps ElementOfPolicy so it can be passed wherever a PolicyPtr is taken.
    return std::make_shared<impl::ElementOfPolicy<O>>(owner);
}

// A creator for AddCreator that value-initialises T.
template <class T>
T* CreateDefault() {
    // new T() value-initialises, so scalar members of a type without a user constructor start at
    // zero, e.g. AddCreator(&CreateDefault<Foo>) gives Foo a zero-argument constructor.
    return new T();
}

// A new class record (owned by the namespace it is added to).
template <class T>
impl::CustomClass<T>& Class(const std::string& name) {
    // The record is returned by reference to allow chaining and must be added to a namespace,
    // which then owns it.
    return *new impl::CustomClass<T>(name);
}

// A new free-function record (owned by the namespace it is added to).
template <class F>
impl::GenericFunction& Function(const std::string& name, F f, impl::PolicyPtr policy = nullptr) {
    // The record is returned as its base type; the namespace it is added to owns it.
    return *new impl::FunctionClass<F>(name, f, std::move(policy));
}

namespace impl {
template <class V>
NamespaceDeclaration& NamespaceDeclaration::AddConstant(const std::string& name, V value) {
    // Wraps the value in a CustomConstant and passes it to the overload that takes an existing
    // constant record.
    return AddConstant(*new CustomConstant<V>(name, value));
}
} // namespace impl

} // namespace mluabind
