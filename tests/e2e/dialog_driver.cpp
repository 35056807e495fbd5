#include "dialog_driver.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "saver_process.h"
#include "settings/settings_dialog.h"

namespace dialogdrv {

namespace {

// Wine's own export that turns a Windows path into the Unix path behind it.
std::string unixPath(const std::string& windowsPath) {
    using Convert = char*(CDECL*)(const WCHAR*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return "";
    WCHAR wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH)) return "";
    char* converted = convert(wide);
    if (!converted) return "";
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string markerPath() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    char name[64];
    std::snprintf(name, sizeof name, "xdotool-%lu.done", GetCurrentProcessId());
    return std::string(folder) + name;
}

POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool moveTo(POINT screen) {
    return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y));
}

bool clickAt(POINT screen) {
    return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " click 1");
}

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

}  // namespace

bool xdotool(const std::string& arguments) {
    const std::string marker = markerPath();
    DeleteFileA(marker.c_str());
    const std::string markerUnix = unixPath(marker);
    if (markerUnix.empty()) return false;
    std::string command = "/bin/sh -c \"xdotool " + arguments + "; echo $? >'" + markerUnix + "'\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> writable(command.begin(), command.end());
    writable.push_back('\0');
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    // The shell writes the status only once the marker file is complete, so wait for content.
    int status = -1;
    waitUntil([&] {
        FILE* f = std::fopen(marker.c_str(), "r");
        if (!f) return false;
        const bool got = std::fscanf(f, "%d", &status) == 1;
        std::fclose(f);
        return got;
    });
    DeleteFileA(marker.c_str());
    return status == 0;
}

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

bool openDialog(const std::string& tail, RunningDialog& running) {
    const std::string module = saverproc::windowsPath(saverproc::modulePath());
    running = RunningDialog{};
    if (!saverproc::start(module, "\"" + module + "\" " + tail, running.process)) return false;
    // The window shows only after WM_INITDIALOG has filled the controls. A 32-bit module on
    // qemu-user takes about a minute to get there, several on a busy machine.
    running.dialog = saverproc::waitForVisibleWindow(running.process, 600000);
    // The window is visible a moment before it is activated, and Wine hands key presses to
    // the foreground window's thread: a key pressed in that moment would be lost.
    if (!running.dialog || !waitUntil([&] { return GetForegroundWindow() == running.dialog; }, 60000)) {
        waitForExit(running, 0);
        return false;
    }
    // Right of the check box lies a stretch of the dialog with no control on it.
    RECT box;
    if (!GetWindowRect(control(running, kShowCurrentTimeCheckBoxId), &box)) return false;
    return moveTo(POINT{box.right + 40, (box.top + box.bottom) / 2});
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

bool pressKeys(const std::string& keys) { return xdotool("key " + keys); }

bool clickControl(const RunningDialog& running, int id) {
    RECT r;
    if (!GetWindowRect(control(running, id), &r)) return false;
    return clickAt(centreOf(r));
}

bool clickCloseBox(const RunningDialog& running) {
    // Walk the caption from the right until the dialog says the point is its close box.
    RECT window;
    RECT client;
    GetWindowRect(running.dialog, &window);
    GetClientRect(running.dialog, &client);
    const POINT clientTop = toScreen(running.dialog, POINT{0, 0});
    for (int y = window.top; y < clientTop.y; ++y) {
        for (int x = window.right - 1; x > window.right - 80; --x) {
            const LPARAM point = MAKELPARAM(x, y);
            if (SendMessageA(running.dialog, WM_NCHITTEST, 0, point) != HTCLOSE) continue;
            // Aim a few pixels further in, away from the box's edge.
            return clickAt(POINT{x - 4, y + 4});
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
    return clickAt(toScreen(control(running, sliderId), POINT{x, (thumb.top + thumb.bottom) / 2}));
}

bool dragThumb(const RunningDialog& running, int sliderId, int target) {
    RECT channel, thumb;
    if (!sliderRect(running, sliderId, TBM_GETCHANNELRECT, channel) ||
        !sliderRect(running, sliderId, TBM_GETTHUMBRECT, thumb))
        return false;
    const HWND slider = control(running, sliderId);
    const int y = (thumb.top + thumb.bottom) / 2;
    const auto at = [&](int x) { return toScreen(slider, POINT{x, y}); };
    const POINT grip = at((thumb.left + thumb.right) / 2);
    if (!xdotool("mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) + " mousedown 1"))
        return false;

    // Each try first pulls the thumb to one end, so that the move to the tried place changes
    // the position and the wait for it ends on an event rather than a guess.
    const int end = target > 50 ? 0 : 100;
    const int endX = end == 0 ? channel.left - 40 : channel.right + 40;
    const double pixelsPerStep = (channel.right - channel.left) / 100.0;
    int x = channel.left + static_cast<int>(pixelsPerStep * target + 0.5);
    bool reached = false;
    for (int attempt = 0; attempt < 12; ++attempt) {
        if (!moveTo(at(endX)) || !waitUntil([&] { return sliderPosition(running, sliderId) == end; }))
            break;
        if (!moveTo(at(x)) || !waitUntil([&] { return sliderPosition(running, sliderId) != end; })) break;
        const int shown = sliderPosition(running, sliderId);
        if (shown == target) {
            reached = true;
            break;
        }
        const int correction = static_cast<int>((target - shown) * pixelsPerStep);
        x += correction != 0 ? correction : (target > shown ? 1 : -1);
    }
    return xdotool("mouseup 1") && reached;
}

}  // namespace dialogdrv
