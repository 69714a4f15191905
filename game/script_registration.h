#pragma once
// The game's own classes for the scripts: the table "kesta" with the profile
// manager, the repository, the options record and the table "misc".
namespace mluabind { class CHost; }

namespace kesta {

// Builds the table "kesta" on the host; once, after the engine's tables.
void RegisterScriptBindings(mluabind::CHost& host);

} // namespace kesta
