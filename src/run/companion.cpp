/*
 * Finds the product's install folder, starts the companion program from it and blocks until that
 * program ends. The registry value is tried first and the module's own program path second. Only
 * the system calls are made here; the text rules applied to their results come from
 * install_folder.h.
 */
#include "companion.h"

#include <windows.h>

#include <vector>

#include "install_folder.h"
#include "../text/lead_byte.h"
#include "../settings/settings.h"

namespace {

std::string programPath() {
    const char* commandLine = GetCommandLineA();
    if (commandLine != nullptr && *commandLine != 0)
        return programPathFromCommandLine(commandLine, isAnsiLeadByte);
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    // A length of MAX_PATH means the path was cut; the text is taken by length, so it does not
    // depend on a terminating zero.
    return std::string(name, length < MAX_PATH ? length : MAX_PATH);
}

}  // namespace

bool resolveInstallFolder(std::string& folder) {
    HKEY key;
    // This creates a missing key, so a missing key still reaches the fallback below.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, productRegistryKey, 0, nullptr, 0, KEY_READ, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    char value[MAX_PATH];
    DWORD type = 0;
    DWORD size = MAX_PATH;
    const bool read = RegQueryValueExA(key, "InstallPath", nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (read && installFolderFromValue(value, size < MAX_PATH ? size : MAX_PATH, isAnsiLeadByte, folder))
        return true;
    // Only a missing, unreadable or empty value falls back; a key that cannot be opened does not.
    return installFolderFromProgramPath(programPath(), folder);
}

void runCompanion() {
    std::string folder;
    if (!resolveInstallFolder(folder)) return;
    const std::string commandLine = companionCommandLine(folder);
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const std::string workingFolder = companionWorkingFolder(folder);
    // With no separate program name, the system takes the program from the quoted start of the
    // command line, so blanks in the folder do not split it.
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder.c_str(),
                        &startup, &process))
        return;
    // The module's process ends right after this returns, which releases both handles.
    WaitForSingleObject(process.hProcess, INFINITE);
}
