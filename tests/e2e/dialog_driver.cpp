#include "dialog_driver.h"

#include <commctrl.h>

#include "saver_process.h"
#include "user_input.h"

namespace testdialog {

using testprocess::waitUntil;

namespace {

POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The trackbar answers these two by writing a RECT through the pointer it is given, so the
// RECT has to live in the dialog's process.
bool sliderRect(const RunningDialog& running, int sliderId, UINT message, RECT& rect) {
    HANDLE process = running.process.hProcess;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return false;
    SendMessageA(control(running, sliderId), message, 0, reinterpret_cast<LPARAM>(remote));
    const bool read = ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr) != FALSE;
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return read;
}

POINT toScreen(HWND window, POINT client) {
    ClientToScreen(window, &client);
    return client;
}

// The window that holds the mouse capture in the dialog's thread.
HWND captureWindow(const RunningDialog& running) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(running.process.dwThreadId, &info)) return nullptr;
    return info.hwndCapture;
}

}  // namespace

bool openDialog(const std::string& tail, RunningDialog& running) {
    const std::string& module = testprocess::modulePath();
    running = RunningDialog{};
    if (!testprocess::start(module, "\"" + module + "\" " + tail, running.process)) return false;
    // The window shows only after WM_INITDIALOG has filled the controls. A 32-bit module on
    // qemu-user takes seconds to get there, several times that on a busy machine.
    running.dialog = testprocess::waitForVisibleWindow(running.process, 600000);
    // The window is visible a moment before it is activated: a key pressed in that moment
    // would go to the thread of the window that was in the foreground before.
    if (!running.dialog || !waitUntil([&] { return GetForegroundWindow() == running.dialog; }, 60000)) {
        waitForExit(running, 0);
        return false;
    }
    return true;
}

bool waitForExit(RunningDialog& running, DWORD timeoutMs) {
    HANDLE process = running.process.hProcess;
    if (!process) return false;
    bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, INFINITE);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(running.process.hThread);
    CloseHandle(process);
    running.process = PROCESS_INFORMATION{};
    return ended && exitCode == 0;
}

HWND control(const RunningDialog& running, int id) { return GetDlgItem(running.dialog, id); }

int sliderPosition(const RunningDialog& running, int sliderId) {
    return static_cast<int>(SendMessageA(control(running, sliderId), TBM_GETPOS, 0, 0));
}

bool isChecked(const RunningDialog& running, int id) {
    return SendMessageA(control(running, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

HWND focusedWindow(const RunningDialog& running) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(running.process.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
}

bool clickControl(const RunningDialog& running, int id) {
    RECT r;
    if (!GetWindowRect(control(running, id), &r)) return false;
    return testinput::clickAt(centreOf(r));
}

bool clickCloseBox(const RunningDialog& running) {
    // Walk the caption from the right until the dialog says the point is its close box.
    RECT window;
    GetWindowRect(running.dialog, &window);
    const POINT clientTop = toScreen(running.dialog, POINT{0, 0});
    for (int y = window.top; y < clientTop.y; ++y) {
        for (int x = window.right - 1; x > window.right - 80; --x) {
            const LPARAM point = MAKELPARAM(x, y);
            if (SendMessageA(running.dialog, WM_NCHITTEST, 0, point) != HTCLOSE) continue;
            // Aim a few pixels further in, away from the box's edge.
            return testinput::clickAt(POINT{x - 4, y + 4});
        }
    }
    return false;
}

bool clickChannel(const RunningDialog& running, int sliderId, bool rightOfThumb) {
    RECT channel, thumb;
    if (!sliderRect(running, sliderId, TBM_GETCHANNELRECT, channel) ||
        !sliderRect(running, sliderId, TBM_GETTHUMBRECT, thumb))
        return false;
    const int x = rightOfThumb ? (thumb.right + channel.right) / 2 : (channel.left + thumb.left) / 2;
    return testinput::clickAt(toScreen(control(running, sliderId), POINT{x, (thumb.top + thumb.bottom) / 2}));
}

bool dragThumb(const RunningDialog& running, int sliderId, int target) {
    RECT channel, thumb;
    if (!sliderRect(running, sliderId, TBM_GETCHANNELRECT, channel) ||
        !sliderRect(running, sliderId, TBM_GETTHUMBRECT, thumb))
        return false;
    const HWND slider = control(running, sliderId);
    const int y = (thumb.top + thumb.bottom) / 2;
    const auto at = [&](int x) { return toScreen(slider, POINT{x, y}); };
    if (!testinput::moveMouseTo(at((thumb.left + thumb.right) / 2))) return false;
    // The thumb follows the pointer only once the slider has taken the capture, and a move
    // sent before then would be lost.
    bool reached = false;
    if (testinput::pressMouseButton() && waitUntil([&] { return captureWindow(running) == slider; })) {
        // Each try first pulls the thumb to one end, so that the move to the tried place
        // changes the position and the wait for it ends on an event rather than a guess.
        const int end = target > 50 ? 0 : 100;
        const int endX = end == 0 ? channel.left - 40 : channel.right + 40;
        const double pixelsPerStep = (channel.right - channel.left) / 100.0;
        int x = channel.left + static_cast<int>(pixelsPerStep * target + 0.5);
        for (int attempt = 0; attempt < 12; ++attempt) {
            if (!testinput::moveMouseTo(at(endX)) ||
                !waitUntil([&] { return sliderPosition(running, sliderId) == end; }))
                break;
            if (!testinput::moveMouseTo(at(x)) || !waitUntil([&] { return sliderPosition(running, sliderId) != end; }))
                break;
            const int shown = sliderPosition(running, sliderId);
            reached = shown == target;
            if (reached) break;
            const int correction = static_cast<int>((target - shown) * pixelsPerStep);
            x += correction != 0 ? correction : (target > shown ? 1 : -1);
        }
    }
    // Once the slider has let the capture go it has handled the release, and the dialog has
    // been told the final position before the next step.
    const bool released =
        testinput::releaseMouseButton() && waitUntil([&] { return captureWindow(running) != slider; });
    return reached && released;
}

}  // namespace testdialog
