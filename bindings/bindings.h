#pragma once
// Script registrations of the engine: one function per script namespace, and
// the one entry point that runs them in order on the script host "main".
namespace mluabind {
class CHost;
}

namespace velm { namespace lua {
class CLua;

// Registers every engine script namespace with the host, in this order:
// velm.core, velm.graphics, velm.misc (which first builds std), velm.lua,
// velm.gui, velm.sound. Namespaces not in the engine yet are left out.
void RegisterEngineBindings(CLua& host);

// The table std: std.string, std.wstring (with their iterators) and the
// numeric functions.
void RegisterStdScriptClasses(mluabind::CHost& host);
// velm.lua: the script host class and the "lua" log channel.
void RegisterScriptClasses(CLua& host);
}} // namespace velm::lua

namespace velm { namespace core {
// velm.core: the application, settings, logging, timers, resource manager.
void RegisterScriptClasses(velm::lua::CLua& host);
}} // namespace velm::core

namespace velm { namespace sound {
// velm.sound: the audio manager.
void RegisterScriptClasses(velm::lua::CLua& host);
}} // namespace velm::sound

namespace velm { namespace graphics {
// velm.graphics: renderer, resolution lists, surfaces, images, textures,
// particle systems, fonts and colours.
void RegisterScriptClasses(velm::lua::CLua& host);
}} // namespace velm::graphics

namespace velm { namespace misc {
// std, the global converters T_ and _T, then velm.misc (utilities, geometry,
// XML writer, string table, file watcher, proxy settings) and velm.misc.anim.
void RegisterScriptClasses(velm::lua::CLua& host);
}} // namespace velm::misc

namespace velm { namespace misc { namespace anim {
// velm.misc.anim: clips, clip objects and their kinds, key states, paths.
void RegisterScriptClasses(velm::lua::CLua& host);
}}} // namespace velm::misc::anim
