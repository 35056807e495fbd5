// The preview: one picture painted over the Display control panel's preview window.
#pragma once

#include <windows.h>

// The window class of the preview's child window.
extern const char* const kPreviewWindowClass;

// Registers that class for the module's instance, with `previewWindowProc`.
bool registerPreviewClass();

// The picture every paint stretches over the parent's client area; never deleted.
extern HBITMAP previewBitmap;
// Set by a paint that failed; the message loop then ends. Never cleared.
extern bool paintFailed;

// Covers `parent` with a child window, chooses the picture and runs the thread's message
// loop until the window is destroyed or a paint fails.
void runPreview(HWND parent);

// How the message loop gets each message: GetMessageA in the module.
using GetMessageFunction = BOOL(WINAPI*)(LPMSG message, HWND window, UINT first, UINT last);

// The thread's message loop: dispatches messages until WM_QUIT or an error return, and ends
// without dispatching the message that comes after a failed paint.
void runMessageLoop(GetMessageFunction getMessage);

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
