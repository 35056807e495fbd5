/*
 * Turns raw registry bytes or a command line into the install folder, and that folder into the
 * companion's command line and working folder. The two functions that walk text character by
 * character take the lead-byte test from the caller.
 */
#include "install_folder.h"

#include <cstring>

bool installFolderFromValue(const char* data, size_t size, LeadByteTest isLeadByte, std::string& folder) {
    if (size == 0) return false;
    // A value that fills the buffer need not hold a zero: the text then ends with the
    // returned bytes, never past them.
    const void* zero = std::memchr(data, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : size;
    if (length == 0) return false;
    // Characters are walked from the start, because a final 0x5C alone does not tell whether it is
    // a backslash or a second byte. "C:\" stops at index 2 and becomes "C:"; if a lead byte
    // precedes the 0x5C, the walk stops on the lead byte and nothing is dropped.
    size_t lastCharacter = 0;
    for (size_t at = 0; at < length; ++at) {
        lastCharacter = at;
        if (isLeadByte(static_cast<unsigned char>(data[at])) && at + 1 < length) ++at;
    }
    const bool trailingBackslash = data[lastCharacter] == '\\';
    folder.assign(data, trailingBackslash ? length - 1 : length);
    return true;
}

std::string programPathFromCommandLine(const char* commandLine, LeadByteTest isLeadByte) {
    std::string path;
    if (commandLine == nullptr) return path;
    // A quote only switches this state, so "C:\My Apps\a.scr" /s in that quoting gives C:\My
    // Apps\a.scr, blank kept.
    bool quoted = false;
    for (const char* p = commandLine; *p != 0; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (byte == ' ' || byte == '\t')) break;
        path += *p;
        // The second byte of a double-byte character is never a quote or a separator.
        if (isLeadByte(byte) && p[1] != 0) path += *++p;
    }
    return path;
}

bool installFolderFromProgramPath(const std::string& programPath, std::string& folder) {
    const size_t lastBackslash = programPath.rfind('\\');
    if (lastBackslash == std::string::npos) return false;
    // The backslash itself is dropped: C:\a.scr gives "C:".
    folder = programPath.substr(0, lastBackslash);
    return true;
}

std::string companionCommandLine(const std::string& folder) {
    return "\"" + folder + "\\rds.dat\" /screensaver";
}

std::string companionWorkingFolder(const std::string& folder) {
    const bool driveLetterAndColon = folder.size() == 2 && folder[1] == ':' &&
                                     ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    return driveLetterAndColon ? folder + "\\" : folder;
}
