// Driving the module's settings dialog the way a person does: key presses and mouse actions
// through the system's input queue (user_input.h); what the controls show is read back from
// the dialog's windows.
#pragma once

#include <windows.h>

#include <string>

namespace testdialog {

struct RunningDialog {
    PROCESS_INFORMATION process = {};
    HWND dialog = nullptr;
};

// Starts the module with "<quoted module path> <tail>" and waits until its dialog shows and
// is the foreground window, whose thread the keys go to. False (with the process ended) when
// no dialog shows or it never becomes the foreground window.
bool openDialog(const std::string& tail, RunningDialog& running);

// Waits for the process to end by itself; kills it after the deadline. False when it had to
// be killed or its exit code was not 0. Closes the process handles either way.
bool waitForExit(RunningDialog& running, DWORD timeoutMs = 15000);

HWND control(const RunningDialog& running, int id);
int sliderPosition(const RunningDialog& running, int sliderId);
bool isChecked(const RunningDialog& running, int id);
// The window with the keyboard focus in the dialog's thread.
HWND focusedWindow(const RunningDialog& running);

// A click in the middle of a control.
bool clickControl(const RunningDialog& running, int id);
// A click on the close box of the dialog's caption.
bool clickCloseBox(const RunningDialog& running);
// A click in a slider's channel, left or right of its thumb (a page step).
bool clickChannel(const RunningDialog& running, int sliderId, bool rightOfThumb);
// Presses the thumb, moves it until the slider shows `target`, then releases it.
bool dragThumb(const RunningDialog& running, int sliderId, int target);

}  // namespace testdialog
