// Key presses and mouse actions made as a person's are: through the system's input queue
// with SendInput. Keys reach the focused window of the foreground window's thread; mouse
// buttons, the window under the pointer (or the one holding the mouse capture).
#pragma once

#include <windows.h>

#include <string>

namespace testinput {

// Puts the pointer on a screen pixel without moving it as input does (no mouse message for
// the move), and waits until it rests there. False when it never got there.
bool placePointer(POINT screen);

// Moves the pointer to a screen pixel as a mouse does, and waits until it rests there.
bool moveMouseTo(POINT screen);

// The left button, where the pointer rests.
bool pressMouseButton();
bool releaseMouseButton();
bool clickMouseButton();

// Moves to `screen`, then clicks there.
bool clickAt(POINT screen);

// Blank-separated key names, each as its VK_ constant is named ("Return", "Escape", "Tab",
// "Space", "Prior", "Next", "Home", "End", "Left", "Up", "Right", "Down", "F4"), or a chord
// joined with '+' whose keys go down in order and up in reverse ("Alt+F4"). False for a name
// it does not know (then nothing is sent) or input the system did not take.
bool pressKeys(const std::string& keys);

}  // namespace testinput
