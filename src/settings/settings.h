// The three user settings, their defaults and the one copy the module works on.
#pragma once

#include <cstdint>

struct SaverSettings {
    int32_t musicVolume;
    int32_t soundVolume;
    bool showCurrentTime;
};

constexpr SaverSettings kDefaultSettings = {50, 65, true};

// Filled at start-up from the registry, or with the defaults; edited by the settings dialog.
extern SaverSettings currentSettings;

// Under HKEY_CURRENT_USER; also holds "InstallPath", which other programs of the product write.
extern const char* const productRegistryKey;
