// Which Wine runs the tests, where a test depends on what a Wine does
// (docs/wine-differences.md).
#pragma once

#include <windows.h>

#include <cstdlib>

// The Wine's major version, or 0 where there is no Wine (no wine_get_version: Windows).
inline int wineMajorVersion() {
    using WineVersion = const char*(CDECL*)();
    const auto version = reinterpret_cast<WineVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    return version ? std::atoi(version()) : 0;
}
