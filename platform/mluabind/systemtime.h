#pragma once
// The Win32 date record as a script object, so that engine code can hand a
// script a SYSTEMTIME to fill (CallLuaFunction with a SYSTEMTIME pointer). The
// record's class "SYSTEMTIME" (its eight fields, wYear to wMilliseconds) is
// declared in a host the first time one is pushed, unless the host already
// has a class for it.
#include <windows.h>

#include "platform/mluabind/convert.h"

namespace mluabind { namespace impl {

// The host's class of the record, declared on first use.
GenericClass* SystemTimeClass(CHost& host);

template <>
struct CustomLuaVariableCreator<ByPtr, _SYSTEMTIME> {
    static int Create(lua_State* L, CHost& host, _SYSTEMTIME* object) {
        if (!object) {
            lua_pushnil(L);
            return 1;
        }
        GenericClass* cls = SystemTimeClass(host);
        if (!cls) return 0;
        host.PushObject(L, object, cls, false, false);
        return 1;
    }
};

}} // namespace mluabind::impl
