/*
 * Converts values between the Lua stack and C++ for the binding. ArgTraits sorts each parameter
 * type into primitive, narrow text, wide text or class. A ParameterMatcher specialization for each
 * sort scores a stack slot, names the type for overload reports, and extracts the value through a
 * Holder. ParameterListMatcher multiplies the per-argument scores into one score for an overload,
 * where 1 marks the exact Lua type, 2 a converted one, and NoMatch or more rejects. ArgPack then
 * holds the extracted arguments and applies a function to them. In the other direction, PushResult
 * and PushArgument push C++ values, handing engine objects to the host as unowned references or as
 * owned copies.
 */
#pragma once
// Values between Lua and C++: scores of arguments, extraction (with implicit
// temporaries), results, and the type texts of the overload reports.
#include "platform/mluabind/host.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace mluabind { namespace impl {

// ---- classification of parameter types --------------------------------------

enum class ParamKind { Value, Ref, ConstRef, Ptr, ConstPtr };

template <class P>
struct ArgTraits {
    using NoRef = std::remove_reference_t<P>;
    using Bare = std::remove_cv_t<NoRef>;
    // Text pointers are tested first, so char* and wchar_t* never count as primitives or classes.
    static constexpr bool isCStr = std::is_same<Bare, const char*>::value || std::is_same<Bare, char*>::value;
    static constexpr bool isWStr = std::is_same<Bare, const wchar_t*>::value || std::is_same<Bare, wchar_t*>::value;
    static constexpr bool isPrim = !isCStr && !isWStr && (std::is_arithmetic<Bare>::value || std::is_enum<Bare>::value);
    // A pointer, or a const reference to one (T* const&), which matches alike.
    static constexpr bool isPtr = !isCStr && !isWStr && std::is_pointer<Bare>::value &&
                                  (!std::is_reference<P>::value || std::is_const<NoRef>::value);
    using Pointee = std::remove_pointer_t<Bare>;
    // Everything that is neither text nor primitive counts as a class, including pointers and
    // references to engine objects; kind tells these apart.
    static constexpr bool isClass = !isCStr && !isWStr && !isPrim;
    // Examples: Foo* gives Ptr, const Foo* gives ConstPtr, Foo& gives Ref, const Foo& gives
    // ConstRef, and Foo or Foo&& give Value. Foo*& is not isPtr, so it gives Ref with C = Foo*.
    static constexpr ParamKind kind =
        isPtr ? (std::is_const<Pointee>::value ? ParamKind::ConstPtr : ParamKind::Ptr)
              : std::is_lvalue_reference<P>::value ? (std::is_const<NoRef>::value ? ParamKind::ConstRef : ParamKind::Ref)
                                                   : ParamKind::Value;
    // The class the parameter names (for a reference to a pointer: the pointer type itself).
    using C = std::conditional_t<isPtr, std::remove_cv_t<Pointee>, Bare>;
};

// ---- class records by native type ------------------------------------------

template <class T>
struct ClassKey {
    static std::type_index Id() { return std::type_index(typeid(T)); }
    static const std::string& Name() {
        // Computed once per T on first use and kept for the rest of the run.
        static const std::string name = CustomClassName(typeid(T));
        return name;
    }
};

template <class T>
GenericClass* FindClassFor(CHost& host) {
    // Stripping cv-qualifiers lets const Foo and Foo reach the same class record.
    return host.FindClass(ClassKey<std::remove_cv_t<T>>::Id());
}

// Shared, non-template halves of class matching and extraction.
int MatchClassParam(CHost& host, lua_State* L, int index, bool allowImplicit, std::type_index id,
                    const std::string& rttiName, ParamKind kind);
void* ExtractClassParam(CHost& host, lua_State* L, int index, std::type_index id, const std::string& rttiName,
                        ParamKind kind);
std::string ClassTypeText(CHost& host, std::type_index id, ParamKind kind);

