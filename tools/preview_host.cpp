// Stands in for the Display control panel's preview: owns a window in a process of its own,
// starts the screen-saver module with that window's number, finds the child window the
// module makes, ends the preview the way it is told and writes what it saw to a report.
//
//   preview_host <module> <switch> <frame> <client width> <client height> <ending> <report>
//     module   the module to start, or none: the window then only stands there, for a test
//              that draws into it itself, until it is closed (or for five minutes)
//     switch   the text before the window number, e.g. "/p " or "/L:"
//     frame    none (a bare popup) or caption (a popup with a caption bar and border)
//     ending   destroy-parent, close-child, redraw (ask the system to paint the child, which
//              it does not do of itself for a child with nothing visible, then wait),
//              none (wait for the module to end by itself) or hold (the same, for up to
//              five minutes, while a test looks at the window, resizes it and closes the child)
//
// The report holds key=value lines: child_found, child_x, child_y (in the window's client
// coordinates), child_width, child_height, child_style, parent_width, parent_height,
// ended (0: killed after the time limit), exit_code, end_ms (from the ending step, or from
// the module's start for "none"), destroy_ms (how long DestroyWindow took, for
// destroy-parent).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kHostClass[] = "PreviewHostWindow";
const DWORD kChildWaitMs = 180000;  // the 32-bit module starts slowly on an emulated CPU
const DWORD kEndWaitMs = 30000;
const DWORD kHoldMs = 300000;

// Pumps this thread's messages until `process` ends or `ms` have passed, so that the
// module's thread is never left waiting on a message sent to the host's window.
bool pumpUntilEnded(HANDLE process, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, ms - elapsed, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) return true;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
}

HWND waitForChild(HWND host, HANDLE process) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kChildWaitMs) {
        if (HWND child = FindWindowExA(host, nullptr, "DidiSaverWindowClass", nullptr)) return child;
        if (pumpUntilEnded(process, 50)) return nullptr;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: preview_host module switch none|caption width height "
                             "destroy-parent|close-child|redraw|none report\n");
        return 2;
    }
    const std::string module = argv[1], switchText = argv[2], frame = argv[3], ending = argv[6];
    const int clientWidth = std::atoi(argv[4]), clientHeight = std::atoi(argv[5]);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
    windowClass.lpszClassName = kHostClass;
    RegisterClassA(&windowClass);
    const DWORD style = WS_POPUP | (frame == "caption" ? WS_CAPTION : 0);
    RECT bounds = {0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&bounds, style, FALSE);
    const HWND host = CreateWindowExA(0, kHostClass, "Preview host", style, 100, 100, bounds.right - bounds.left,
                                      bounds.bottom - bounds.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!host) return 3;
    // Shown without being activated: under Wine with no window manager, a bare popup is then
    // left unmanaged and goes at once when destroyed, while a window with a caption is
    // managed and DestroyWindow waits about 2 s for a window manager that never answers.
    SetWindowPos(host, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    RECT hostWindow;
    GetWindowRect(host, &hostWindow);
    if (module == "none") {
        const DWORD shown = GetTickCount();
        while (IsWindow(host) && GetTickCount() - shown < kHoldMs) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        return 0;
    }

    std::string commandLine = "\"" + module + "\" " + switchText +
                              std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(host)));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(module.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 4;
    const DWORD started = GetTickCount();

    const HWND child = waitForChild(host, process.hProcess);
    RECT childWindow = {};
    LONG childStyle = 0;
    if (child) {
        // Read once the module has finished making the child (it shows the child after
        // creating it) and has had time for the first paint.
        pumpUntilEnded(process.hProcess, 500);
        GetWindowRect(child, &childWindow);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&childWindow), 2);
        childStyle = GetWindowLongA(child, GWL_STYLE);
    }

    DWORD endStart = started;
    DWORD destroyMs = 0;
    if (ending == "destroy-parent") {
        endStart = GetTickCount();
        DestroyWindow(host);
        destroyMs = GetTickCount() - endStart;
    } else if (ending == "close-child" && child) {
        endStart = GetTickCount();
        PostMessageA(child, WM_CLOSE, 0, 0);
    } else if (ending == "redraw" && child) {
        endStart = GetTickCount();
        RedrawWindow(child, nullptr, nullptr, RDW_INTERNALPAINT);
    }
    const bool ended = pumpUntilEnded(process.hProcess, ending == "hold" ? kHoldMs : kEndWaitMs);
    const DWORD endMs = GetTickCount() - endStart;
    if (!ended) {
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (IsWindow(host)) DestroyWindow(host);

    FILE* report = std::fopen(argv[7], "w");
    if (!report) return 5;
    std::fprintf(report,
                 "child_found=%d\nchild_x=%ld\nchild_y=%ld\nchild_width=%ld\nchild_height=%ld\n"
                 "child_style=%ld\nparent_width=%ld\nparent_height=%ld\nended=%d\nexit_code=%lu\nend_ms=%lu\n"
                 "destroy_ms=%lu\n",
                 child ? 1 : 0, childWindow.left, childWindow.top, childWindow.right - childWindow.left,
                 childWindow.bottom - childWindow.top, childStyle, hostWindow.right - hostWindow.left,
                 hostWindow.bottom - hostWindow.top, ended ? 1 : 0, exitCode, endMs, destroyMs);
    std::fclose(report);
    return 0;
}
