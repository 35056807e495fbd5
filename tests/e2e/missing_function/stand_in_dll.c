/* Stands in for a system DLL of the same file name, for the test of a delay-loaded function
 * that is missing: it has none of that DLL's functions. When it is loaded it makes an empty
 * file beside itself, named as itself with ".loaded" added, so that the test can tell a DLL
 * that loaded but lacked the function from one that never loaded. */
#include <windows.h>

#include <string.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH + sizeof ".loaded"];
        const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            memcpy(path + length, ".loaded", sizeof ".loaded");
            const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
    return TRUE;
}

/* One function of its own, so that a lookup searches a real export table. */
__declspec(dllexport) int standInOnly(void) { return 0; }
