#pragma once
// The game's own widget kinds in the widget factory. Each kind registers itself
// while the program starts; calling this as well keeps every kind linked into
// the program (a static library drops files nothing refers to).
namespace kesta {

void RegisterGameWidgets();

} // namespace kesta
