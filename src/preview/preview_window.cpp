#include "preview_window.h"

void runPreview(HWND) {}
