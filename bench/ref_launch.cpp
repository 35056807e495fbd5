// Reference for the saver run's start: nothing but the launch the module makes, the same
// CreateProcessA (command line "<folder>\rds.dat" /screensaver, the folder as working folder,
// a zeroed start-up record) and the same wait. The folder is the whole command-line tail.
//
// Built a second time with READ_PRODUCT_KEY, it first makes the registry reads that every
// saver run makes (the three settings, then "InstallPath"), to tell their share of the time.
#include <windows.h>

#include "outside_names.h"

namespace {

const char* commandLineTail(const char* line) {
    bool quoted = false;
    while (*line != 0 && (quoted || static_cast<unsigned char>(*line) > ' ')) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line != 0 && static_cast<unsigned char>(*line) <= ' ') ++line;
    return line;
}

#ifdef READ_PRODUCT_KEY
void readValues(const char* const* names, int count) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (int i = 0; i < count; ++i) {
        BYTE value[MAX_PATH];
        DWORD type = 0, size = sizeof value;
        RegQueryValueExA(key, names[i], nullptr, &type, value, &size);
    }
    RegCloseKey(key);
}
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#ifdef READ_PRODUCT_KEY
    const char* const settings[] = {outside::kMusicVolumeValue, outside::kSoundVolumeValue, outside::kShowCurrentTimeValue};
    const char* const installPath[] = {outside::kInstallPathValue};
    readValues(settings, 3);
    readValues(installPath, 1);
#endif
    const char* folder = commandLineTail(GetCommandLineA());
    char commandLine[MAX_PATH + 32];
    if (lstrlenA(folder) >= MAX_PATH) return 1;
    lstrcpyA(commandLine, "\"");
    lstrcatA(commandLine, folder);
    lstrcatA(commandLine, "\\");
    lstrcatA(commandLine, outside::kCompanionFile);
    lstrcatA(commandLine, "\" ");
    lstrcatA(commandLine, outside::kCompanionSwitch);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    return 0;
}
