// The module-wide instance handle lives beside the module's entry, which the test programs and
// the benchmark do not link. Here it is the running program's own handle: win_tests links the
// module's resources into itself, so the preview finds its built-in picture there, and the
// windows these programs make for the module's code belong to them.
#include <windows.h>

HINSTANCE moduleInstance = GetModuleHandleA(nullptr);
