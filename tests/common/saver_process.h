// Starting the built module the way the system does, a process with an exact command line,
// and waiting for what it does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testprocess {

// A window's handle as a command line names it: decimal, from the handle's low 32 bits (the
// bits a window handle uses; a 64-bit program sees the same number).
inline std::string windowNumber(HWND window) {
    return std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

// The module under test, as a Windows path; set by the e2e main.
std::string& modulePath();

struct Outcome {
    bool started = false;
    bool endedByItself = false;  // false: it had to be closed or killed by the harness
    DWORD exitCode = 0;
};

// Starts `application` with exactly `commandLine` (no quoting added), `folder` as its current
// folder (empty: the harness's own) and the CreateProcess `flags`. False when it did not start.
bool start(const std::string& application, const std::string& commandLine, PROCESS_INFORMATION& pi,
           const std::string& folder = "", DWORD flags = 0);

// Waits for the process to end. After `closeAfterMs` the harness posts WM_CLOSE to the
// process's top-level windows (a dialog that waits for a person); after `killAfterMs` it
// kills the process, and the outcome says so. Closes the handles and empties `pi`.
Outcome finish(PROCESS_INFORMATION& pi, DWORD closeAfterMs = 5000, DWORD killAfterMs = 30000);

// A process a test starts, ended on every path out of the test: unless `finish` has ended it
// already, its top-level windows are asked to close, and it is killed when that has not ended
// it within 5 s.
struct OwnedProcess {
    PROCESS_INFORMATION info = {};
    OwnedProcess() = default;
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;
    ~OwnedProcess() {
        if (info.hProcess) finish(info, 0, 5000);
    }
};

// Polls `condition` until it holds or `timeoutMs` have passed.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// Polls `condition` every `pollMs` until it holds, `process` ends or `timeoutMs` have passed:
// a wait for something that only a running module makes ends as soon as the module has ended.
bool waitWhileRunning(HANDLE process, const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 50);

// For a failure message: "<who> ended with exit code N", or "<who> is still running".
std::string howItStands(HANDLE process, const std::string& who);

// A visible top-level window of the process, or null.
HWND visibleWindowOf(DWORD processId);

// Waits for a window that a running module makes: polls `find` until it gives a window, and
// gives that; null when `process` (the module, or the program that started it) ended first or
// `timeoutMs` passed, and howItStands then says which. `find` takes the window whatever its
// class and the caller checks the class, so that a window of the wrong class is found as soon
// as it is made and the failure names the class it has.
HWND waitForWindow(HANDLE process, const std::function<HWND()>& find, DWORD timeoutMs);

// waitForWindow for a visible top-level window of the process.
HWND waitForVisibleWindow(const PROCESS_INFORMATION& pi, DWORD timeoutMs);

// How long a start of the module may take to end by itself when it has nothing to wait for.
// The 32-bit product runs on an emulated CPU, and a machine busy with other runs slows its
// start several times over.
constexpr DWORD kModuleEndMs = 60000;

// A run of a program to its end, and every window its process made or showed on the way.
struct WatchedRun {
    Outcome outcome;
    bool watched = false;              // the hook was set: `windows` holds every one
    std::vector<std::string> windows;  // "made <class> \"<caption>\"" or "shown ...", as it happened
};

// Starts `application` with exactly `commandLine` and waits up to kModuleEndMs for it to end
// by itself, or until it has had a visible top-level window at each look (every 100 ms) for
// 5 s: such a window waits for a person. If it is still running then, its top-level windows
// are asked to close, it is killed only when that has not ended it within 30 s, and the
// outcome says which. Meanwhile every window of the process, top-level or child, is caught as
// it is made and as it is shown, by an event hook set for that process before it runs its
// first instruction: a window made, shown and gone again at once is caught too. Wine 8 reports
// no window shown, only those made; either way a window that shows has been made first.
WatchedRun runWatched(const std::string& application, const std::string& commandLine);

// runWatched for the module under test with "<quoted module path> <tail>".
WatchedRun runModule(const std::string& tail);

// The tail, after the module's name, of a preview with the desktop window as its parent.
std::string desktopPreviewTail();

}  // namespace testprocess
