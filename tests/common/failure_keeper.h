// A failed end-to-end test keeps a picture of the whole screen, for a person to look at
// afterwards; the failure messages are in GoogleTest's own output.
#pragma once

#include <string>

namespace testfailures {

// Adds a test listener that, at a test's first failure, saves the screen as
// <folder>\<suite>.<test>\screen.bmp: taken then, while the windows the test looks at are
// still up, since a test usually closes them before it ends.
void keepScreenOfFailedTests(const std::string& folder);

}  // namespace testfailures
