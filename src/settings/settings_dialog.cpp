#include "settings_dialog.h"

INT_PTR CALLBACK settingsDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
