#pragma once
// Widgets and windows play their sounds by sound type name, with the type's
// own volume, balance, priority, repeat count and speed.
#include <functional>
#include <string>

namespace velm { namespace gui {

// Plays through the toolkit's audio manager; an empty name or one that names
// no sound type plays nothing.
void PlayWidgetSound(const std::wstring& name);

// Tests see every name instead (an empty function goes back to the audio
// manager). Returns the previous listener.
typedef std::function<void(const std::wstring&)> WidgetSoundListener;
WidgetSoundListener SetWidgetSoundListener(WidgetSoundListener listener);

}} // namespace velm::gui
