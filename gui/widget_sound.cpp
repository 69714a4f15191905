/*
 * Sends widget sound names either to a listener installed by SetWidgetSoundListener or to the
 * toolkit's audio manager.
 */
#include "gui/widget_sound.h"

#include "gui/gui_services.h"
#include "sound/audio_manager.h"

namespace velm { namespace gui {

namespace {
WidgetSoundListener s_listener;
} // namespace

void PlayWidgetSound(const std::wstring& name) {
    // A listener gets every name, empty ones included, and the audio manager is then skipped.
    if (s_listener) {
        s_listener(name);
        return;
    }
    if (name.empty()) return;
    // Without an audio manager nothing plays.
    if (sound::CAudioManager* audio = GetAudioManager()) audio->Play(name);
}

WidgetSoundListener SetWidgetSoundListener(WidgetSoundListener listener) {
    WidgetSoundListener previous = s_listener;
    s_listener = listener;
    return previous;
}

}} // namespace velm::gui
