// Turning a picture file that the system's OLE picture loader reads (BMP, JPEG, GIF, ...)
// into a bitmap handle.
#pragma once

#include <windows.h>

// True: a bitmap handle has been stored in `place`. It belongs to a picture object that is
// kept until the process ends, so it must not be deleted. False: `place` is untouched.
// Writes "~123.bmp" in the user's temporary folder on the way, and leaves it there.
bool loadPictureAsBitmap(const char* path, HBITMAP& place);
