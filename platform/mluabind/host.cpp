// The binding kit's host: building Lua tables from declarations, object
// metatables, member lookup, overload dispatch and the global helpers.
#include "platform/mluabind/declare.h"

#include <cxxabi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>

namespace mluabind {

using namespace impl;

namespace {

// Private keys (their addresses are used as light userdata).
char kHostKey;
char kObjectMark;

const char* const kTagField = "__MLUABIND_LUANAMESPACEDESCRIPTIONTAG";
const char* const kStorage = "__MLUABIND_LUAOPERATORCLOSURESSTORAGE";
const size_t kMethodCandidates = 49;
const size_t kFunctionCandidates = 19;
const size_t kMethodLinesBytes = 65535;
const size_t kFunctionLinesBytes = 4095;

int AbsIndex(lua_State* L, int index) {
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// Leaves the table that holds the last component of `fullName` on the stack
// (tables are made along the way) and gives that component.
std::string PushParentTable(lua_State* L, const std::string& fullName) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    size_t dot;
    while ((dot = fullName.find('.', start)) != std::string::npos) {
        std::string part = fullName.substr(start, dot - start);
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    return fullName.substr(start);
}

void AppendLine(std::string& lines, const std::string& line, size_t limit) {
    if (lines.size() + line.size() <= limit) lines += line;
}

// `stable` turns false when the search went through a link whose result
// depends on the object's state (a conversion, or a base not registered yet),
// so the same read may find another method or view later.
bool FindMethodOwner(CHost& host, GenericClass* cls, void* object, const std::string& name, GenericClass*& owner,
                     void*& view, GenericClass::MethodList*& list, bool& stable) {
    auto it = cls->m_methods.find(name);
    if (it != cls->m_methods.end()) {
        owner = cls;
        view = object;
        list = &it->second;
        return true;
    }
    for (auto& link : cls->m_bases) {
        GenericClass* target = link.second->GetTargetGenericClass(host);
        if (!target || !link.second->IsInheritance()) stable = false;
        void* up = target ? link.second->UpCast(object) : nullptr;
        if (up && FindMethodOwner(host, target, up, name, owner, view, list, stable)) return true;
    }
    return false;
}

// Pushes the table an object keeps its holder and method values in; with
// `create`, makes it (sized for the first use) when the object has none yet,
// else pushes nothing and gives false. A new object's environment is its
// metatable: no table yet.
bool PushOwnTable(lua_State* L, int object, bool create, int slots, int names) {
    lua_getfenv(L, object);
    lua_getmetatable(L, object);
    bool own = lua_istable(L, -2) && !lua_rawequal(L, -1, -2);
    lua_pop(L, own ? 1 : 2);
    if (own || !create) return own;
    lua_createtable(L, slots, names);
    lua_pushvalue(L, -1);
    lua_setfenv(L, object);
    return true;
}

bool FindProperty(CHost& host, GenericClass* cls, void* object, const std::string& name, GenericMember*& member,
                  void*& view) {
    auto it = cls->m_properties.find(name);
    if (it != cls->m_properties.end()) {
        member = it->second.get();
        view = object;
        return true;
    }
    for (auto& link : cls->m_bases) {
        GenericClass* target = link.second->GetTargetGenericClass(host);
        void* up = target ? link.second->UpCast(object) : nullptr;
        if (up && FindProperty(host, target, up, name, member, view)) return true;
    }
    return false;
}

// Property, then constant, then the same in each base, depth first.
bool IndexPropertyOrConstant(CHost& host, lua_State* L, GenericClass* cls, void* object, bool isConst,
                             const std::string& name, int& results) {
    auto p = cls->m_properties.find(name);
    if (p != cls->m_properties.end()) {
        results = p->second->PerformIndexOperator(host, L, object, isConst);
        return true;
    }
    auto c = cls->m_constants.find(name);
    if (c != cls->m_constants.end()) {
        lua_pushnumber(L, c->second);
        results = 1;
        return true;
    }
    for (auto& link : cls->m_bases) {
        GenericClass* target = link.second->GetTargetGenericClass(host);
        void* up = target ? link.second->UpCast(object) : nullptr;
        if (up && IndexPropertyOrConstant(host, L, target, up, isConst, name, results)) return true;
    }
    return false;
}

void* CastObject(CHost& host, GenericClass* from, void* object, GenericClass* target) {
    if (!object) return nullptr;
    if (from == target) return object;
    if (from->IsDerivedFrom(target)) return from->ConvertTo(object, target);
    auto down = target->m_ancestors.find(from);
    if (down != target->m_ancestors.end()) {
        void* p = object;
        const auto& chain = down->second;
        for (size_t i = chain.size(); i-- > 0;) {
            if (!chain[i]->IsInheritance() || !chain[i]->CanDownCast()) return nullptr;
            p = chain[i]->DownCast(p);
            if (!p) return nullptr;
        }
        return p;
    }
    for (auto& link : from->m_bases) {
        GenericClass* base = link.second->GetTargetGenericClass(host);
        void* up = base ? link.second->UpCast(object) : nullptr;
        if (!up) continue;
        if (void* r = CastObject(host, base, up, target)) return r;
    }
    return nullptr;
}

// Scores the overloads once; gives the best score and, when exactly one
// candidate has it, that candidate. Otherwise `tied` receives the candidates
// to list (the tied ones, or all when none matches). A call that finds its
// overload allocates nothing here.
template <class List, class Score>
int ChooseOverload(const List& list, size_t limit, Score score, typename List::value_type::pointer& winner,
                   std::vector<typename List::value_type::pointer>& tied) {
    const size_t n = list.size();
    int local[16];
    std::vector<int> heap;
    int* scores = n <= 16 ? local : (heap.resize(n), heap.data());
    int best = NoMatch;
    size_t count = 0;
    winner = nullptr;
    for (size_t i = 0; i < n; ++i) {
        int s = score(list[i].get());
        if (s >= NoMatch) s = NoMatch;
        scores[i] = s;
        if (s < best) {
            best = s;
            count = 1;
            winner = list[i].get();
        } else if (s == best) {
            ++count;
        }
    }
    if (best < NoMatch && count == 1) return best;
    winner = nullptr;
    tied.clear();
    for (size_t i = 0; i < n && tied.size() < limit; ++i)
        if (scores[i] == best) tied.push_back(list[i].get());
    return best;
}

// Whether the object at `index` keeps anything alive (it is owned, holds a
// share, holds another object) or is guarded, so that a reference into it
// must keep it (and its guard). A table of cached method values alone is not.
bool Anchors(const UserData* ud) { return ud->owned || ud->shared || ud->guarded || ud->holds; }

bool ReportGone(CHost& host, const UserData* ud) {
    host.ReportError("%s: the engine object this refers to is gone.\n", ud->cls->GetFullName().c_str());
    return false;
}

// Whether a record this one refers into (the one it keeps alive, and so on
// up) was let go, so that its object may be freed: its finalizer was called
// by hand, or the engine ended it. A record holding a share keeps its own
// object and ends the walk.
bool HolderGone(lua_State* L, int index, const UserData* ud) {
    if (!ud->holds || ud->shared) return false;
    const int top = lua_gettop(L);
    bool gone = false;
    lua_pushvalue(L, index);
    // As long as the chain: only a ring (a table swapped in by the debug
    // library) ends the walk early. A record met again is one left as a mark
    // at every power of two steps, which a ring brings back within twice its
    // length.
    const UserData* mark = ud;
    size_t steps = 0, stride = 1;
    while (ud->holds && !ud->shared) {
        lua_getfenv(L, -1);
        if (!lua_istable(L, -1)) break;
        lua_rawgeti(L, -1, 1);
        lua_replace(L, -3);
        lua_pop(L, 1);
        ud = CHost::ToUserData(L, -1);
        if (!ud) break;
        if (!ud->object) {
            gone = true;
            break;
        }
        if (ud == mark) break;
        if (++steps == stride) {
            mark = ud;
            steps = 0;
            stride *= 2;
        }
    }
    lua_settop(L, top);
    return gone;
}

// A result that refers into the object called on keeps that object; one that
// is the object itself (the same address seen as the same class) keeps what
// that object keeps, so a chain of them (s = s.append(x)) stays one step long.
void KeepCalledOn(lua_State* L, int result, int selfIndex, UserData* r, UserData* self) {
    if (self && r->object == self->object && r->cls == self->cls)
        CHost::KeepSameObject(L, result, selfIndex, r, self);
    else
        CHost::KeepHolder(L, result, selfIndex, r, self);
}

// What a record is asked before any use when it refers to nothing (its
// finalizer ran) or is marked `checked`: false after a report when it is
// gone, refers into a record let go, or is a stale element reference.
bool CheckRecord(CHost& host, lua_State* L, int index, UserData* ud) {
    if (!ud->object || HolderGone(L, index, ud)) return ReportGone(host, ud);
    if (ud->guarded && !host.CheckGuard(L, index, ud)) return false;
    if (ud->cls->IsGone(ud->object)) return ReportGone(host, ud);
    return true;
}

// The test before CheckRecord: most records need none.
inline bool NeedsCheck(const UserData* ud) { return ud->checked || !ud->object; }

int MethodCallDispatcher(CHost& host, lua_State* L, UserData* self, int selfIndex, void* object, GenericClass* cls,
                         const std::string& name, const GenericClass::MethodList& list) {
    if (NeedsCheck(self) && !CheckRecord(host, L, selfIndex, self)) return 0;
    const bool objectConst = self->isConst != 0;
    std::vector<GenericMethod*> tied;
    GenericMethod* winner = nullptr;
    int best = ChooseOverload(list, kMethodCandidates, [&](GenericMethod* m) {
        if (objectConst && !m->IsConst()) return NoMatch;
        int factor = (!objectConst && m->IsConst()) ? 2 : 1;
        int first = 1;
        if (m->IsSelfOnStack()) {
            if (lua_type(L, 1) != LUA_TUSERDATA || lua_touserdata(L, 1) != self) return NoMatch;
            first = 2;
        }
        int s = m->Match(host, L, first, 0, true);
        return s >= NoMatch ? NoMatch : factor * s;
    }, winner, tied);
    if (winner) {
        GenericMethod* m = winner;
        TempScope scope(host);
        int first = m->IsSelfOnStack() ? 2 : 1;
        const GenericMethodPolicy* policy = m->GetPolicy();
        if (policy && !policy->BeforeCall(host, L, self, first, lua_gettop(L) - first + 1)) return 0;
        int results = m->Call(host, L, object, first);
        if (policy) results = policy->AfterCall(host, L, self, selfIndex, results);
        // A reference or pointer result may point into the object called on:
        // it keeps that object alive (a result holding a share keeps itself;
        // a call with a policy has decided what its result keeps).
        if (results == 1 && !policy && m->ResultIsReference() && selfIndex != 0 && Anchors(self)) {
            UserData* r = CHost::ToUserData(L, -1);
            if (r && !r->shared && r != self) KeepCalledOn(L, lua_gettop(L), selfIndex, r, self);
        }
        return results;
    }
    std::string lines;
    for (GenericMethod* m : tied)
        AppendLine(lines, m->GetName() + "(" + m->ParameterText(host) + ")" + (m->IsConst() ? " const" : "") + "\n",
                   kMethodLinesBytes);
    std::string args = DescribeArguments(L, 1);
    host.ReportError("Can't match method to call '%s.%s%s', candidates are:\n%sParameters are:\n%sCaused by: %s.\n",
                     cls->GetFullName().c_str(), name.c_str(), objectConst ? " const" : "", lines.c_str(),
                     args.c_str(), best < NoMatch ? "ambiguity" : "no one can be used");
    return 0;
}

// ---- Lua entry points ----------------------------------------------------------------------

int LuaMethodCallProxieFunction(lua_State* L) {
    return Protect(L, [&] {
        // The host rides along with the value: no registry look-up per call.
        CHost* host = static_cast<CHost*>(lua_touserdata(L, lua_upvalueindex(5)));
        UserData* self = static_cast<UserData*>(lua_touserdata(L, lua_upvalueindex(1)));
        void* object = lua_touserdata(L, lua_upvalueindex(2));
        GenericClass* cls = static_cast<GenericClass*>(lua_touserdata(L, lua_upvalueindex(3)));
        auto* list = static_cast<const GenericClass::MethodList*>(lua_touserdata(L, lua_upvalueindex(4)));
        if (!host || !self || !cls || !list || list->empty()) return 0;
        // A method value read before its record let go of the object.
        if (!self->object) {
            ReportGone(*host, self);
            return 0;
        }
        return MethodCallDispatcher(*host, L, self, lua_upvalueindex(1), object, cls, list->front()->GetName(), *list);
    });
}

// The host of a kit closure: the upvalue it was made with (closures belong to
// their host's state), else the registry's.
CHost* UpvalueHost(lua_State* L, int upvalue) {
    CHost* host = static_cast<CHost*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
    return host ? host : CHost::GetHost(L);
}

// The host of a metamethod: its first upvalue.
CHost* MetaHost(lua_State* L) { return UpvalueHost(L, 1); }

// The record at index 1 of a metamethod. One whose metatable is the one the
// metamethod belongs to (upvalue 2) is known without looking for the mark;
// anything else (the metamethod called by hand) is looked at in full.
UserData* MetaSelf(lua_State* L, bool* ownMetatable = nullptr) {
    if (ownMetatable) *ownMetatable = false;
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(UserData) && lua_getmetatable(L, 1)) {
        const bool own = lua_rawequal(L, -1, lua_upvalueindex(2)) != 0;
        lua_pop(L, 1);
        if (own) {
            if (ownMetatable) *ownMetatable = true;
            return static_cast<UserData*>(lua_touserdata(L, 1));
        }
    }
    return CHost::ToUserData(L, 1);
}

// PushOwnTable(L, 1, false, ...) for a record whose metatable is upvalue 2.
bool PushMetaSelfTable(lua_State* L) {
    lua_getfenv(L, 1);
    if (lua_istable(L, -1) && !lua_rawequal(L, -1, lua_upvalueindex(2))) return true;
    lua_pop(L, 1);
    return false;
}

int MetaOperatorIndex(lua_State* L) {
    return Protect(L, [&] {
        bool known = false;
        UserData* ud = MetaSelf(L, &known);
        // A method value this object made before is read back without allocating
        // (a call through it checks the record as any call does).
        if (ud && lua_type(L, 2) == LUA_TSTRING && (known ? PushMetaSelfTable(L) : PushOwnTable(L, 1, false, 0, 0))) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_type(L, -1) == LUA_TFUNCTION) return 1;
            lua_settop(L, 2);
        }
        CHost* host = MetaHost(L);
        if (!host || !ud) return 0;
        if (NeedsCheck(ud) && !CheckRecord(*host, L, 1, ud)) return 0;
        if (lua_type(L, 2) != LUA_TSTRING) {
            host->ReportError("MetaOperatorIndex: panic - currently supports only string indexes.\n");
            return 0;
        }
        std::string name = lua_tostring(L, 2);
        GenericClass* owner = nullptr;
        void* view = nullptr;
        GenericClass::MethodList* list = nullptr;
        bool stable = true;
        if (ud->object && FindMethodOwner(*host, ud->cls, ud->object, name, owner, view, list, stable)) {
            // The overloads are found once here; records never move once registered.
            lua_pushvalue(L, 1);
            lua_pushlightuserdata(L, view);
            lua_pushlightuserdata(L, owner);
            lua_pushlightuserdata(L, list);
            lua_pushlightuserdata(L, host);
            lua_pushcclosure(L, LuaMethodCallProxieFunction, 5);
            // An object read more than once keeps its method values: an object
            // used once (a fresh reference) is not given a table for them.
            const bool keep = stable && ud->methodRead;
            if (stable) ud->methodRead = 1;
            if (keep) {
                PushOwnTable(L, 1, true, 0, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, -3);
                lua_rawset(L, -3);
                lua_pop(L, 1);
            }
            return 1;
        }
        int results = 0;
        if (ud->object && IndexPropertyOrConstant(*host, L, ud->cls, ud->object, ud->isConst != 0, name, results))
            return results;
        host->ReportError("MetaOperatorIndex: error - unknown symbol %s.\n", name.c_str());
        return 0;
    });
}

