// Reference for the preview's memory: a program with one window and nothing else. It covers
// the parent whose number ends the command line with a visible child window of the parent's
// size, as the preview does, and runs the message loop until that window is destroyed.
#include <windows.h>

#include <cstdlib>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const char* line = GetCommandLineA();
    const char* number = line + lstrlenA(line);
    while (number > line && number[-1] >= '0' && number[-1] <= '9') --number;
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(number, nullptr, 10)));

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = "BenchOneWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    RECT area;
    if (!GetWindowRect(parent, &area)) return 1;
    if (!CreateWindowExA(0, windowClass.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, area.right - area.left,
                         area.bottom - area.top, parent, nullptr, instance, nullptr))
        return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
