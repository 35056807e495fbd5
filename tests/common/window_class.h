// A window's class name. The tests find the module's window whatever its class and then check
// the class, so that a renamed class fails at once with the name it has.
#pragma once

#include <windows.h>

#include <string>

namespace testwindows {

inline std::string classOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

}  // namespace testwindows
