// The preview: one picture painted over the Display control panel's preview window.
#pragma once

#include <windows.h>

void runPreview(HWND parent);
