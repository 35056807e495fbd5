// The screen-saver command line: which mode the system asks for, and with which window.
// Pure logic over bytes; no platform headers, so it builds and is tested anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "../text/lead_byte.h"

enum class SaverModeKind { Configure, Run, Preview, ChangePassword, None };

struct SaverMode {
    SaverModeKind kind;
    uint32_t windowHandle;  // owner (Configure) or parent (Preview); 0 means no window
};

// Accepts "0" or decimal digits without a leading zero whose value fits in 32 bits unsigned
// (at most 4294967295, so any window handle); no sign, blank or hexadecimal. Writes `value`
// only on success.
bool parseWindowHandle(const std::string& text, uint32_t& value);

// The four switch tests. Each writes `windowHandle` only when it matches.
bool matchConfigureSwitch(const std::string& tail, uint32_t& windowHandle);
bool matchRunSwitch(const std::string& tail);
bool matchPreviewSwitch(const std::string& tail, uint32_t& windowHandle);
bool matchPasswordSwitch(const std::string& tail, uint32_t& windowHandle);

// Applies the tests in the order configure, run, preview, change password.
SaverMode selectSaverMode(const std::string& tail);

// The tail the entry works on: the process command line with the program name and the
// bytes 1 to 32 after it passed over. A null command line gives an empty tail.
std::string commandLineTail(const char* commandLine, LeadByteTest isLeadByte);
