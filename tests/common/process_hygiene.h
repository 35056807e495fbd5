// No end-to-end case may leave a process of the module or of the companion stand-in behind:
// one that survives would hold files and windows that the next case expects to be gone, and
// would hide a module that never ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testprocess {

// Processes of the module (any *.scr, whatever the copy is called) or of the stand-in
// (rds.dat) that are still running after `graceMs`, given to those just ending. Those are
// then ended, so that one leak does not spoil the cases after it. Gives their names.
std::vector<std::string> endLeftoverProcesses(DWORD graceMs = 3000);

// Fails the test after which such a process is still running. Called once by the e2e main.
void checkAfterEveryTest();

}  // namespace testprocess