int MetaOperatorNewIndex(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = MetaHost(L);
        UserData* ud = MetaSelf(L);
        if (!host || !ud) return 0;
        if (lua_type(L, 2) != LUA_TSTRING) {
            host->ReportError("MetaOperatorNewIndex: panic - currently supports only string indexes.\n");
            return 0;
        }
        std::string name = lua_tostring(L, 2);
        if (NeedsCheck(ud) && !CheckRecord(*host, L, 1, ud)) return 0;
        if (ud->isConst) {
            host->ReportError("MetaOperatorNewIndex: can't assign a value to a member '%s' of a const object.\n",
                              name.c_str());
            return 0;
        }
        GenericMember* member = nullptr;
        void* view = nullptr;
        if (ud->object && FindProperty(*host, ud->cls, ud->object, name, member, view)) {
            TempScope scope(*host);
            member->PerformNewIndexOperator(*host, L, view, 3);
            return 0;
        }
        host->ReportError("MetaOperatorIndex: error - unknown symbol %s.\n", name.c_str());
        return 0;
    });
}

int MetaOperatorGC(lua_State* L) {
    return Protect(L, [&] {
        UserData* ud = CHost::ToUserData(L, 1);
        if (!ud) return 0;
        // An owned object that refers into one already let go (a finalizer
        // called by hand) may reach freed memory from its destructor: it is
        // given up instead.
        if (ud->owned && HolderGone(L, 1, ud)) {
            ud->object = nullptr;
            ud->owned = 0;
            return 0;
        }
        ud->cls->ReleaseUserData(ud);
        return 0;
    });
}

