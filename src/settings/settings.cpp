/*
 * Defines the shared settings record and the product's registry path.
 */
#include "settings.h"

SaverSettings currentSettings = {0, 0, true};

const char* const productRegistryKey =
    "Software\\Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";
