#pragma once
// The binding kit's records and its host: class records, overload records,
// namespaces, and the host that turns them into Lua tables.
#include <lua.h>
#include <lauxlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace mluabind {

class CHost;

namespace impl {

const int NoMatch = 1000000;

// An order of types for maps. std::type_index's own order is not consistent
// on this platform once a type of an anonymous namespace takes part (its name
// is compared by address one way and by text the other), which loses entries.
struct TypeOrder {
    bool operator()(const std::type_index& a, const std::type_index& b) const {
        size_t ha = a.hash_code(), hb = b.hash_code();
        if (ha != hb) return ha < hb;
        if (a == b) return false;
        return std::less<const char*>()(a.name(), b.name());
    }
};

class GenericClass;

// What a script object holds. Objects are full userdata of exactly this size
// whose metatable carries the kit's private mark.
struct UserData {
    void* object;
    GenericClass* cls;
    unsigned char owned;
    unsigned char isConst;
    // Set once a method has been read from it (the padding holds it).
    unsigned char methodRead;
    // Set while the record holds a share of its object (a counted reference,
    // or its class's own kind of share), released when it is collected.
    unsigned char shared;
    // Set for a reference to an element of a container: it is refused once
    // the container changed (CHost::GuardReference).
    unsigned char guarded;
    // Set when a use must look first: the record is guarded, refers into
    // another record (holds), or its class can tell a gone object. Calls on
    // every other record test this byte (and a null object) alone.
    unsigned char checked;
    // Set once the record keeps another object alive (slot 1 of its own table,
    // CHost::KeepHolder).
    unsigned char holds;
};

// A temporary made by implicit conversion for the call under way.
class ImplicitCreatedHolder {
public:
    virtual ~ImplicitCreatedHolder() {}
};

// A counted temporary holds a reference, so a callee that kept its own
// reference keeps the object.
template <class T>
class CountedImplicitCreatedHolder : public ImplicitCreatedHolder {
public:
    explicit CountedImplicitCreatedHolder(T* object) : m_object(object) { intrusive_ptr_add_ref(m_object); }
    ~CountedImplicitCreatedHolder() override { intrusive_ptr_release(m_object); }
    CountedImplicitCreatedHolder(const CountedImplicitCreatedHolder&) = delete;
    CountedImplicitCreatedHolder& operator=(const CountedImplicitCreatedHolder&) = delete;

private:
    T* m_object;
};

template <class T>
class ConcreteImplicitCreatedHolder : public ImplicitCreatedHolder {
public:
    explicit ConcreteImplicitCreatedHolder(T* object) : m_object(object) {}
    ~ConcreteImplicitCreatedHolder() override { delete m_object; }
    ConcreteImplicitCreatedHolder(const ConcreteImplicitCreatedHolder&) = delete;
    ConcreteImplicitCreatedHolder& operator=(const ConcreteImplicitCreatedHolder&) = delete;

private:
    T* m_object;
};

// Call policies. `first`/`count` describe the call's arguments on the stack;
// `selfIndex` is where the object called on sits (0 when there is none).
class GenericMethodPolicy {
public:
    virtual ~GenericMethodPolicy() {}
    // False refuses the call (the policy has reported why); nothing is called.
    virtual bool BeforeCall(CHost& host, lua_State* L, UserData* self, int first, int count) const { return true; }
    virtual int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const {
        return results;
    }
};
using PolicyPtr = std::shared_ptr<const GenericMethodPolicy>;

// n > 0: the n-th argument stops being owned; 0: the object called on stops
// being owned; -1: a single object result becomes owned. Only an object the
// script owns can be adopted: another one refuses the call, so an engine
// object never gets a second owner. Counted objects are shared instead: the
// record keeps its reference, and one the script does not own is taken when
// something already counts it.
class AdoptPolicy : public GenericMethodPolicy {
public:
    explicit AdoptPolicy(int n) : m_n(n) {}
    bool BeforeCall(CHost& host, lua_State* L, UserData* self, int first, int count) const override;
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override;

private:
    int m_n;
};

// A single object result that refers into the object called on (a member, an
// element, an iterator) keeps that object alive; one that is the object itself
// keeps what that object keeps (CHost::KeepSameObject).
class KeepHolderPolicy : public GenericMethodPolicy {
public:
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override;
};

// A single object result that refers into what the object called on refers
// into (an iterator moved by arithmetic walks the same container): it keeps
// that object, not the one called on, so a chain of moves stays one step
// from its container.
class KeepSameHolderPolicy : public GenericMethodPolicy {
public:
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override;
};

// A single object result that is an element of the object called on (a
// container, or an object that keeps a list of records): it keeps that object
// alive and is refused once the object's version moved (CHost::BumpVersion).
class ElementPolicy : public GenericMethodPolicy {
public:
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override;
};

// A call that may end an engine object the script does not own (the object
// called on for n = 0, argument n otherwise): when `gone` says it ended, the
// record stops referring to it, so a later use is refused instead of reaching
// freed memory.
class DetachPolicy : public GenericMethodPolicy {
public:
    DetachPolicy(int n, bool (*gone)(const void* object)) : m_n(n), m_gone(gone) {}
    int AfterCall(CHost& host, lua_State* L, UserData* self, int selfIndex, int results) const override;

private:
    int m_n;
    bool (*m_gone)(const void* object);
};

class DeclaratedClass {
public:
    explicit DeclaratedClass(const std::string& name) : m_shortName(name), m_fullName(name) {}
    virtual ~DeclaratedClass() {}
    const std::string& GetShortName() const { return m_shortName; }
    const std::string& GetFullName() const { return m_fullName; }
    void AddPrefix(const std::string& ns) { m_fullName = ns + "." + m_fullName; }

protected:
    std::string m_shortName;
    std::string m_fullName;
};

// A base link.
class ClassConvertAdapter {
public:
    virtual ~ClassConvertAdapter() {}
    virtual std::type_index GetTargetType() const = 0;
    virtual const std::string& GetTargetTypeName() const = 0;
    // The target's record, found through the host on first use and kept.
    GenericClass* GetTargetGenericClass(CHost& host);
    virtual void* UpCast(void* object) const = 0;
    virtual bool CanDownCast() const = 0;
    virtual void* DownCast(void* object) const = 0;
    virtual bool IsInheritance() const = 0;

private:
    GenericClass* m_target = nullptr;
};

// One overload of a method or operator.
class GenericMethod {
public:
    GenericMethod(bool isConst, bool selfOnStack, const std::string& name, PolicyPtr policy,
                  bool resultIsReference = false)
        : m_isConst(isConst), m_selfOnStack(selfOnStack), m_resultIsReference(resultIsReference), m_name(name),
          m_policy(std::move(policy)) {}
    virtual ~GenericMethod() {}
    // The arguments start at `first` (2 for a self-first operator).
    virtual int Call(CHost& host, lua_State* L, void* object, int first) = 0;
    virtual int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const = 0;
    virtual std::string ParameterText(CHost& host) const = 0;
    // True when the result is a pointer or reference to a class (it may point
    // into the object), fixed when the method is declared.
    bool ResultIsReference() const { return m_resultIsReference; }

