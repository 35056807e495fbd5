/*
 * Moves the settings between a record and the registry, opening the product key for each call and
 * closing it again before returning. Loading at start-up is all or nothing: one failed read puts
 * the defaults in place of the whole record.
 */
#include "settings_store.h"

#include <windows.h>

namespace {

// Opening creates a missing key, even for reading, so with no stored settings it is the value
// reads that fail.
bool openProductKey(REGSAM access, HKEY& key) {
    return RegCreateKeyExA(HKEY_CURRENT_USER, productRegistryKey, 0, nullptr,
                           REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) == ERROR_SUCCESS;
}

// Reads up to 4 bytes into `destination`. The stored type is not checked: a shorter value
// replaces only the low-order bytes, a longer one fails without touching the rest.
bool readFourBytes(HKEY key, const char* name, void* destination) {
    DWORD type = 0;
    DWORD size = 4;
    return RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(destination), &size) ==
           ERROR_SUCCESS;
}

void writeDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

bool loadSettings(SaverSettings& settings) {
    HKEY key;
    if (!openProductKey(KEY_READ, key)) return false;
    const bool musicRead = readFourBytes(key, "MusicVolume", &settings.musicVolume);
    const bool soundRead = readFourBytes(key, "SoundVolume", &settings.soundVolume);
    // Preset because a value shorter than four bytes replaces only the low ones: a single zero
    // byte gives 0, an empty value leaves 1.
    DWORD showTime = 1;
    if (!readFourBytes(key, "ShowCurrentTime", &showTime)) {
        RegCloseKey(key);
        return false;
    }
    settings.showCurrentTime = showTime != 0;
    RegCloseKey(key);
    return musicRead && soundRead;
}

void loadStartupSettings() {
    if (!loadSettings(currentSettings)) currentSettings = kDefaultSettings;
}

void saveSettings(const SaverSettings& settings) {
    HKEY key;
    if (!openProductKey(KEY_WRITE, key)) return;
    // The cast keeps the bits, so a negative volume reads back unchanged: -1 is stored as
    // 0xFFFFFFFF.
    writeDword(key, "MusicVolume", static_cast<DWORD>(settings.musicVolume));
    writeDword(key, "SoundVolume", static_cast<DWORD>(settings.soundVolume));
    writeDword(key, "ShowCurrentTime", settings.showCurrentTime ? 1 : 0);
    RegCloseKey(key);
}
