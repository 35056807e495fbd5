// Module-wide handles and resource numbers shared by the modes.
#pragma once

// The resource script includes this header for its numbers, and can read only #define
// lines: each number is written once here and the named constants below take it over.
// The built-in 152 x 112 picture: the preview's fallback and the settings dialog's artwork.
#define SAVER_BUILT_IN_PICTURE 132
// The file's icon group.
#define SAVER_ICON_GROUP 138

#ifndef RC_INVOKED

#include <windows.h>

// Written by the entry before any mode runs.
extern HINSTANCE moduleInstance;

constexpr int kBuiltInPictureId = SAVER_BUILT_IN_PICTURE;
constexpr int kIconGroupId = SAVER_ICON_GROUP;

#endif
