#include "ten_digit_window.h"

#include <cstdint>
#include <cstdio>

#include "saver_process.h"
#include "window_thread.h"

namespace tendigit {

namespace {

const char kClass[] = "TenDigitHost";
constexpr uint32_t kTenDigits = 1000000000u;
constexpr DWORD kChurnLimitMs = 600000;  // a 32-bit Wine on an emulated CPU is slow

uint32_t value(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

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
                        GetTickCount() - start, testprocess::windowNumber(host).c_str());
            return host;
        }
        DestroyWindow(host);
    }
    return nullptr;
}

HWND registerClassAndMakeHost() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
    windowClass.lpszClassName = kClass;
    return RegisterClassA(&windowClass) ? makeHost() : nullptr;
}

}  // namespace

HWND hostWindow() {
    static const testwindows::WindowOnItsOwnThread host(registerClassAndMakeHost);
    return host.window();
}

}  // namespace tendigit