    bool IsConst() const { return m_isConst; }
    bool IsSelfOnStack() const { return m_selfOnStack; }
    const std::string& GetName() const { return m_name; }
    const GenericMethodPolicy* GetPolicy() const { return m_policy.get(); }

private:
    bool m_isConst;
    bool m_selfOnStack;
    bool m_resultIsReference;
    std::string m_name;
    PolicyPtr m_policy;
};

class GenericConstructor {
public:
    GenericConstructor(PolicyPtr policy, bool isCopy, int arity, bool isImplicit = true)
        : m_policy(std::move(policy)), m_isCopy(isCopy), m_arity(arity), m_isImplicit(isImplicit) {}
    virtual ~GenericConstructor() {}
    virtual int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const = 0;
    virtual std::string ParameterText(CHost& host) const = 0;
    virtual void* Create(CHost& host, lua_State* L, int first) = 0;

    const GenericMethodPolicy* GetPolicy() const { return m_policy.get(); }
    bool IsCopy() const { return m_isCopy; }
    int GetArity() const { return m_arity; }
    // False for constructors declared explicit: they never convert a value.
    bool IsImplicit() const { return m_isImplicit; }

private:
    PolicyPtr m_policy;
    bool m_isCopy;
    int m_arity;
    bool m_isImplicit;
};

// A property: a data member, or a getter with an optional setter.
class GenericMember {
public:
    virtual ~GenericMember() {}
    // False when scripts can only read it.
    virtual bool IsWritable() const = 0;
    // Index 1 holds the script object read from (a record of this kit).
    virtual int PerformIndexOperator(CHost& host, lua_State* L, void* object, bool isConst) = 0;
    virtual int PerformNewIndexOperator(CHost& host, lua_State* L, void* object, int valueIndex) = 0;
};

class GenericFunction : public DeclaratedClass {
public:
    GenericFunction(const std::string& name, PolicyPtr policy) : DeclaratedClass(name), m_policy(std::move(policy)) {}
    virtual int Call(CHost& host, lua_State* L) = 0;
    virtual int Match(CHost& host, lua_State* L, int first, int count, bool allowImplicit) const = 0;
    virtual std::string ParameterText(CHost& host) const = 0;
    const GenericMethodPolicy* GetPolicy() const { return m_policy.get(); }

private:
    PolicyPtr m_policy;
};

class GenericConstant : public DeclaratedClass {
public:
    explicit GenericConstant(const std::string& name) : DeclaratedClass(name) {}
    virtual void PushValue(CHost& host, lua_State* L) = 0;
};

class GenericClass : public DeclaratedClass {
public:
    GenericClass(const std::string& name, std::type_index identity, const std::string& rttiName);
    ~GenericClass() override;