int LuaOperatorCallProxieFunction(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = UpvalueHost(L, 2);
        if (!host) return 0;
        int op = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
        const char* name = OperatorName(op);
        UserData* chosen = nullptr;
        int chosenIndex = 0;
        for (int i = 1; i <= 2 && i <= lua_gettop(L) && !chosen; ++i) {
            UserData* ud = CHost::ToUserData(L, i);
            if (ud && ud->cls->m_operators.count(op)) {
                chosen = ud;
                chosenIndex = i;
            }
        }
        if (!chosen) {
            host->ReportError(
                "GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call operator handler for '%s'",
                name);
            return 0;
        }
        if (op == OpUnm && lua_gettop(L) > 1) lua_settop(L, lua_gettop(L) - 1);
        return MethodCallDispatcher(*host, L, chosen, chosenIndex, chosen->object, chosen->cls, name,
                                    chosen->cls->m_operators[op]);
    });
}

int ConstructorCallDispatcher(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = UpvalueHost(L, 2);
        GenericClass* cls = static_cast<GenericClass*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (!host || !cls) return 0;
        if (lua_gettop(L) >= 1) lua_remove(L, 1);
        std::vector<GenericConstructor*> tied;
        GenericConstructor* winner = nullptr;
        int best = ChooseOverload(cls->m_constructors, kMethodCandidates,
                                  [&](GenericConstructor* c) { return c->Match(*host, L, 1, 0, true); }, winner, tied);
        if (winner) {
            GenericConstructor* c = winner;
            TempScope scope(*host);
            const GenericMethodPolicy* policy = c->GetPolicy();
            if (policy && !policy->BeforeCall(*host, L, nullptr, 1, lua_gettop(L))) return 0;
            void* object = c->Create(*host, L, 1);
            host->PushObject(L, object, cls, true, false);
            int results = 1;
            if (policy) results = policy->AfterCall(*host, L, nullptr, 0, results);
            return results;
        }
        std::string lines;
        for (GenericConstructor* c : tied)
            AppendLine(lines, cls->GetShortName() + "(" + c->ParameterText(*host) + ")\n", kMethodLinesBytes);
        std::string args = DescribeArguments(L, 1);
        host->ReportError("Can't match constructor to create %s, candidates are:\n%sParameters are:\n%sCaused by: %s.",
                          cls->GetFullName().c_str(), lines.c_str(), args.c_str(),
                          best < NoMatch ? "ambiguity" : "no one can be used");
        return 0;
    });
}

