// The module-wide instance handle lives beside the program entry, which the tests do not
// link; here it starts as this test program's own handle, whose resources include the
// module's.
#include <windows.h>

HINSTANCE moduleInstance = GetModuleHandleA(nullptr);
