// A window of the harness's own process that stands for a window of another program, whose
// number the module is given. The module sends it messages and waits for the answers (a
// dialog disables its owner with a sent message; a child in it sends its notices there), so
// the window is made and served by a thread of its own.
#pragma once

#include <windows.h>

#include <functional>

namespace testwindows {

class WindowOnItsOwnThread {
public:
    // Runs `make` on a new thread, which then answers the window's messages; returns once the
    // window is made (or `make` gave null).
    explicit WindowOnItsOwnThread(std::function<HWND()> make);
    // Destroys the window on its thread and ends the thread; gives up waiting for a thread
    // that does not end within 10 s, which then no longer touches this object.
    ~WindowOnItsOwnThread();
    WindowOnItsOwnThread(const WindowOnItsOwnThread&) = delete;
    WindowOnItsOwnThread& operator=(const WindowOnItsOwnThread&) = delete;

    HWND window() const { return window_; }

private:
    static DWORD WINAPI serve(LPVOID self);

    std::function<HWND()> make_;
    HWND window_ = nullptr;
    HANDLE made_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};

}  // namespace testwindows
