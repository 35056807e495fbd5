// The module-wide instance handle lives beside the module's entry, which the test programs do
// not link. Here it is the test program's own handle: win_tests links the module's resources
// into itself, so the preview finds its built-in picture there.
#include <windows.h>

HINSTANCE moduleInstance = GetModuleHandleA(nullptr);
