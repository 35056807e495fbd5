/*
 * Finds processes by executable name in a snapshot of the system, gives them time to go and ends
 * those that stay. A listener does this at the end of each test and turns what was left into a
 * failure. Matching goes by file name alone, not by who started the process.
 */
#include "process_hygiene.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "outside_names.h"

namespace testprocess {

namespace {

bool watched(const char* exeFile) {
    const std::string name = exeFile;
    if (lstrcmpiA(exeFile, outside::kCompanionFile) == 0) return true;
    // The length test keeps the subtraction from wrapping on short names; a bare ".scr" does not
    // match.
    return name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".scr") == 0;
}

struct Found {
    DWORD id;
    std::string name;
};

std::vector<Found> runningWatched() {
    std::vector<Found> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot counts as something found, so the check fails instead of passing unseen;
    // there is no process to open under id 0.
    if (snapshot == INVALID_HANDLE_VALUE) return {{0, "(no process snapshot)"}};
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (watched(entry.szExeFile)) found.push_back({entry.th32ProcessID, entry.szExeFile});
    CloseHandle(snapshot);
    return found;
}

class LeftoverCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::vector<std::string> left = endLeftoverProcesses();
        std::string names;
        for (const std::string& name : left) names += " " + name;
        EXPECT_TRUE(left.empty()) << "still running after the test:" << names;
    }
};

}  // namespace

std::vector<std::string> endLeftoverProcesses(DWORD graceMs) {
    std::vector<Found> found = runningWatched();
    // Nothing found at first means no sleep at all. The grace is used in steps of 100 ms: 250
    // gives three sleeps.
    for (DWORD waited = 0; !found.empty() && waited < graceMs; waited += 100) {
        Sleep(100);
        found = runningWatched();
    }
    std::vector<std::string> names;
    for (const Found& process : found) {
        names.push_back(process.name);
        if (HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.id)) {
            TerminateProcess(handle, 0xDEAD);
            // TerminateProcess returns before the process is gone, hence the wait, which needs the
            // SYNCHRONIZE right.
            WaitForSingleObject(handle, 5000);
            CloseHandle(handle);
        }
    }
    return names;
}

void checkAfterEveryTest() {
    // Appended after the result printer: end-of-test events reach the listeners in reverse
    // order, so the failure is counted before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverCheck);
}

}  // namespace testprocess
