// Driving the module's settings dialog the way a person does: real key presses and mouse
// actions on the X display that Wine draws on, made with xdotool; what the controls show is
// read back from the dialog's windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace dialogdrv {

// Runs `xdotool <arguments>` and waits until it has ended; true when it succeeded. Wine
// starts Unix programs from CreateProcess but hands back no process to wait on, so the
// command reports its end through a small file that is polled for.
bool xdotool(const std::string& arguments);

// Polls `condition` until it holds or `timeoutMs` have passed.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

struct RunningDialog {
    PROCESS_INFORMATION process = {};
    HWND dialog = nullptr;
};

// Starts the module with "<quoted module path> <tail>" and waits until its dialog shows and
// is the foreground window, then rests the pointer on a bare stretch of the dialog: with no
// window manager, X gives the keys to the window under the pointer. False (with the process
// ended) when no dialog shows or it never becomes the foreground window.
bool openDialog(const std::string& tail, RunningDialog& running);

// Waits for the process to end by itself; kills it after the deadline. False when it had to
// be killed or its exit code was not 0. Closes the process handles either way.
bool waitForExit(RunningDialog& running, DWORD timeoutMs = 15000);

HWND control(const RunningDialog& running, int id);
int sliderPosition(const RunningDialog& running, int sliderId);
bool isChecked(const RunningDialog& running, int id);
// The window with the keyboard focus in the dialog's thread.
HWND focusedWindow(const RunningDialog& running);

// Key names as xdotool spells them, blank separated: "Right Right Return", "alt+F4".
bool pressKeys(const std::string& keys);
// A click in the middle of a control.
bool clickControl(const RunningDialog& running, int id);
// A click on the close box of the dialog's caption.
bool clickCloseBox(const RunningDialog& running);
// A click in a slider's channel, left or right of its thumb (a page step).
bool clickChannel(const RunningDialog& running, int sliderId, bool rightOfThumb);
// Presses the thumb, moves it until the slider shows `target`, then releases it.
bool dragThumb(const RunningDialog& running, int sliderId, int target);

}  // namespace dialogdrv