    std::type_index GetIdentity() const { return m_identity; }
    // Name text of the record type, e.g. "mluabind::impl::CustomClass<Foo>".
    const std::string& GetRttiName() const { return m_rttiName; }

    // Destroys an owned object with the class's own destructor (a counted
    // object: drops the record's reference).
    virtual void Destroy(void* object) = 0;
    // Counted classes (intrusive_ptr_add_ref / _release and GetRefCount): an
    // owned record holds one counted reference, so engine pointers to the
    // object keep it alive after the script lets go, and the other way round.
    virtual bool IsCounted() const { return false; }
    // Takes a share of an object for a new record: true when the record now
    // keeps the object alive until Unshare. Counted classes take a reference
    // when the record is owned or something counts the object already; a
    // class may name its own kind of share (a smart pointer kept aside).
    virtual bool Share(void* object, bool owned) = 0;
    virtual void Unshare(void* object) = 0;
    // False for a class whose records never take a share (Share is not asked).
    bool MayShare() const { return m_mayShare; }
    // True when the object is known to be gone (a class that can tell, such as
    // a script host): its records answer every use with a report.
    virtual bool IsGone(const void* object) const { return false; }
    // False for a class that cannot tell (IsGone is not asked).
    bool MayBeGone() const { return m_mayBeGone; }
    // -1 for a class that is not counted.
    virtual int GetReferenceCount(const void* object) const { return -1; }
    // Wraps an implicitly made object in a holder on the host's list.
    virtual void AddHolder(CHost& host, void* object) = 0;

    void ReleaseUserData(UserData* ud);
    // The first one-parameter constructor (copy constructor excluded) that
    // accepts the value at index without further conversion, or null.
    GenericConstructor* FindImplicitConstructor(CHost& host, lua_State* L, int index) const;
    // Makes a temporary from the value at index; null after a report.
    void* ConstructObjectFrom(CHost& host, lua_State* L, int index);

    // Converts an object of this class to `target` along the shortest chain of
    // base links; null when target is not this class nor an ancestor.
    void* ConvertTo(void* object, const GenericClass* target) const;
    bool IsDerivedFrom(const GenericClass* target) const { return m_ancestors.count(target) != 0; }

    void ComputeAncestors(CHost& host);
    int GetMetatableRef() const { return m_metatableRef; }
    void SetMetatableRef(int ref) { m_metatableRef = ref; }

    using MethodList = std::vector<std::unique_ptr<GenericMethod>>;
    std::map<std::type_index, std::unique_ptr<ClassConvertAdapter>, TypeOrder> m_bases;
    std::map<std::string, MethodList> m_methods;
    std::vector<std::unique_ptr<GenericConstructor>> m_constructors;
    std::map<std::string, std::unique_ptr<GenericMember>> m_properties;
    std::map<std::string, double> m_constants;
    std::map<int, MethodList> m_operators;
    std::map<const GenericClass*, std::vector<ClassConvertAdapter*>> m_ancestors;

protected:
    bool m_mayShare = false;
    bool m_mayBeGone = false;

private:
    std::type_index m_identity;
    std::string m_rttiName;
    int m_metatableRef = LUA_NOREF;
};

// Classes, functions and constants gathered under one (possibly empty) name.
class NamespaceDeclaration {
public:
    explicit NamespaceDeclaration(const std::string& name = std::string()) : m_name(name) {}
    NamespaceDeclaration(NamespaceDeclaration&&) = default;
    NamespaceDeclaration& operator=(NamespaceDeclaration&&) = default;

