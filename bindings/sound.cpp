// velm.sound: the audio manager.
#include "bindings/bindings.h"

#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"
#include "sound/audio_manager.h"

namespace velm { namespace sound {

// Registers velm.sound with the members of CAudioManager only. No constructor is bound for it.
void RegisterScriptClasses(velm::lua::CLua& host) {
    typedef CAudioManager A;
    mluabind::NamespaceDeclaration sound("sound");
    sound.AddClass(
        mluabind::Class<A>("CAudioManager")
            .AddMethod("PauseAll", &A::PauseAll)
            .AddMethod("GetGlobalVolume", &A::GetGlobalVolume)
            .AddMethod("SetGlobalVolume", &A::SetGlobalVolume)
            .AddMethod("SetVolume", static_cast<bool (A::*)(unsigned, float, float, float)>(&A::SetVolume))
            .AddMethod("SetVolume", static_cast<bool (A::*)(const std::wstring&, float, float, float)>(&A::SetVolume))
            .AddMethod("GetVolume", &A::GetVolume)
            .AddMethod("GetPriority", &A::GetPriority)
            .AddMethod("GetRepeatCount", &A::GetRepeatCount)
            .AddMethod("GetBalance", &A::GetBalance)
            .AddMethod("GetSpeed", &A::GetSpeed)
            .AddMethod("Play", &A::Play)
            .AddMethod("StopAll", &A::StopAll)
            .AddMethod("Stop", &A::Stop)
            .AddMethod("SetGroupVolume", &A::SetGroupVolume)
            .AddMethod("GetGroupVolume", &A::GetGroupVolume));
    // Inserted under velm, so scripts reach it as velm.sound.
    host.InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(sound));
}

}} // namespace velm::sound
