/*
 * Declares the host's SYSTEMTIME script class on first use: the first call inserts an unnamed
 * namespace holding the record, with a default constructor and its eight fields as properties.
 * Later calls find that class and return it at once.
 */
#include "platform/mluabind/systemtime.h"

#include "platform/mluabind/declare.h"

namespace mluabind { namespace impl {

GenericClass* SystemTimeClass(CHost& host) {
    // This early return keeps a second push from declaring the class again, so every push after
    // the first reuses one class.
    if (GenericClass* cls = FindClassFor<_SYSTEMTIME>(host)) return cls;
    host.InsertNamespace(NamespaceDeclaration().AddClass(Class<_SYSTEMTIME>("SYSTEMTIME")
                                                             .AddConstructor<>()
                                                             .AddProperty("wYear", &_SYSTEMTIME::wYear)
                                                             .AddProperty("wMonth", &_SYSTEMTIME::wMonth)
                                                             .AddProperty("wDayOfWeek", &_SYSTEMTIME::wDayOfWeek)
                                                             .AddProperty("wDay", &_SYSTEMTIME::wDay)
                                                             .AddProperty("wHour", &_SYSTEMTIME::wHour)
                                                             .AddProperty("wMinute", &_SYSTEMTIME::wMinute)
                                                             .AddProperty("wSecond", &_SYSTEMTIME::wSecond)
                                                             .AddProperty("wMilliseconds", &_SYSTEMTIME::wMilliseconds)));
    // The class is looked up again after insertion rather than taken from the declaration. A null
    // result is reported and returned, and the header's creator then pushes nothing and returns 0.
    GenericClass* cls = FindClassFor<_SYSTEMTIME>(host);
    if (!cls) host.ReportError("CallLuaFunction: can't declare the class SYSTEMTIME.");
    return cls;
}

}} // namespace mluabind::impl