int LuaGlobalFunctionDispatcher(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = UpvalueHost(L, 3);
        if (!host) return 0;
        // The overloads of this name, kept by the host (more may be added later).
        auto* list = static_cast<const std::vector<GenericFunction*>*>(lua_touserdata(L, lua_upvalueindex(2)));
        if (!list) return 0;
        GenericFunction* best = nullptr;
        int bestScore = NoMatch;
        size_t count = 0;
        for (GenericFunction* f : *list) {
            int s = f->Match(*host, L, 1, 0, true);
            if (s >= NoMatch) s = NoMatch;
            if (s < bestScore) {
                bestScore = s;
                best = f;
                count = 1;
            } else if (s == bestScore) {
                ++count;
            }
        }
        const bool chosen = best && bestScore < NoMatch && count == 1;
        std::vector<GenericFunction*> tied;
        if (!chosen) {
            for (GenericFunction* f : *list) {
                if (tied.size() >= kFunctionCandidates) break;
                int s = f->Match(*host, L, 1, 0, true);
                if ((s >= NoMatch ? NoMatch : s) == bestScore) tied.push_back(f);
            }
        }
        if (chosen) {
            TempScope scope(*host);
            const GenericMethodPolicy* policy = best->GetPolicy();
            if (policy && !policy->BeforeCall(*host, L, nullptr, 1, lua_gettop(L))) return 0;
            int results = best->Call(*host, L);
            if (policy) results = policy->AfterCall(*host, L, nullptr, 0, results);
            return results;
        }
        std::string lines;
        for (GenericFunction* f : tied)
            AppendLine(lines, f->GetFullName() + "(" + f->ParameterText(*host) + ")\n", kFunctionLinesBytes);
        host->ReportError("LuaGlobalFunctionDispatcher: can't match function to call.Candidates are:\n%s", lines.c_str());
        return 0;
    });
}

// The target of a cast: a full class name or a class table.
bool TargetName(lua_State* L, int index, std::string& name) {
    if (lua_type(L, index) == LUA_TSTRING) {
        name = lua_tostring(L, index);
        return true;
    }
    if (lua_type(L, index) == LUA_TTABLE) {
        lua_pushstring(L, kTagField);
        lua_rawget(L, index);
        bool ok = lua_type(L, -1) == LUA_TSTRING;
        if (ok) name = lua_tostring(L, -1);
        lua_pop(L, 1);
        return ok;
    }
    return false;
}

int LuaCast(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = CHost::GetHost(L);
        if (!host) return 0;
        UserData* ud = lua_gettop(L) >= 1 ? CHost::ToUserData(L, 1) : nullptr;
        if (lua_gettop(L) < 2 || !ud) {
            host->ReportError("LuaCast: missings parameters");
            return 0;
        }
        std::string name;
        if (!TargetName(L, 2, name)) {
            host->ReportError("LuaCast: can't retreive target type name");
            return 0;
        }
        GenericClass* target = host->FindClass(name);
        if (!target) {
            host->ReportError("LuaCast: can't target generic class for %s", name.c_str());
            return 0;
        }
        if (NeedsCheck(ud) && !CheckRecord(*host, L, 1, ud)) return 0;
        void* p = CastObject(*host, ud->cls, ud->object, target);
        if (!p) {
            lua_pushnil(L);
            return 1;
        }
        UserData* view = host->PushObject(L, p, target, false, ud->isConst != 0);
        // The view refers to the same object: it keeps what the source keeps.
        CHost::KeepSameObject(L, -1, 1, view, ud);
        return 1;
    });
}

int LuaCastUnsafe(lua_State* L) {
    return Protect(L, [&] {
        CHost* host = CHost::GetHost(L);
        if (!host) return 0;
        UserData* ud = lua_gettop(L) >= 1 ? CHost::ToUserData(L, 1) : nullptr;
        if (lua_gettop(L) < 2 || !ud) {
            host->ReportError("LuaCastUnsafe: missings parameters");
            return 0;
        }
        std::string name;
        if (!TargetName(L, 2, name)) {
            host->ReportError("LuaCastUnsafe: can't retreive target type name");
            return 0;
        }
        GenericClass* target = host->FindClass(name);
        if (!target || !ud->object) {
            lua_pushnil(L);
            return 1;
        }
        if (ud->guarded && !host->CheckGuard(L, 1, ud)) return 0;
        UserData* view = host->PushObject(L, ud->object, target, false, ud->isConst != 0);
        CHost::KeepSameObject(L, -1, 1, view, ud);
        return 1;
    });
}

int LuaConst(lua_State* L) {
    int top = lua_gettop(L);
    if (top == 0) {
        lua_pushnil(L);
        return 1;
    }
    if (UserData* ud = CHost::ToUserData(L, 1)) ud->isConst = (top >= 2 ? lua_toboolean(L, 2) : 1) ? 1 : 0;
    lua_settop(L, 1);
    return 1;
}

