// Keeps what a failed end-to-end test leaves behind, for a person to look at afterwards.
#pragma once

#include <string>

namespace failurekeeper {

// Adds a test listener that sends each test's standard output to <folder>\<test>\output.txt
// while the test runs and passes it on to the real standard output when the test ends. For a
// test that failed it keeps that file and adds screen.bmp, a picture of the whole screen taken
// at the test's first failure; for a test that passed it removes the file again. A test that never ended
// (the program was killed) leaves its output file behind too.
void install(const std::string& folder);

}  // namespace failurekeeper