    // Each takes ownership of the heap record it is given.
    NamespaceDeclaration& AddClass(GenericClass& cls);
    NamespaceDeclaration& AddFunction(GenericFunction& fn);
    NamespaceDeclaration& AddConstant(GenericConstant& constant);
    template <class V>
    NamespaceDeclaration& AddConstant(const std::string& name, V value);
    // Moves everything of `other` in (gaining this namespace's prefix) and empties it.
    NamespaceDeclaration& Merge(NamespaceDeclaration& other);
    NamespaceDeclaration& Merge(NamespaceDeclaration&& other) { return Merge(other); }

    const std::string& GetName() const { return m_name; }

    std::vector<std::unique_ptr<GenericClass>> m_classes;
    std::vector<std::unique_ptr<GenericFunction>> m_functions;
    std::vector<std::unique_ptr<GenericConstant>> m_constants;

private:
    std::string m_name;
};

struct Texts;
} // namespace impl

class CHost {
public:
    explicit CHost(lua_State* L);
    virtual ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    lua_State* GetLuaState() const { return m_L; }

    // The kit's error hook: printf-style. This default formats the message and
    // raises it as a Lua error; a host that shows errors overrides it and returns.
    // Every implementation starts with BeginReport and drops the report when
    // that says so.
    virtual void ReportError(const char* format, ...);

    // Counts the reports made while it lives (nested watches each count them);
    // a quiet watch also keeps them from being shown. Callers use it to report
    // a repeated failure once.
    class CReportWatch {
    public:
        CReportWatch(CHost& host, bool quiet);
        ~CReportWatch();
        CReportWatch(const CReportWatch&) = delete;
        CReportWatch& operator=(const CReportWatch&) = delete;
        unsigned GetReportCount() const { return m_host.m_reportCount - m_start; }

    private:
        CHost& m_host;
        unsigned m_start;
        bool m_quiet;
    };

    // Builds the Lua side of a namespace; the host keeps its class and function records.
    void InsertNamespace(impl::NamespaceDeclaration& ns);
    void InsertNamespace(impl::NamespaceDeclaration&& ns) { InsertNamespace(ns); }

    // Every class and free-function name registered so far, in registration order.
    const std::vector<std::unique_ptr<impl::GenericClass>>& GetClasses() const { return m_classes; }
    std::vector<std::string> GetFunctionNames() const;

    impl::GenericClass* FindClass(std::type_index identity) const;
    impl::GenericClass* FindClass(const std::string& fullName) const;
    const std::vector<impl::GenericFunction*>* FindFunctions(const std::string& fullName) const;

    template <class T>
    void AddImplicitCreatedHolder(T* object) {
        std::unique_ptr<impl::ImplicitCreatedHolder> h(new impl::ConcreteImplicitCreatedHolder<T>(object));
        m_holders.push_back(h.get());
        h.release();
    }
    template <class T>
    void AddCountedImplicitCreatedHolder(T* object) {
        std::unique_ptr<impl::ImplicitCreatedHolder> h(new impl::CountedImplicitCreatedHolder<T>(object));
        m_holders.push_back(h.get());
        h.release();
    }
    size_t GetHolderCount() const { return m_holders.size(); }
    void ReleaseHolders(size_t mark);

    // Reads the one result of a call from the top of the stack and pops it
    // (call.h); a value of another kind is reported and gives the default.
    template <class R>
    R GetCallResult();

    // The host of a state, or null.
    static CHost* GetHost(lua_State* L);

