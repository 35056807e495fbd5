// The text rules of the saver run: which folder the companion program lives in, and the
// command line it is started with. Pure logic over bytes; no platform headers.
#pragma once

#include <cstddef>
#include <string>

#include "../text/lead_byte.h"

// The "InstallPath" value as the registry returned it (`size` bytes, not necessarily
// zero-terminated) turned into a folder: the bytes up to the first zero, or all of them,
// with one trailing backslash dropped when it is a character of its own (in a double-byte
// code page 0x5C is also the second byte of some characters). An empty text counts as no
// value: false, and `folder` is left untouched.
bool installFolderFromValue(const char* data, size_t size, LeadByteTest isLeadByte, std::string& folder);

// The program path as the run time's start-up takes it from the process command line: up
// to the first blank or tab outside double quotes, every quote dropped. A null command line
// gives an empty path.
std::string programPathFromCommandLine(const char* commandLine, LeadByteTest isLeadByte);

// Everything before the last backslash of the program path (searched byte by byte). False,
// with `folder` untouched, when there is no backslash.
bool installFolderFromProgramPath(const std::string& programPath, std::string& folder);

// A quote, the folder, \rds.dat, a quote, a blank and /screensaver.
std::string companionCommandLine(const std::string& folder);

// The folder the companion starts in: the install folder itself, except that a drive letter
// and a colon alone ("C:", from "C:\" or a module at a drive's root) become that drive's
// root ("C:\"). "C:" alone names the current folder on drive C, which for a module started
// from a folder on C: is that folder.
std::string companionWorkingFolder(const std::string& folder);
