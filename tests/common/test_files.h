// Files for the tests: bytes written and read whole, the product's data folder with the
// Storage.xml that names the tank picture, and the test pictures the build made.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "outside_names.h"
#include "program_folder.h"

namespace testpreview {

// Four quadrants, 40 x 20: red, green above blue, yellow. quad24.bmp, quad8.bmp, quad.jpg,
// quad.gif. The build makes them in the "pictures" folder beside the test programs' folders.
inline std::string testPicture(const std::string& name) { return testfiles::besideProgram("..\\pictures\\" + name); }

// The user's temporary folder, with a backslash at the end.
inline std::string temporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(sizeof folder, folder);
    return folder;
}

// The tank picture as converted for painting, "~123.bmp" in the user's temporary folder.
inline std::string convertedPictureFile() { return temporaryFolder() + outside::kConvertedPictureFile; }

// Removes "~123.bmp", also when it is read-only or a folder.
inline void removeConvertedPicture() {
    const std::string path = convertedPictureFile();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
}

inline std::string commonDataFolder() {
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    return folder;
}

inline std::string makerDataFolder() { return commonDataFolder() + "\\" + outside::kMakerDataFolder; }

inline std::string productDataFolder() { return commonDataFolder() + "\\" + outside::kProductDataFolder + "\\"; }

inline bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

inline std::string readFile(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

inline void removeDataFolder() {
    const std::string folder = productDataFolder();
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(makerDataFolder().c_str());
}

inline bool writeStorage(const std::string& content) {
    CreateDirectoryA(makerDataFolder().c_str(), nullptr);
    CreateDirectoryA(productDataFolder().c_str(), nullptr);
    return writeFile(productDataFolder() + outside::kStorageFile, content);
}

// A Storage.xml as the product writes it, with CRLF line ends, naming `name`.
inline std::string storageNaming(const std::string& name) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<storage>\r\n"
                       "  <item name=\"music volume\" value=\"50\"/>\r\n"
                       "  <item name=\"") + outside::kTankPictureMarker + "\" value=\"" + name + "\"/>\r\n</storage>\r\n";
}

// The test picture `name` as the user's tank picture: a Storage.xml naming it, and the picture
// beside it in the product's data folder.
inline bool putTankPicture(const std::string& name) {
    return writeStorage(storageNaming(name)) &&
           CopyFileA(testPicture(name).c_str(), (productDataFolder() + name).c_str(), FALSE);
}

}  // namespace testpreview