int PushTypeText(lua_State* L, bool extended, bool rtti) {
    return Protect(L, [&] {
        int top = lua_gettop(L);
        if (top == 0) {
            lua_pushstring(L, "nil");
            return 1;
        }
        if (UserData* ud = CHost::ToUserData(L, top)) {
            std::string text = rtti ? ud->cls->GetRttiName() : ud->cls->GetFullName();
            if (extended && ud->isConst) text += " const";
            if (extended && ud->owned) text += " owned";
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
        lua_pushstring(L, lua_typename(L, lua_type(L, top)));
        return 1;
    });
}

int LuaGetType(lua_State* L) { return PushTypeText(L, false, false); }
int LuaGetTypeEx(lua_State* L) { return PushTypeText(L, true, false); }
int LuaGetRttiType(lua_State* L) { return PushTypeText(L, false, true); }

} // namespace

// ---- impl pieces -----------------------------------------------------------------------------

namespace impl {

int ConvertCppException(lua_State* L) {
    // Lua's own errors (thrown as lua_longjmp*) keep unwinding to Lua's handler.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type && std::strcmp(type->name(), "P11lua_longjmp") == 0) throw;
    std::string message;
    try {
        throw;
    } catch (const ExtractFailed&) {
        return 0;
    } catch (const std::logic_error& e) {
        // A refused position or length (std::out_of_range, std::length_error,
        // or a binding's own check): reported, and the call gives no value.
        if (CHost* host = CHost::GetHost(L)) {
            host->ReportError("%s", e.what());
            return 0;
        }
        message = std::string("C++ exception: ") + e.what();
    } catch (const std::exception& e) {
        message = std::string("C++ exception: ") + e.what();
    } catch (...) {
        message = "C++ exception of unknown type";
    }
    lua_pushlstring(L, message.data(), message.size());
    return lua_error(L);
}

bool AdoptPolicy::BeforeCall(CHost& host, lua_State* L, UserData* self, int first, int count) const {
    UserData* ud = nullptr;
    if (m_n == 0)
        ud = self;
    else if (m_n > 0 && count >= m_n)
        ud = CHost::ToUserData(L, first + m_n - 1);
    if (!ud || !ud->object) return true;
    // A counted object: the callee's pointer takes a reference of its own and
    // the record keeps its own. One the script does not own is taken only when
    // something counts it already (a count of 0 is an object nobody manages).
    if (ud->cls->IsCounted()) {
        if (ud->owned || ud->cls->GetReferenceCount(ud->object) > 0) return true;
        host.ReportError("AdoptPolicy: can't adopt a %s object that the script does not own.\n",
                         ud->cls->GetFullName().c_str());
        return false;
    }
    // A pointer record that reaches a counted object: the object is shared.
    for (auto& link : ud->cls->m_bases) {
        if (link.second->IsInheritance()) continue;
        GenericClass* target = link.second->GetTargetGenericClass(host);
        if (target && target->IsCounted()) return true;
    }
    if (!ud->owned) {
        host.ReportError("AdoptPolicy: can't adopt a %s object that the script does not own.\n",
                         ud->cls->GetFullName().c_str());
        return false;
    }
    ud->owned = 0;
    return true;
}

int AdoptPolicy::AfterCall(CHost&, lua_State* L, UserData*, int, int results) const {
    if (m_n == -1 && results == 1) {
        UserData* ud = CHost::ToUserData(L, -1);
        if (ud && !ud->owned) {
            ud->owned = 1;
            if (ud->object && !ud->shared) ud->shared = ud->cls->Share(ud->object, true) ? 1 : 0;
        }
    }
    return results;
}

int KeepHolderPolicy::AfterCall(CHost&, lua_State* L, UserData* self, int selfIndex, int results) const {
    UserData* r = results == 1 && selfIndex != 0 ? CHost::ToUserData(L, -1) : nullptr;
    if (r) KeepCalledOn(L, lua_gettop(L), selfIndex, r, self);
    return results;
}

int KeepSameHolderPolicy::AfterCall(CHost&, lua_State* L, UserData* self, int selfIndex, int results) const {
    UserData* r = results == 1 && selfIndex != 0 ? CHost::ToUserData(L, -1) : nullptr;
    if (r) CHost::KeepSameHolder(L, lua_gettop(L), selfIndex, r, self);
    return results;
}

int DetachPolicy::AfterCall(CHost&, lua_State* L, UserData* self, int, int results) const {
    UserData* ud = m_n == 0 ? self : (m_n <= lua_gettop(L) - results ? CHost::ToUserData(L, m_n) : nullptr);
    if (!ud || !ud->object || ud->owned || !m_gone(ud->object)) return results;
    void* object = ud->object;
    ud->object = nullptr;
    // A share that kept the ended object's memory is let go with it.
    if (ud->shared) {
        ud->shared = 0;
        ud->cls->Unshare(object);
    }
    return results;
}

int ElementPolicy::AfterCall(CHost&, lua_State* L, UserData* self, int selfIndex, int results) const {
    UserData* r = results == 1 && self && selfIndex != 0 && self->object ? CHost::ToUserData(L, -1) : nullptr;
    if (r) {
        CHost::KeepHolder(L, lua_gettop(L), selfIndex, r, self);
        CHost::GuardReference(L, lua_gettop(L), self->object);
    }
    return results;
}

GenericClass* ClassConvertAdapter::GetTargetGenericClass(CHost& host) {
    if (!m_target) {
        m_target = host.FindClass(GetTargetType());
        if (!m_target)
            host.ReportError("ClassUpCastConvertAdapter::GetTargetGenericClass: panic - can't find generic class for %s!\n",
                             GetTargetTypeName().c_str());
    }
    return m_target;
}

GenericClass::GenericClass(const std::string& name, std::type_index identity, const std::string& rttiName)
    : DeclaratedClass(name), m_identity(identity), m_rttiName(rttiName) {}

GenericClass::~GenericClass() {}

void GenericClass::ReleaseUserData(UserData* ud) {
    void* object = ud->object;
    if (!object) return;
    if (ud->shared) {
        ud->object = nullptr;
        ud->owned = 0;
        ud->shared = 0;
        Unshare(object);
    } else if (ud->owned) {
        ud->object = nullptr;
        ud->owned = 0;
        Destroy(object);
    }
}

GenericConstructor* GenericClass::FindImplicitConstructor(CHost& host, lua_State* L, int index) const {
    for (const auto& c : m_constructors) {
        if (c->GetArity() == 1 && !c->IsCopy() && c->IsImplicit() && c->Match(host, L, index, 1, false) < NoMatch)
            return c.get();
    }
    return nullptr;
}

void* GenericClass::ConstructObjectFrom(CHost& host, lua_State* L, int index) {
    index = AbsIndex(L, index);
    GenericConstructor* c = FindImplicitConstructor(host, L, index);
    if (!c) {
        host.ReportError("GenericClass::ConstructObjectFrom: panic - can't find constructor to impicity create object '%s'",
                         GetFullName().c_str());
        return nullptr;
    }
    if (const GenericMethodPolicy* policy = c->GetPolicy())
        if (!policy->BeforeCall(host, L, nullptr, index, 1)) return nullptr;
    void* object = c->Create(host, L, index);
    AddHolder(host, object);
    return object;
}

void* GenericClass::ConvertTo(void* object, const GenericClass* target) const {
    if (target == this) return object;
    auto it = m_ancestors.find(target);
    if (it == m_ancestors.end()) return nullptr;
    for (ClassConvertAdapter* link : it->second) {
        if (!object) return nullptr;
        object = link->UpCast(object);
    }
    return object;
}

void GenericClass::ComputeAncestors(CHost& host) {
    m_ancestors.clear();
    struct Item {
        GenericClass* cls;
        std::vector<ClassConvertAdapter*> chain;
    };
    std::deque<Item> queue;
    std::set<const GenericClass*> seen{this};
    queue.push_back({this, {}});
    while (!queue.empty()) {
        Item item = queue.front();
        queue.pop_front();
        for (auto& link : item.cls->m_bases) {
            GenericClass* target = link.second->GetTargetGenericClass(host);
            if (!target || seen.count(target)) continue;
            seen.insert(target);
            Item next{target, item.chain};
            next.chain.push_back(link.second.get());
            m_ancestors[target] = next.chain;
            queue.push_back(next);
        }
    }
}

NamespaceDeclaration& NamespaceDeclaration::AddClass(GenericClass& cls) {
    if (!m_name.empty()) cls.AddPrefix(m_name);
    m_classes.emplace_back(&cls);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::AddFunction(GenericFunction& fn) {
    if (!m_name.empty()) fn.AddPrefix(m_name);
    m_functions.emplace_back(&fn);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::AddConstant(GenericConstant& constant) {
    if (!m_name.empty()) constant.AddPrefix(m_name);
    m_constants.emplace_back(&constant);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::Merge(NamespaceDeclaration& other) {
    if (&other == this) return *this;
    for (auto& c : other.m_classes) AddClass(*c.release());
    for (auto& f : other.m_functions) AddFunction(*f.release());
    for (auto& k : other.m_constants) AddConstant(*k.release());
    other.m_classes.clear();
    other.m_functions.clear();
    other.m_constants.clear();
    return *this;
}

int MatchClassParam(CHost& host, lua_State* L, int index, bool allowImplicit, std::type_index id,
                    const std::string& rttiName, ParamKind kind) {
    const bool isPtr = kind == ParamKind::Ptr || kind == ParamKind::ConstPtr;
    if (isPtr && lua_type(L, index) == LUA_TNIL) return 2;
    GenericClass* target = nullptr;
    if (UserData* ud = CHost::ToUserData(L, index)) {
        if (ud->checked) {
            if (HolderGone(L, index, ud)) return NoMatch;
            if (ud->guarded && host.IsStale(L, index)) return NoMatch;
            if (ud->object && ud->cls->IsGone(ud->object)) return NoMatch;
        }
        // A record whose finalizer ran stands for no object (nil for a pointer).
        if (!ud->object && !isPtr) return NoMatch;
        bool constOk = !ud->isConst || kind == ParamKind::ConstRef || kind == ParamKind::ConstPtr;
        if (constOk) {
            target = host.FindClass(id);
            if (target) {
                if (ud->cls == target) return 1;
                if (ud->cls->IsDerivedFrom(target)) return 2;
            }
        }
    }
    if (!allowImplicit) return NoMatch;
    if (!target) target = host.FindClass(id);
    if (!target) {
        host.ReportError("ParameterMatcherForClasses::MatchParam: panic - can't find generic class for '%s'.",
                         rttiName.c_str());
        return NoMatch;
    }
    return target->FindImplicitConstructor(host, L, index) ? 3 : NoMatch;
}

void* ExtractClassParam(CHost& host, lua_State* L, int index, std::type_index id, const std::string& rttiName,
                        ParamKind kind) {
    const bool isPtr = kind == ParamKind::Ptr || kind == ParamKind::ConstPtr;
    if (isPtr && lua_type(L, index) == LUA_TNIL) return nullptr;
    if (!CHost::ToUserData(L, index)) {
        // Not a script object: the match found an implicit constructor for it,
        // which makes the temporary (or reports that there is none).
        GenericClass* target = host.FindClass(id);
        if (!target) {
            host.ReportError("ParameterMatcher::ExtractParam: panic - can't find generic class for '%s'.", rttiName.c_str());
            throw ExtractFailed();
        }
        void* object = target->ConstructObjectFrom(host, L, index);
        if (!object) throw ExtractFailed();
        return object;
    }
    int score = MatchClassParam(host, L, index, true, id, rttiName, kind);
    if (score >= NoMatch) {
        host.ReportError(
            "ParameterMatcher::ExtractParam: panic - MLuaBind internal error: trying to extract an unconvertable parameter!");
        throw ExtractFailed();
    }
    GenericClass* target = host.FindClass(id);
    if (!target) {
        host.ReportError("ParameterMatcher::ExtractParam: panic - can't find generic class for '%s'.", rttiName.c_str());
        throw ExtractFailed();
    }
    if (score == 3) {
        void* object = target->ConstructObjectFrom(host, L, index);
        if (!object) throw ExtractFailed();
        return object;
    }
    UserData* ud = CHost::ToUserData(L, index);
    if (!ud) {
        host.ReportError("ParameterMatcher::ExtractParam: panic - CPP object is not a userdata!\n");
        throw ExtractFailed();
    }
    void* object = ud->cls->ConvertTo(ud->object, target);
    if (!object && !isPtr) {
        // A smart pointer that holds nothing cannot stand for an object.
        host.ReportError(
            "ParameterMatcher::ExtractParam: panic - MLuaBind internal error: trying to extract an unconvertable parameter!");
        throw ExtractFailed();
    }
    return object;
}

std::string ClassTypeText(CHost& host, std::type_index id, ParamKind kind) {
    GenericClass* cls = host.FindClass(id);
    std::string text = (kind == ParamKind::ConstRef || kind == ParamKind::ConstPtr) ? "const " : "";
    text += cls ? cls->GetFullName() : "unknown type";
    if (kind == ParamKind::Ref || kind == ParamKind::ConstRef) text += "&";
    if (kind == ParamKind::Ptr || kind == ParamKind::ConstPtr) text += "*";
    return text;
}

} // namespace impl

// ---- CHost --------------------------------------------------------------------------------------

CHost::CHost(lua_State* L) : m_L(L) {
    lua_pushlightuserdata(L, &kHostKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, this);
    lua_setfield(L, LUA_GLOBALSINDEX, "___MLUABIND_HOST_PTR");
    const struct {
        const char* name;
        lua_CFunction fn;
    } globals[] = {{"__get_rtti_type", LuaGetRttiType}, {"__get_type", LuaGetType},   {"__get_typeex", LuaGetTypeEx},
                   {"__cast_unsafe", LuaCastUnsafe},    {"__const", LuaConst},        {"__cast", LuaCast}};
    for (const auto& g : globals) {
        lua_pushcfunction(L, g.fn);
        lua_setfield(L, LUA_GLOBALSINDEX, g.name);
    }
}

CHost::~CHost() { CloseState(); }

void CHost::CloseState() {
    if (!m_L) return;
    ReleaseHolders(0);
    lua_close(m_L);
    m_L = nullptr;
}

CHost::CReportWatch::CReportWatch(CHost& host, bool quiet)
    : m_host(host), m_start(host.m_reportCount), m_quiet(quiet) {
    if (m_quiet) ++m_host.m_quietWatches;
}

CHost::CReportWatch::~CReportWatch() {
    if (m_quiet) --m_host.m_quietWatches;
}

bool CHost::BeginReport() {
    ++m_reportCount;
    return m_quietWatches == 0;
}

void CHost::ReportError(const char* format, ...) {
    if (!BeginReport()) return;
    char buffer[65536];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lua_pushstring(m_L, buffer);
    lua_error(m_L);
}

CHost* CHost::GetHost(lua_State* L) {
    lua_pushlightuserdata(L, &kHostKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    CHost* host = static_cast<CHost*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return host;
}

UserData* CHost::ToUserData(lua_State* L, int index) {
    index = AbsIndex(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(UserData)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_pushlightuserdata(L, &kObjectMark);
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<UserData*>(lua_touserdata(L, index)) : nullptr;
}

void CHost::KeepHolder(lua_State* L, int object, int holder, UserData* objectRecord, UserData* holderRecord) {
    object = AbsIndex(L, object);
    holder = AbsIndex(L, holder);
    if (objectRecord && !objectRecord->holds && !objectRecord->guarded && !objectRecord->methodRead) {
        // Only these make a record's own table: a fresh result has none yet.
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, -1);
        lua_setfenv(L, object);
    } else {
        PushOwnTable(L, object, true, 1, 0);
    }
    lua_pushvalue(L, holder);
    lua_rawseti(L, -2, 1);
    UserData* to = objectRecord ? objectRecord : ToUserData(L, object);
    // Each use then asks whether what it refers into was let go.
    if (to) {
        to->holds = 1;
        to->checked = 1;
    }
    // A reference taken through an element reference is as valid as it.
    UserData* from = holderRecord ? holderRecord : ToUserData(L, holder);
    if (to && from && from->guarded) {
        lua_getfenv(L, holder);
        lua_rawgeti(L, -1, 2);
        lua_rawseti(L, -3, 2);
        lua_rawgeti(L, -1, 3);
        lua_rawseti(L, -3, 3);
        lua_pop(L, 1);
        to->guarded = 1;
        to->checked = 1;
    }
    lua_pop(L, 1);
}

void CHost::KeepSameHolder(lua_State* L, int object, int source, UserData* objectRecord, UserData* sourceRecord) {
    object = AbsIndex(L, object);
    source = AbsIndex(L, source);
    const int top = lua_gettop(L);
    KeepHolder(L, object, source, objectRecord, sourceRecord);
    UserData* from = sourceRecord ? sourceRecord : ToUserData(L, source);
    if (!from || !from->holds) return;
    // Then the record the source keeps takes its place (the source's guard,
    // if any, was taken over with it).
    lua_getfenv(L, object);
    lua_getfenv(L, source);
    lua_rawgeti(L, -1, 1);
    if (ToUserData(L, -1)) lua_rawseti(L, -3, 1);
    lua_settop(L, top);
}

void CHost::KeepSameObject(lua_State* L, int object, int source, UserData* objectRecord, UserData* sourceRecord) {
    UserData* from = sourceRecord ? sourceRecord : ToUserData(L, source);
    // An owner, or a record holding a share, is what keeps the object.
    if (from && (from->owned || from->shared))
        KeepHolder(L, object, source, objectRecord, from);
    else
        KeepSameHolder(L, object, source, objectRecord, from);
}

unsigned* CHost::VersionSlot(const void* container) {
    // Slots are never erased: an iterator may outlive what it counted.
    static std::unordered_map<const void*, unsigned>* slots = new std::unordered_map<const void*, unsigned>();
    return &(*slots)[container];
}

void CHost::GuardReference(lua_State* L, int object, const void* container) {
    object = AbsIndex(L, object);
    UserData* ud = ToUserData(L, object);
    if (!ud) return;
    unsigned* slot = VersionSlot(container);
    PushOwnTable(L, object, true, 3, 0);
    lua_pushlightuserdata(L, slot);
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, *slot);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 1);
    ud->guarded = 1;
    ud->checked = 1;
}

bool CHost::IsStale(lua_State* L, int index) {
    index = AbsIndex(L, index);
    lua_getfenv(L, index);
    lua_rawgeti(L, -1, 2);
    lua_rawgeti(L, -2, 3);
    const unsigned* slot = static_cast<const unsigned*>(lua_touserdata(L, -2));
    bool stale = !slot || static_cast<lua_Number>(*slot) != lua_tonumber(L, -1);
    lua_pop(L, 3);
    return stale;
}

bool CHost::CheckGuard(lua_State* L, int index, UserData* ud) {
    if (!ud->guarded || !IsStale(L, index)) return true;
    ReportError("%s: the element this reference stands for is gone (its container changed).\n",
                ud->cls->GetFullName().c_str());
    return false;
}

std::vector<std::string> CHost::GetFunctionNames() const {
    std::vector<std::string> names;
    for (const auto& f : m_functions)
        if (names.empty() || names.back() != f->GetFullName()) names.push_back(f->GetFullName());
    return names;
}

GenericClass* CHost::FindClass(std::type_index identity) const {
    // The map's order hashes both type names at every step; a type's name
    // text has one address per type record, so found classes are kept by it.
    auto known = m_classesByNameText.find(identity.name());
    if (known != m_classesByNameText.end()) return known->second;
    auto it = m_classesByType.find(identity);
    if (it == m_classesByType.end()) return nullptr;
    m_classesByNameText.emplace(identity.name(), it->second);
    return it->second;
}

GenericClass* CHost::FindClass(const std::string& fullName) const {
    auto it = m_classesByName.find(fullName);
    return it == m_classesByName.end() ? nullptr : it->second;
}

const std::vector<GenericFunction*>* CHost::FindFunctions(const std::string& fullName) const {
    auto it = m_functionsByName.find(fullName);
    return it == m_functionsByName.end() ? nullptr : &it->second;
}

void CHost::ReleaseHolders(size_t mark) {
    while (m_holders.size() > mark) {
        ImplicitCreatedHolder* h = m_holders.back();
        m_holders.pop_back();
        delete h;
    }
}

void CHost::InsertNamespace(NamespaceDeclaration& ns) {
    for (auto& c : ns.m_classes) InsertClass(c.release());
    for (auto& f : ns.m_functions) InsertFunction(f.release());
    for (auto& k : ns.m_constants) InsertConstant(k.release());
    ns.m_classes.clear();
    ns.m_functions.clear();
    ns.m_constants.clear();
}

namespace {
// Constants of the inheritance ancestors first, so that a class's own win.
void WriteConstants(CHost& host, lua_State* L, GenericClass* cls, int table, std::set<GenericClass*>& done) {
    if (!done.insert(cls).second) return;
    for (auto& link : cls->m_bases) {
        if (!link.second->IsInheritance()) continue;
        if (GenericClass* base = link.second->GetTargetGenericClass(host)) WriteConstants(host, L, base, table, done);
    }
    for (auto& c : cls->m_constants) {
        lua_pushlstring(L, c.first.data(), c.first.size());
        lua_pushnumber(L, c.second);
        lua_rawset(L, table);
    }
}
} // namespace

void CHost::InsertClass(GenericClass* cls) {
    lua_State* L = m_L;
    m_classes.emplace_back(cls);
    m_classesByType.emplace(cls->GetIdentity(), cls);
    m_classesByName[cls->GetFullName()] = cls;
    cls->ComputeAncestors(*this);

    std::string shortName = PushParentTable(L, cls->GetFullName());
    lua_pushlstring(L, shortName.data(), shortName.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, shortName.data(), shortName.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    int table = lua_gettop(L);
    lua_pushstring(L, kTagField);
    lua_pushstring(L, cls->GetFullName().c_str());
    lua_rawset(L, table);
    if (!lua_getmetatable(L, table)) lua_newtable(L);
    if (!cls->m_constructors.empty()) {
        lua_pushstring(L, "__call");
        lua_pushlightuserdata(L, cls);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, ConstructorCallDispatcher, 2);
        lua_rawset(L, -3);
    }
    lua_setmetatable(L, table);
    std::set<GenericClass*> done;
    WriteConstants(*this, L, cls, table, done);
    lua_pop(L, 2);
}

void CHost::InsertFunction(GenericFunction* fn) {
    lua_State* L = m_L;
    m_functions.emplace_back(fn);
    m_functionsByName[fn->GetFullName()].push_back(fn);
    std::string shortName = PushParentTable(L, fn->GetFullName());
    lua_pushlstring(L, shortName.data(), shortName.size());
    lua_pushstring(L, fn->GetFullName().c_str());
    lua_pushlightuserdata(L, &m_functionsByName[fn->GetFullName()]);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, LuaGlobalFunctionDispatcher, 3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void CHost::InsertConstant(GenericConstant* constant) {
    std::unique_ptr<GenericConstant> owned(constant);
    lua_State* L = m_L;
    std::string shortName = PushParentTable(L, constant->GetFullName());
    lua_pushlstring(L, shortName.data(), shortName.size());
    constant->PushValue(*this, L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void CHost::PushObjectMetatable(lua_State* L, GenericClass* cls) {
    if (cls->GetMetatableRef() != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->GetMetatableRef());
        return;
    }
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushcfunction(L, MetaOperatorGC);
    lua_setfield(L, mt, "__gc");
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, MetaOperatorIndex, 2);
    lua_setfield(L, mt, "__index");
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, MetaOperatorNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    for (auto& op : cls->m_operators) {
        lua_pushinteger(L, op.first);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, LuaOperatorCallProxieFunction, 2);
        lua_setfield(L, mt, OperatorName(op.first));
    }
    lua_pushlightuserdata(L, &kObjectMark);
    lua_pushboolean(L, 1);
    lua_rawset(L, mt);
    // Kept by full name in the global storage table, and by reference for speed.
    lua_pushstring(L, kStorage);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, kStorage);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pushstring(L, cls->GetFullName().c_str());
    lua_pushvalue(L, mt);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, mt);
    cls->SetMetatableRef(luaL_ref(L, LUA_REGISTRYINDEX));
}

UserData* CHost::PushObject(lua_State* L, void* object, GenericClass* cls, bool owned, bool isConst) {
    UserData* ud = static_cast<UserData*>(lua_newuserdata(L, sizeof(UserData)));
    ud->object = object;
    ud->cls = cls;
    ud->owned = owned ? 1 : 0;
    ud->isConst = isConst ? 1 : 0;
    ud->methodRead = 0;
    ud->shared = 0;
    ud->guarded = 0;
    ud->checked = cls->MayBeGone() ? 1 : 0;
    ud->holds = 0;
    // Before the metatable: a share that is never taken is never released.
    if (object && cls->MayShare()) ud->shared = cls->Share(object, owned) ? 1 : 0;
    PushObjectMetatable(L, cls);
    lua_pushvalue(L, -1);
    lua_setfenv(L, -3);
    if (!lua_setmetatable(L, -2)) ReportError("can't set metatable!\n");
    return ud;
}

} // namespace mluabind
