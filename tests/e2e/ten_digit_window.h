// A window whose handle has ten decimal digits, as the system hands out once the slot of the
// handle in its table has been reused often enough. The high 16 bits of a window handle count
// how often its slot has been taken; past 0x3B9A reuses the handle is 1,000,000,000 or more.
// The count of a slot never goes down for the rest of the session, so the slot is raised
// once per run of the test program, by making and destroying message-only windows, and the
// one window made on it serves every test that asks.
#pragma once

#include <windows.h>

namespace tendigit {

// The window, made on the first call: a hidden bare popup whose client area is
// kHostWidth x kHostHeight, at (kHostLeft, kHostTop), made and served by a thread of this
// process until the program ends. Null when no window reached ten digits in time. The first
// call makes some 15,000 windows, tens of seconds under Wine.
HWND hostWindow();

constexpr int kHostLeft = 100, kHostTop = 100, kHostWidth = 240, kHostHeight = 180;

}  // namespace tendigit
