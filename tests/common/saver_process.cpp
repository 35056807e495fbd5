/*
 * Starts programs from exact command lines, waits for what they do and ends them. The handles that
 * start puts into a PROCESS_INFORMATION stay open until finish closes them. runWatched combines
 * the two: it starts the process suspended, sets a window event hook, lets the process run and
 * handles messages until it ends or is to be closed. The hook's callback reaches the run's list
 * through a file-wide pointer, so only one run can be watched at a time.
 */
#include "saver_process.h"

#include <algorithm>
#include <vector>

#include "window_class.h"

namespace testprocess {

std::string& modulePath() {
    static std::string path;
    return path;
}

bool start(const std::string& application, const std::string& commandLine, PROCESS_INFORMATION& pi,
           const std::string& folder, DWORD flags) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // CreateProcess takes the command line as a writable buffer, so it gets a copy with its own
    // closing null.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    return CreateProcessA(application.c_str(), writable.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi) != FALSE;
}

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The condition is tried before the clock, so even a timeout of 0 tests it once.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

// The wait on the process doubles as the pause between polls, so its end cuts the pause short.
bool waitWhileRunning(HANDLE process, const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        // What the process made just before it ended still counts.
        if (WaitForSingleObject(process, pollMs) == WAIT_OBJECT_0 || GetTickCount() - start > timeoutMs)
            return condition();
    }
    return true;
}

std::string howItStands(HANDLE process, const std::string& who) {
    DWORD exitCode = 0;
    // The wait decides, not the exit code: a running process reports 259, which a program could
    // also end with.
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &exitCode))
        return who + " is still running";
    return who + " ended with exit code " + std::to_string(exitCode);
}

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK findVisibleWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Posts rather than sends, so a process that no longer handles messages cannot block the harness.
// Hidden windows are asked too.
BOOL CALLBACK closeIfOwnedBy(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId)) PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

HWND visibleWindowOf(DWORD processId) {
    WindowSearch search = {processId, nullptr};
    EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForWindow(HANDLE process, const std::function<HWND()>& find, DWORD timeoutMs) {
    HWND window = nullptr;
    // The condition stores each result in `window`, so the last poll decides what is returned,
    // including the one made after the process has ended.
    waitWhileRunning(process, [&] { return (window = find()) != nullptr; }, timeoutMs);
    return window;
}

HWND waitForVisibleWindow(const PROCESS_INFORMATION& pi, DWORD timeoutMs) {
    return waitForWindow(pi.hProcess, [&] { return visibleWindowOf(pi.dwProcessId); }, timeoutMs);
}

// The two times add up: with the defaults, a process is killed after 5 + 30 = 35 s. A
// `closeAfterMs` of 0 only looks whether it has already ended. The emptied `pi` tells
// OwnedProcess's destructor that nothing is left to do.
Outcome finish(PROCESS_INFORMATION& pi, DWORD closeAfterMs, DWORD killAfterMs) {
    Outcome outcome;
    outcome.started = true;
    if (WaitForSingleObject(pi.hProcess, closeAfterMs) == WAIT_OBJECT_0) {
        outcome.endedByItself = true;
    } else {
        EnumWindows(closeIfOwnedBy, static_cast<LPARAM>(pi.dwProcessId));
        if (WaitForSingleObject(pi.hProcess, killAfterMs) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 0xDEAD);
            // The exit code is final only once the process has really ended; for a killed one it
            // is then 0xDEAD.
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
    }
    GetExitCodeProcess(pi.hProcess, &outcome.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    pi = PROCESS_INFORMATION{};
    return outcome;
}

namespace {

constexpr DWORD kWaitingForAPersonMs = 5000;

// The windows made and shown by the process that runWatched watches, written by the hook's
// callback.
std::vector<std::string>* watchedWindows = nullptr;

void CALLBACK onWindowEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    // The object and child tests drop events for parts of a window, such as its scroll bars or
    // caret.
    if (event == EVENT_OBJECT_DESTROY || object != OBJID_WINDOW || child != CHILDID_SELF || !watchedWindows) return;
    std::string what = event == EVENT_OBJECT_CREATE ? "made " : "shown ";
    // The event arrives after the fact: the window may be gone by now.
    if (!IsWindow(window)) {
        watchedWindows->push_back(what + "a window gone before it could be looked at");
        return;
    }
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    watchedWindows->push_back(what + testwindows::classOf(window) + " \"" + caption + "\"");
}

// Calls the hook's callback for the events that have arrived, among this thread's other
// messages.
void handleMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

WatchedRun runWatched(const std::string& application, const std::string& commandLine) {
    WatchedRun run;
    PROCESS_INFORMATION pi = {};
    if (!start(application, commandLine, pi, "", CREATE_SUSPENDED)) return run;
    // Windows made and shown: EVENT_OBJECT_CREATE to EVENT_OBJECT_SHOW, the destroys between
    // them passed over. Out of context, the events come to this thread as messages, which it
    // handles while it waits for the process.
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, onWindowEvent,
                                               pi.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    run.watched = hook != nullptr;
    // Set before the process runs, since the callback drops events while this is null.
    watchedWindows = &run.windows;
    ResumeThread(pi.hThread);
    // A window that stays visible for kWaitingForAPersonMs waits for a person: the run stops
    // waiting then, rather than after kModuleEndMs, and finish closes it.
    const DWORD started = GetTickCount();
    DWORD visibleSince = 0;
    for (DWORD waited = 0; waited < kModuleEndMs; waited = GetTickCount() - started) {
        // At most 100 ms, so that the visibility check below keeps running even when no message
        // arrives; near the end only the rest, such as 50 ms at 59950.
        const DWORD slice = std::min<DWORD>(kModuleEndMs - waited, 100);
        // WAIT_OBJECT_0 means the process has ended; arrived messages give the next value up and a
        // timeout another, and both go on to the handling below.
        if (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, slice, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        handleMessages();
        if (!visibleWindowOf(pi.dwProcessId)) {
            // A moment without a visible window starts the count afresh, so short-lived windows do
            // not add up. One window directly following another does continue it.
            visibleSince = 0;
        } else if (!visibleSince) {
            visibleSince = GetTickCount();
        } else if (GetTickCount() - visibleSince >= kWaitingForAPersonMs) {
            break;
        }
    }
    handleMessages();
    // With 0, a process that has ended counts as ended by itself, and one still running is asked
    // to close at once.
    run.outcome = finish(pi, 0);
    // Collects events that arrived while finish was waiting; this has to come before the pointer
    // is cleared and the hook removed.
    handleMessages();
    // The list belongs to this call's `run`, so the pointer must not outlive it.
    watchedWindows = nullptr;
    if (hook) UnhookWinEvent(hook);
    return run;
}

WatchedRun runModule(const std::string& tail) {
    const std::string& module = modulePath();
    return runWatched(module, "\"" + module + "\" " + tail);
}

std::string desktopPreviewTail() { return "/p " + windowNumber(GetDesktopWindow()); }

}  // namespace testprocess
