#pragma once
// mluabind: our kit for binding engine classes to Lua 5.1.
//
//   host.InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(
//       mluabind::NamespaceDeclaration("core")
//           .AddClass(mluabind::Class<CTimer>("CTimer")
//                         .AddBase<CRefCountedObj>()
//                         .AddConstructor<const std::wstring&>()
//                         .AddMethod("SetK", &CTimer::SetK)
//                         .AddConstant("Paused", 1))
//           .AddFunction(mluabind::Function("GetLog", &GetLog))));
//
// Scripts call methods with a dot; binding failures are reported through
// CHost::ReportError with fixed texts and raise no Lua error. Lua is built as
// C++: Lua errors unwind C++ frames (destructors run, temporaries are released),
// and every kit entry point turns a C++ exception of a bound function into a
// Lua error "C++ exception: <what>" instead of letting it reach Lua's frames.
//
// Where the two descriptions of the kit differ, we decided once:
// - A class table shows its own constant when an inheritance ancestor has one of
//   the same name (ancestors' constants are written first).
// - Userdata that the kit did not make (file handles, light userdata) is never
//   a script object: it matches no class parameter, is described as "unknown",
//   and the global helpers treat it as a plain value. Kit objects are known by
//   a private mark in their metatable, not by trusting the userdata's bytes.
// - Reading a data member of class type gives a reference into the object
//   (const when the object is), so obj.Pos.X = 5 changes obj in place.
// - unsigned parameters take the low 32 bits of the number truncated to 64 bits.
// - __get_type, __get_typeex and __get_rtti_type look at their last argument.
// - Calls into Lua by name (CallLuaFunction) take bool, numbers, enums,
//   std::string (Lua string, nil as "", or a std.string object), std::wstring
//   (nil as "") and const wchar_t* (nil as null) results.
// - Members reached through a smart-pointer object that holds nothing are not
//   found ("unknown symbol"); a null smart pointer never stands for an object
//   parameter.
// - An error object raised by a called script function that is not a string is
//   reported as "(error object is a <type> value)".
// - A bound function that throws std::logic_error (std::out_of_range,
//   std::length_error, a binding's own refusal) is reported with its text and
//   gives no value; other exceptions stay Lua errors.
// - Adoption (AdoptPolicy) takes only an object the script owns; any other
//   refuses the call with a report, so no engine object gets a second owner.
// - Counted classes (intrusive_ptr_add_ref/_release and GetRefCount) are
//   shared instead: every record of an object that something counts (and
//   every owned record) holds one counted reference and releases it when
//   collected, adoption leaves the record owned, and an object the script
//   does not own is adopted when its count is above 0.
// - A reference read from a data member, a reference or pointer property, a
//   method result by pointer or reference, and results of calls under
//   KeepHolder() keep the object they came from alive.
// - Iterators and element references are refused once their container
//   changed. LIFETIMES.md beside this file gives the whole rule.
// - These rules keep off a plain call's path: what a method's
//   result keeps is fixed when the method is declared, a record carries flags
//   for what it holds and whether it must be checked, and only classes that
//   share or can end their objects are asked to (bench_script_calls).
// - AddExplicitConstructor never serves implicit conversion; AddCreator makes
//   objects with a function (copies that clone, texts that may be nil).
// - A T* const& parameter is matched and described like a T* parameter.
// - Generic container iterators know their container: `value` at the end is
//   nil, writing there and moving outside the container are refused.
// - Types are ordered by TypeOrder, not by std::type_index's own order, which
//   breaks with classes of anonymous namespaces on this platform.
#include "platform/mluabind/call.h"
#include "platform/mluabind/declare.h"
#include "platform/mluabind/host.h"
#include "platform/mluabind/makers.h"
