// The saver run: start the product's companion program and wait for it to end.
#pragma once

#include <string>

// The product's install folder: the "InstallPath" value of the product key, else the folder
// of the program path. False when the key can be neither opened nor created, or when the
// fallback finds no folder.
bool resolveInstallFolder(std::string& folder);

// Starts "<folder>\rds.dat" /screensaver in the install folder (in the drive's root when the
// folder is a drive alone, "C:") and returns when it has ended, or at once when there is no
// folder or the program cannot be started.
void runCompanion();
