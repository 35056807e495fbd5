// Helpers for tests that work on the product's key in the test prefix's real registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "outside_names.h"

namespace testreg {

// Takes the product key along, as it lies inside the maker's key; a key that does not exist is no
// problem.
inline void deleteMakerKey() { RegDeleteTreeA(HKEY_CURRENT_USER, outside::kMakerKey); }

inline bool productKeyExists() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// RegCreateKeyExA opens the key, or creates it together with a missing maker key, so a test needs
// no setup first. For a string, `size` has to count the closing null.
inline void setValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

inline void setDword(const char* name, DWORD value) { setValue(name, REG_DWORD, &value, 4); }

struct StoredValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Asks twice: first without a buffer for the size, then for the bytes. `data` means something only
// when `present` is true; a missing key and a missing value both leave it false.
inline StoredValue readValue(const char* name) {
    StoredValue v;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        v.present = RegQueryValueExA(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return v;
}

// Gives 0 for a missing key as well as for an empty one; productKeyExists tells them apart.
inline DWORD valueCount() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return count;
}

// A volatile maker key refuses a non-volatile child, so the product key can then be
// neither opened nor created.
inline void makeProductKeyUncreatable() {
    // An existing key would merely be opened and stay non-volatile, so it has to go first.
    // deleteMakerKey also undoes this state afterwards.
    deleteMakerKey();
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, outside::kMakerKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                    &key, nullptr);
    RegCloseKey(key);
}

}  // namespace testreg
