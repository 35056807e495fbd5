#include "window_thread.h"

#include <utility>

namespace testwindows {

WindowOnItsOwnThread::WindowOnItsOwnThread(std::function<HWND()> make) : make_(std::move(make)) {
    made_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, serve, this, 0, &threadId_);
    if (thread_) WaitForSingleObject(made_, INFINITE);
}

WindowOnItsOwnThread::~WindowOnItsOwnThread() {
    if (thread_) {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    CloseHandle(made_);
}

DWORD WINAPI WindowOnItsOwnThread::serve(LPVOID param) {
    auto* self = static_cast<WindowOnItsOwnThread*>(param);
    // The constructor waits for `made_`; once it is set, the object may go at any time (the
    // destructor gives up on a thread that hangs), so the thread touches it no more.
    const HWND window = self->window_ = self->make_();
    SetEvent(self->made_);
    if (!window) return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(window);
    return 0;
}

}  // namespace testwindows
