// Reading and writing the settings as three REG_DWORD values under the product key.
#pragma once

#include "settings.h"

// True only when the key opened and all three values were read. On false the record may
// hold a mix of read values and earlier content: callers replace it with the defaults.
bool loadSettings(SaverSettings& settings);

// The start-up rule: the stored settings, or the defaults throughout when any is missing.
void loadStartupSettings();

// Writes all three values; when the key can be neither opened nor created nothing is written.
void saveSettings(const SaverSettings& settings);
