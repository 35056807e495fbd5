#include "ten_digit_window.h"

#include <cstdint>
#include <cstdio>

namespace tendigit {

namespace {

const char kClass[] = "TenDigitHost";
constexpr uint32_t kTenDigits = 1000000000u;
constexpr DWORD kChurnLimitMs = 600000;  // a 32-bit Wine on an emulated CPU is slow

uint32_t value(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

struct Host {
    HWND window = nullptr;
    HANDLE ready = nullptr;
};

// Each window made takes the slot that the window before it freed, with the slot's count
// one up. Once a message-only window has ten digits, the next window made anywhere in the
// session takes its slot and has ten digits too; should another window take the slot
// first, the host misses it and the making goes on with the host's own slot.
HWND makeHost() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    const DWORD start = GetTickCount();
    unsigned made = 0;
    while (GetTickCount() - start < kChurnLimitMs) {
        const HWND probe = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        if (!probe) return nullptr;
        ++made;
        const bool raised = value(probe) >= kTenDigits;
        DestroyWindow(probe);
        if (!raised) continue;
        const HWND host = CreateWindowExA(0, kClass, "ten-digit host", WS_POPUP, kHostLeft, kHostTop, kHostWidth,
                                          kHostHeight, nullptr, nullptr, instance, nullptr);
        if (!host) return nullptr;
        if (value(host) >= kTenDigits) {
            std::printf("[ handles  ] %u message-only windows made and destroyed in %lu ms; the host is %s\n", made,
                        GetTickCount() - start, number(host).c_str());
            return host;
        }
        DestroyWindow(host);
    }
    return nullptr;
}

DWORD WINAPI hostThread(LPVOID param) {
    auto* host = static_cast<Host*>(param);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
    windowClass.lpszClassName = kClass;
    if (RegisterClassA(&windowClass)) host->window = makeHost();
    SetEvent(host->ready);
    if (!host->window) return 0;
    // A dialog owned by the window disables it with a sent message, and a child of another
    // process in it sends its notices here, so this thread must keep answering.
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

}  // namespace

std::string number(HWND window) { return std::to_string(value(window)); }

HWND hostWindow() {
    static const HWND window = [] {
        static Host host;
        host.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        const HANDLE thread = CreateThread(nullptr, 0, hostThread, &host, 0, nullptr);
        if (!thread) return HWND{};
        WaitForSingleObject(host.ready, INFINITE);
        CloseHandle(thread);
        return host.window;
    }();
    return window;
}

}  // namespace tendigit
