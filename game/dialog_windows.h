#pragma once
// The modal dialogs the screens open over the topmost window (declared with
// the game window, which opens them too).
#include "game/game_window.h"