// ---- numbers ------------------------------------------------------------------

inline long long TruncateNumber(double d) {
    // NaN fails d == d, so it truncates to 0.
    if (d != d) return 0;
    // Clamping at ±9.2e18 keeps the cast below inside the long long range. For example, 1e19 gives
    // 9200000000000000000, and -3.7 gives -3.
    if (d >= 9.2e18) return 9200000000000000000LL;
    if (d <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(d);
}

template <class T>
struct PrimitiveName {
    static const char* Get() {
        // Enums travel as numbers, so they are named "int". This check comes before the others.
        if (std::is_enum<T>::value) return "int";
        if (std::is_same<T, bool>::value) return "bool";
        if (std::is_same<T, char>::value) return "char";
        if (std::is_same<T, wchar_t>::value) return "wchar_t";
        if (std::is_same<T, signed char>::value) return "signed char";
        if (std::is_same<T, unsigned char>::value) return "unsigned char";
        if (std::is_same<T, short>::value) return "short";
        if (std::is_same<T, unsigned short>::value) return "unsigned short";
        if (std::is_same<T, int>::value) return "int";
        if (std::is_same<T, unsigned int>::value) return "unsigned";
        if (std::is_same<T, long>::value) return "long";
        if (std::is_same<T, unsigned long>::value) return "unsigned long";
        if (std::is_same<T, long long>::value) return "long long";
        if (std::is_same<T, unsigned long long>::value) return "unsigned long long";
        if (std::is_same<T, float>::value) return "float";
        if (std::is_same<T, double>::value) return "double";
        // Any arithmetic type not listed above falls back to "long double".
        return "long double";
    }
};

template <class T>
int MatchPrimitive(lua_State* L, int index) {
    int t = lua_type(L, index);
    // For bool, a Lua boolean scores 1 and a number scores 2. The numeric primitives below score
    // the reverse.
    if (std::is_same<T, bool>::value) return t == LUA_TBOOLEAN ? 1 : t == LUA_TNUMBER ? 2 : NoMatch;
    if (std::is_same<T, char>::value || std::is_same<T, wchar_t>::value) {
        if (t != LUA_TSTRING) return NoMatch;
        // char and wchar_t accept only one-character strings: "x" matches, but "" and "xy" do not.
        return std::strlen(lua_tostring(L, index)) == 1 ? 1 : NoMatch;
    }
    return t == LUA_TNUMBER ? 1 : t == LUA_TBOOLEAN ? 2 : NoMatch;
}

template <class T>
T ExtractPrimitive(lua_State* L, int index) {
    int t = lua_type(L, index);
    if constexpr (std::is_same<T, bool>::value) {
        if (t == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0;
        // A number is true when its truncation is nonzero, so 0.5 gives false.
        if (t == LUA_TNUMBER) return TruncateNumber(lua_tonumber(L, index)) != 0;
        return false;
    } else if constexpr (std::is_same<T, char>::value) {
        return t == LUA_TSTRING ? lua_tostring(L, index)[0] : 0;
    } else if constexpr (std::is_same<T, wchar_t>::value) {
        // Converts the narrow text to wide and takes its first unit.
        return t == LUA_TSTRING ? AnsiToWideBuffer(lua_tostring(L, index))[0] : 0;
    } else if constexpr (std::is_enum<T>::value) {
        if (t == LUA_TBOOLEAN) return static_cast<T>(lua_toboolean(L, index) ? 1 : 0);
        // Enums go through int after truncation, so 3.9 gives the enumerator value 3.
        if (t == LUA_TNUMBER) return static_cast<T>(static_cast<int>(TruncateNumber(lua_tonumber(L, index))));
        return static_cast<T>(0);
    } else if constexpr (std::is_floating_point<T>::value) {
        if (t == LUA_TBOOLEAN) return lua_toboolean(L, index) ? T(1) : T(0);
        if (t == LUA_TNUMBER) return static_cast<T>(lua_tonumber(L, index));
        return T(0);
    } else {
        if (t == LUA_TBOOLEAN) return lua_toboolean(L, index) ? T(1) : T(0);
        if (t == LUA_TNUMBER) return static_cast<T>(TruncateNumber(lua_tonumber(L, index)));
        return T(0);
    }
}

// ---- ParameterMatcher -----------------------------------------------------------

template <class P, class Enable = void>
struct ParameterMatcher;

template <class P>
struct ParameterMatcher<P, std::enable_if_t<ArgTraits<P>::isPrim>> {
    using T = typename ArgTraits<P>::Bare;
    static int MatchParam(CHost&, lua_State* L, int index, bool) { return MatchPrimitive<T>(L, index); }
    static std::string TypeName(CHost&) {
        // Only char and wchar_t references show as const references in the type text. Other
        // primitive references show the bare name.
        if (std::is_reference<P>::value && (std::is_same<T, char>::value || std::is_same<T, wchar_t>::value))
            return std::string("const ") + PrimitiveName<T>::Get() + "&";
        return PrimitiveName<T>::Get();
    }
    struct Holder {
        T value{};
        void Load(CHost&, lua_State* L, int index) { value = ExtractPrimitive<T>(L, index); }
        T& Get() { return value; }
    };
};

template <class P>
struct ParameterMatcher<P, std::enable_if_t<ArgTraits<P>::isCStr>> {
    static int MatchParam(CHost&, lua_State* L, int index, bool) {
        int t = lua_type(L, index);
        // nil is accepted here and extracted as a null pointer.
        return (t == LUA_TSTRING || t == LUA_TNIL) ? 1 : NoMatch;
    }
    static std::string TypeName(CHost&) { return "const char*"; }
    struct Holder {
        const char* value = nullptr;
        void Load(CHost&, lua_State* L, int index) {
            value = lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
        }
        // const_cast lets one holder serve both char* and const char* parameters.
        P Get() { return const_cast<P>(value); }
    };
};

template <class P>
struct ParameterMatcher<P, std::enable_if_t<ArgTraits<P>::isWStr>> {
    static int MatchParam(CHost&, lua_State* L, int index, bool) {
        int t = lua_type(L, index);
        // Scores 2 where a narrow text scores 1, because the string needs converting.
        return (t == LUA_TSTRING || t == LUA_TNIL) ? 2 : NoMatch;
    }
    static std::string TypeName(CHost&) { return "const wchar_t*"; }
    struct Holder {
        const wchar_t* value = nullptr;
        void Load(CHost&, lua_State* L, int index) {
            value = lua_type(L, index) == LUA_TSTRING ? AnsiToWideBuffer(lua_tostring(L, index)) : nullptr;
        }
        P Get() { return const_cast<P>(value); }
    };
};

template <class P>
struct ParameterMatcher<P, std::enable_if_t<ArgTraits<P>::isClass>> {
    using Tr = ArgTraits<P>;
    using C = typename Tr::C;
    static constexpr ParamKind kind = Tr::kind;
    static int MatchParam(CHost& host, lua_State* L, int index, bool allowImplicit) {
        // The non-template MatchClassParam and ExtractClassParam do the work, given the class's
        // type id, RTTI name and parameter kind.
        return MatchClassParam(host, L, index, allowImplicit, ClassKey<C>::Id(), ClassKey<C>::Name(), kind);
    }
    static std::string TypeName(CHost& host) { return ClassTypeText(host, ClassKey<C>::Id(), kind); }
    struct Holder {
        C* object = nullptr;
        void Load(CHost& host, lua_State* L, int index) {
            object = static_cast<C*>(ExtractClassParam(host, L, index, ClassKey<C>::Id(), ClassKey<C>::Name(), kind));
        }
        // A pointer parameter gets the object pointer. Every other kind gets the dereferenced
        // object, bound or copied as P requires.
        P Get() {
            if constexpr (Tr::isPtr)
                return object;
            else
                return *object;
        }
    };
};

// ---- parameter lists ---------------------------------------------------------------

template <class... A>
struct ParameterListMatcher {
    // With count 0, the stack must hold exactly one value per parameter. Otherwise at least count
    // values must be there and the list may have at most count parameters. For example, first 2
    // with top 4 gives available 3.
    static int Match(CHost& host, lua_State* L, int first, int count, [[maybe_unused]] bool allowImplicit) {
        const int n = static_cast<int>(sizeof...(A));
        int available = lua_gettop(L) - first + 1;
        // Keeps available at zero when first lies past the top of the stack.
        if (available < 0) available = 0;
        if (count == 0) {
            if (available != n) return NoMatch;
        } else if (available < count || count < n) {
            return NoMatch;
        }
        // Scores multiply and are clamped at NoMatch so the product cannot overflow. The && fold
        // stops at the first rejected argument; for example, scores 1, 2, 2 give 4.
        int product = 1;
        int index = first;
        bool ok = ((product *= ParameterMatcher<A>::MatchParam(host, L, index++, allowImplicit),
                    product = product >= NoMatch ? NoMatch : product, product < NoMatch) &&
                   ...);
        return ok ? product : NoMatch;
    }
    static std::string Text(CHost& host) {
        std::string text;
        bool firstParam = true;
        ((text += (firstParam ? "" : ", "), text += ParameterMatcher<A>::TypeName(host), firstParam = false), ...);
        return text;
    }
};

// The arguments of one call, extracted from the last to the first.
template <class... A>
struct ArgPack {
    std::tuple<typename ParameterMatcher<A>::Holder...> holders;

    void Load(CHost& host, lua_State* L, int first) { LoadReverse(host, L, first, std::index_sequence_for<A...>()); }

    template <class F>
    decltype(auto) Apply(F&& f) {
        return ApplyImpl(std::forward<F>(f), std::index_sequence_for<A...>());
    }

private:
    template <size_t... I>
    void LoadReverse(CHost& host, [[maybe_unused]] lua_State* L, int first, std::index_sequence<I...>) {
        constexpr size_t N = sizeof...(I);
        // The array initialiser runs each Load in order. Using index N-1-I makes them go from the
        // last parameter to the first, so three arguments at first = 1 load slots 3, 2, 1.
        int dummy[] = {0, (std::get<N - 1 - I>(holders).Load(host, L, first + static_cast<int>(N - 1 - I)), 0)...};
        (void)dummy;
    }
    template <class F, size_t... I>
    decltype(auto) ApplyImpl(F&& f, std::index_sequence<I...>) {
        // Calls Get on each holder to form f's arguments, passing the extracted values in
        // parameter order.
        return f(std::get<I>(holders).Get()...);
    }
};

// ---- results -------------------------------------------------------------------------

struct ByPtr {};
struct ByVal {};

template <class Kind, class T>
struct CustomLuaVariableCreator;

// A reference to an engine object: not owned; const when T is const.
template <class T>
struct CustomLuaVariableCreator<ByPtr, T> {
    static int Create(lua_State* L, CHost& host, T* object) {
        // A null pointer becomes nil rather than an error.
        if (!object) {
            lua_pushnil(L);
            return 1;
        }
        using Bare = std::remove_cv_t<T>;
        GenericClass* cls = FindClassFor<Bare>(host);
        if (!cls) {
            host.ReportError("CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n",
                             ClassKey<Bare>::Name().c_str());
            // Returns 0 with nothing pushed; PushArgument then pushes nil in its place.
            return 0;
        }
        // false marks the object as not owned by the script. The last argument carries T's
        // constness.
        host.PushObject(L, const_cast<Bare*>(object), cls, false, std::is_const<T>::value);
        return 1;
    }
};

// A copy owned by the script.
template <class T>
struct CustomLuaVariableCreator<ByVal, T> {
    static int Create(lua_State* L, CHost& host, const T& value, bool isConst) {
        using Bare = std::remove_cv_t<T>;
        GenericClass* cls = FindClassFor<Bare>(host);
        if (!cls) {
            host.ReportError("CreateCustomLuaVariable<ByVal> can't find GenericClass for %s!\n",
                             ClassKey<Bare>::Name().c_str());
            return 0;
        }
        // The copy is allocated here and handed over with the ownership flag set to true.
        host.PushObject(L, new Bare(value), cls, true, isConst);
        return 1;
    }
};

template <class Kind, class T, class... A>
int CreateCustomLuaVariable(lua_State* L, CHost& host, A&&... args) {
    return CustomLuaVariableCreator<Kind, T>::Create(L, host, std::forward<A>(args)...);
}

void PushNarrowOrNil(lua_State* L, const char* text);
void PushWideOrNil(lua_State* L, const wchar_t* text);

// Pushes a result of declared type R; returns the number of values pushed.
template <class R, class V>
int PushResult(CHost& host, lua_State* L, V&& value) {
    using NoRef = std::remove_reference_t<R>;
    using Bare = std::remove_cv_t<NoRef>;
    // bool and char are tested before is_arithmetic, which also covers them, so bool goes out as a
    // boolean and char as a one-letter string.
    if constexpr (std::is_same<Bare, bool>::value) {
        lua_pushboolean(L, value ? 1 : 0);
        return 1;
    } else if constexpr (std::is_same<Bare, char>::value) {
        char s[2] = {value, 0};
        lua_pushstring(L, s);
        return 1;
    } else if constexpr (std::is_same<Bare, wchar_t>::value) {
        wchar_t s[2] = {value, 0};
        lua_pushstring(L, WideToAnsiBuffer(s));
        return 1;
    } else if constexpr (std::is_arithmetic<Bare>::value) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    } else if constexpr (std::is_enum<Bare>::value) {
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<long long>(value)));
        return 1;
    } else if constexpr (std::is_same<Bare, const char*>::value || std::is_same<Bare, char*>::value) {
        PushNarrowOrNil(L, value);
        return 1;
    } else if constexpr (std::is_same<Bare, const wchar_t*>::value || std::is_same<Bare, wchar_t*>::value) {
        PushWideOrNil(L, value);
        return 1;
    } else if constexpr (std::is_array<Bare>::value && std::is_same<std::remove_cv_t<std::remove_extent_t<Bare>>, char>::value) {
        // A char array decays to its first element for PushNarrowOrNil.
        PushNarrowOrNil(L, value);
        return 1;
    } else if constexpr (std::is_pointer<Bare>::value) {
        // Any other pointer goes out as an unowned reference to an engine object.
        return CreateCustomLuaVariable<ByPtr, std::remove_pointer_t<Bare>>(L, host, value);
    } else if constexpr (std::is_lvalue_reference<R>::value) {
        // An lvalue reference pushes the referred object's address, so the script sees the
        // engine's object, not a copy.
        return CreateCustomLuaVariable<ByPtr, NoRef>(L, host, &value);
    } else {
        // Remaining class values are copied. The constness of R sets the copy's const flag.
        return CreateCustomLuaVariable<ByVal, Bare>(L, host, value, std::is_const<NoRef>::value);
    }
}

// Pushes an argument of a call into Lua (engine objects by reference, values as copies).
template <class A>
void PushArgument(CHost& host, lua_State* L, A&& value) {
    // The argument's forwarded type serves as R, so an lvalue goes by reference and an rvalue
    // class value by copy. A failed push is replaced by nil so the argument count stays right.
    if (PushResult<A>(host, L, std::forward<A>(value)) == 0) lua_pushnil(L);
}

}} // namespace mluabind::impl
