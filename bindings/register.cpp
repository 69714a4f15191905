// The one entry point of the engine's script registrations.
#include "bindings/bindings.h"

#include "lua/lua_host.h"

namespace velm { namespace lua {

// Bases and pointees are registered before the classes that name them, and
// std exists before anything that hands out strings runs.
void RegisterEngineBindings(CLua& host) {
    velm::core::RegisterScriptClasses(host);
    // velm.graphics and velm.misc (std first, velm.misc.anim last)
    velm::graphics::RegisterScriptClasses(host);
    velm::misc::RegisterScriptClasses(host);
    RegisterScriptClasses(host);
    velm::sound::RegisterScriptClasses(host);
}

}} // namespace velm::lua
