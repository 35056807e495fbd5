// A user's temporary folder whose name holds letters of any script, as a user name on a
// system set up for another language gives it. Everything here is wide text, since the
// narrow form of such a name, in the ANSI code page, may be a row of '?'.
#pragma once

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "outside_names.h"

namespace testpreview {

// Whether `text` comes back unchanged from the ANSI code page, as a narrow call would pass it.
inline bool fitsTheCodePage(const std::wstring& text) {
    const int narrowSize = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (narrowSize <= 0) return false;
    std::string narrow(static_cast<size_t>(narrowSize), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], narrowSize, nullptr, nullptr);
    wchar_t back[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, back, MAX_PATH);
    return text == back;
}

inline std::string readFile(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Temporary folders named after a user outside the code page of a Western system (1252) and
// one inside it: "Пётр-temp" and "José-temp".
struct TemporaryFolderCase {
    const char* what;
    const wchar_t* name;
    bool inTheCodePage;
};
inline const TemporaryFolderCase kTemporaryFolderCases[] = {
    {"letters outside the code page", L"\u041F\u0451\u0442\u0440-temp", false},
    {"letters inside the code page", L"Jos\u00E9-temp", true},
};

// Empty where the code page puts each case on its side, else why it does not: the cases need
// a code page that holds the Latin letter and not the Cyrillic ones.
inline std::string codePageMisfitsTheCases() {
    for (const TemporaryFolderCase& c : kTemporaryFolderCases)
        if (fitsTheCodePage(c.name) != c.inTheCodePage)
            return std::string("code page ") + std::to_string(GetACP()) + " does not keep the case \"" + c.what +
                   "\" on its side";
    return "";
}

// For the life of one test: the folder `name` inside the user's temporary folder is made and
// becomes this process's TMP and TEMP, which the processes it starts inherit. At the end the
// earlier values come back and the folder goes, with the "~123.bmp" a conversion left there.
class TemporaryFolderNamed {
public:
    explicit TemporaryFolderNamed(const std::wstring& name)
        : savedTmp_(variable(L"TMP")), savedTemp_(variable(L"TEMP")) {
        wchar_t base[MAX_PATH + 1] = {};
        if (!GetTempPathW(MAX_PATH + 1, base)) return;
        const std::wstring folder = base + name;
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return;
        folder_ = folder;
        DeleteFileW(convertedPicture().c_str());  // left by a run that was killed
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SetEnvironmentVariableW(L"TEMP", folder.c_str());
    }
    ~TemporaryFolderNamed() {
        restore(L"TMP", savedTmp_);
        restore(L"TEMP", savedTemp_);
        if (folder_.empty()) return;
        DeleteFileW(convertedPicture().c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    TemporaryFolderNamed(const TemporaryFolderNamed&) = delete;
    TemporaryFolderNamed& operator=(const TemporaryFolderNamed&) = delete;

    // Empty when the folder could not be made; TMP and TEMP are then as they were.
    const std::wstring& folder() const { return folder_; }
    std::wstring convertedPicture() const {
        const std::string name = outside::kConvertedPictureFile;
        return folder_ + L"\\" + std::wstring(name.begin(), name.end());
    }

private:
    static std::optional<std::wstring> variable(const wchar_t* name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(name, &value[0], size));
        return value;
    }
    static void restore(const wchar_t* name, const std::optional<std::wstring>& value) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    std::optional<std::wstring> savedTmp_, savedTemp_;
    std::wstring folder_;
};

}  // namespace testpreview
