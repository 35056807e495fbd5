// Module-wide handles and resource numbers shared by the modes.
#pragma once

#include <windows.h>

// Written by the entry before any mode runs.
extern HINSTANCE moduleInstance;

// The built-in 152 x 112 picture: the preview's fallback and the settings dialog's artwork.
constexpr int kBuiltInPictureId = 132;