    // Pushes a new script object with its class's metatable; gives its record.
    impl::UserData* PushObject(lua_State* L, void* object, impl::GenericClass* cls, bool owned, bool isConst);
    // Makes the script object at `object` keep the value at `holder` alive
    // (a reference into it must not outlive it). A caller that has the
    // records at hand passes them (null: looked up).
    static void KeepHolder(lua_State* L, int object, int holder, impl::UserData* objectRecord = nullptr,
                           impl::UserData* holderRecord = nullptr);
    // Makes the script object at `object` keep what the one at `source`
    // keeps (the source itself when it keeps nothing): a result that refers
    // into what its source refers into (an iterator moved by arithmetic)
    // stays one step from the record that keeps that alive, however long a
    // chain of such results grows.
    static void KeepSameHolder(lua_State* L, int object, int source, impl::UserData* objectRecord = nullptr,
                               impl::UserData* sourceRecord = nullptr);
    // The same for a result that is the source's own object (a member that
    // gives the object itself, a view made by a cast): a source that owns its
    // object or holds a share of it is kept itself.
    static void KeepSameObject(lua_State* L, int object, int source, impl::UserData* objectRecord = nullptr,
                               impl::UserData* sourceRecord = nullptr);
    // The record at index when it is a script object made by this kit, else null.
    static impl::UserData* ToUserData(lua_State* L, int index);

    // Versions of containers: every change made through a binding that
    // declares it (Changes()) moves the version on, and iterators and element
    // references taken before are refused from then on. The slot of a
    // container stays at one address for the life of the process.
    static unsigned* VersionSlot(const void* container);
    static void BumpVersion(const void* container) { ++*VersionSlot(container); }
    // Makes the script object at `object` a reference to an element of
    // `container`, valid while the container's version stays what it is now.
    static void GuardReference(lua_State* L, int object, const void* container);
    // False (after a report) when the record at index is a guarded
    // reference whose container changed since it was taken.
    bool CheckGuard(lua_State* L, int index, impl::UserData* ud);
    // True when the guarded record at index refers to a changed container (no report).
    static bool IsStale(lua_State* L, int index);

protected:
    // Closes the state (idempotent); owned objects are released first.
    void CloseState();
    // Counts a report; false while a quiet watch asks for silence.
    bool BeginReport();

private:
    void InsertClass(impl::GenericClass* cls);
    void InsertFunction(impl::GenericFunction* fn);
    void InsertConstant(impl::GenericConstant* constant);
    void PushObjectMetatable(lua_State* L, impl::GenericClass* cls);

    lua_State* m_L;
    std::map<std::type_index, impl::GenericClass*, impl::TypeOrder> m_classesByType;
    // Classes already found, by the address of their type's name text.
    mutable std::unordered_map<const char*, impl::GenericClass*> m_classesByNameText;
    std::map<std::string, impl::GenericClass*> m_classesByName;
    std::vector<std::unique_ptr<impl::GenericClass>> m_classes;
    std::map<std::string, std::vector<impl::GenericFunction*>> m_functionsByName;
    std::vector<std::unique_ptr<impl::GenericFunction>> m_functions;
    std::vector<impl::ImplicitCreatedHolder*> m_holders;
    unsigned m_reportCount = 0;
    int m_quietWatches = 0;
};

namespace impl {

// Notes the host's list of temporaries and releases, newest first, what the
// call made since (also when a Lua error unwinds through the call).
class TempScope {
public:
    explicit TempScope(CHost& host) : m_host(host), m_mark(host.GetHolderCount()) {}
    ~TempScope() { m_host.ReleaseHolders(m_mark); }
    TempScope(const TempScope&) = delete;
    TempScope& operator=(const TempScope&) = delete;

private:
    CHost& m_host;
    size_t m_mark;
};

// Thrown by an extractor after it reported that it could not supply an
// argument; the dispatcher catches it and the call has no effect.
struct ExtractFailed {};

// Demangled name of a type, and the text "mluabind::impl::CustomClass<T>".
std::string DemangledName(const std::type_info& type);
std::string CustomClassName(const std::type_info& type);

// Rotating text buffers (eight of 16384 characters each), ANSI code page.
const wchar_t* AnsiToWideBuffer(const char* text);
const char* WideToAnsiBuffer(const wchar_t* text);

// Description of the Lua values from index `first` to the top, one "* ..." line each.
std::string DescribeArguments(lua_State* L, int first);

// Runs a kit entry point called by Lua: C++ exceptions other than Lua's own
// become Lua errors instead of unwinding through Lua's frames.
int ConvertCppException(lua_State* L);
template <class F>
int Protect(lua_State* L, F&& body) {
    try {
        return body();
    } catch (...) {
        return ConvertCppException(L);
    }
}

} // namespace impl
} // namespace mluabind
