// What the tests use besides the module (the test pictures, the stand-ins) is put by the build
// beside or near the test programs, and found from the running program's own folder.
#pragma once

#include <windows.h>

#include <string>

namespace testfiles {

// The folder of the running test program, without a closing backslash.
inline std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length < MAX_PATH ? length : 0);
    return program.substr(0, program.find_last_of('\\'));
}

// `relative` (which may climb with "..\") from the program's folder, as a full path.
inline std::string besideProgram(const std::string& relative) {
    const std::string joined = programFolder() + "\\" + relative;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : joined;
}

}  // namespace testfiles
