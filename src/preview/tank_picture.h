// Finding the user's current tank picture: the product's shared folder and the one line of
// its Storage.xml that names the picture. Plain text work, no platform headers, except
// `sharedDataFolder`, which asks the system for the common application data folder.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The maker's folder and the product's folder inside it, as they stand under the common
// application data folder (and, with the same words, in the registry key).
extern const char* const productFolderName;

// The common application data folder, a backslash, `productFolderName` and a backslash.
// When the system does not give the folder, the result starts with the backslash.
std::string sharedDataFolder();

// The name on the first line of "Storage.xml" in `folder` (which ends with a backslash)
// that carries the tank-picture marker; nothing when there is no such line, or the file
// cannot be opened or read.
std::optional<std::string> findTankPictureName(const std::string& folder);

// The same scan over a file open for reading: lines of at most 1023 characters, the first
// marker line decides, a line too long for the line buffer ends the scan. A read error ends
// it too; every line read whole before the error has been looked at.
std::optional<std::string> readTankPictureName(std::FILE* in);

// The quoted text after the word "value" on one marker line: from the first quote to the next
// quote of the same kind, or to the line's end when none follows.
std::optional<std::string> extractTankPictureName(const std::string& line);
