// The configure mode's settings dialog.
#pragma once

#include <windows.h>

constexpr int kSettingsDialogId = 102;

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
