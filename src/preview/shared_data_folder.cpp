#include <windows.h>
#include <shlobj.h>

#include "tank_picture.h"

std::string sharedDataFolder() {
    // The result is not checked: on failure the buffer stays empty and the folder becomes
    // one at the root of the current drive, where no Storage.xml is expected.
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    return std::string(folder) + "\\" + productFolderName + "\\";
}
