// A stand-in for the companion program that the saver starts as rds.dat.
//
//   RDS_STAND_IN_RECORD=<file>   append two lines to the file first: the command line exactly
//                                as GetCommandLineA gives it, then the current folder
//   RDS_STAND_IN_WAIT=<event>    instead of showing anything, wait until the named event is
//                                set (exit code 0); a missing event ends at once (exit code 2),
//                                and after two minutes it gives up (exit code 3)
//   RDS_STAND_IN_STAMP=<file>    write the performance counter's value at the entry, in
//                                decimal, into the file (replaced): when the stand-in started,
//                                on a clock that every process of the machine shares
//
// Without RDS_STAND_IN_WAIT it shows a full-screen underwater scene until a key is pressed,
// a mouse button is clicked or the mouse is moved, as a screen saver does.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kGiveUpAfterMs = 120000;
constexpr UINT_PTR kFrameTimer = 1;
constexpr int kMouseSlack = 4;  // pixels the pointer may drift before the saver ends

std::string environmentText(const char* name) {
    char value[1024];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

void appendRecord(const std::string& file) {
    char folder[MAX_PATH * 2];
    const DWORD folderLength = GetCurrentDirectoryA(sizeof folder, folder);
    const std::string record = std::string(GetCommandLineA()) + "\n" +
                               std::string(folder, folderLength < sizeof folder ? folderLength : 0) + "\n";
    HANDLE handle = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // One write, so that a reader never sees half a record.
    WriteFile(handle, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(handle);
}

void writeStartStamp(const std::string& file, const LARGE_INTEGER& counter) {
    const std::string text = std::to_string(counter.QuadPart);
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
}

int waitForEvent(const std::string& name) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr) return 2;
    const DWORD result = WaitForSingleObject(event, kGiveUpAfterMs);
    CloseHandle(event);
    return result == WAIT_OBJECT_0 ? 0 : 3;
}

// The scene: water darkening with depth, a sandy floor, swaying weed, fish and rising bubbles.
struct Scene {
    int width = 0;
    int height = 0;
    unsigned frame = 0;
    POINT pointerAtStart = {};
};

Scene scene;

void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void drawFish(HDC dc, int x, int y, int size, COLORREF colour, bool facingRight) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 20, 40));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, x - size, y - size / 2, x + size, y + size / 2);
    const int tail = facingRight ? x - size : x + size;
    const int tip = facingRight ? tail - size / 2 : tail + size / 2;
    const POINT fin[] = {{tail, y}, {tip, y - size / 2}, {tip, y + size / 2}};
    Polygon(dc, fin, 3);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const int eye = facingRight ? x + size / 2 : x - size / 2;
    Ellipse(dc, eye - 3, y - size / 6 - 3, eye + 3, y - size / 6 + 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void drawScene(HDC dc) {
    const int w = scene.width, h = scene.height;
    const int bands = 64;
    for (int i = 0; i < bands; ++i) {
        const int r = 40 - 35 * i / bands, g = 170 - 140 * i / bands, b = 210 - 130 * i / bands;
        fill(dc, 0, h * i / bands, w, h * (i + 1) / bands, RGB(r, g, b));
    }
    const double t = scene.frame * 0.05;

    HPEN weed = CreatePen(PS_SOLID, 6, RGB(30, 120, 60));
    HGDIOBJ oldPen = SelectObject(dc, weed);
    for (int k = 0; k < 7; ++k) {
        const int base = w * (2 * k + 1) / 14;
        MoveToEx(dc, base, h, nullptr);
        for (int s = 1; s <= 8; ++s)
            LineTo(dc, base + static_cast<int>(12 * std::sin(t + k + s * 0.6)), h - s * h / 20);
    }
    SelectObject(dc, oldPen);
    DeleteObject(weed);

    HBRUSH sand = CreateSolidBrush(RGB(194, 170, 110));
    HGDIOBJ oldBrush = SelectObject(dc, sand);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, -w / 4, h - h / 10, w + w / 4, h + h / 6);
    SelectObject(dc, oldBrush);
    DeleteObject(sand);

    const struct { double depth, speed; int size; COLORREF colour; } fish[] = {
        {0.30, 3.0, 40, RGB(250, 140, 30)}, {0.55, -2.0, 28, RGB(250, 220, 60)}, {0.70, 1.5, 50, RGB(230, 80, 90)}};
    for (const auto& f : fish) {
        const int span = w + 4 * f.size;
        int x = static_cast<int>(scene.frame * std::fabs(f.speed)) % span - 2 * f.size;
        if (f.speed < 0) x = w - x;
        drawFish(dc, x, static_cast<int>(h * f.depth + 10 * std::sin(t * 2 + f.size)), f.size, f.colour, f.speed > 0);
    }

    HPEN bubble = CreatePen(PS_SOLID, 2, RGB(200, 240, 255));
    oldPen = SelectObject(dc, bubble);
    oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int k = 0; k < 12; ++k) {
        const int radius = 4 + k % 5 * 2;
        const int y = h - static_cast<int>((scene.frame * (2 + k % 3) + k * 97) % (h + 40));
        const int x = w * (k * 37 % 100) / 100 + static_cast<int>(6 * std::sin(t * 3 + k));
        Ellipse(dc, x - radius, y - radius, x + radius, y + radius);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(bubble);
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc == nullptr) return;
    // Drawn off screen first, so that the moving scene does not flicker.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = CreateCompatibleBitmap(dc, scene.width, scene.height);
    if (memory != nullptr && canvas != nullptr) {
        HGDIOBJ old = SelectObject(memory, canvas);
        drawScene(memory);
        BitBlt(dc, 0, 0, scene.width, scene.height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    }
    if (canvas != nullptr) DeleteObject(canvas);
    if (memory != nullptr) DeleteDC(memory);
    EndPaint(window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            ++scene.frame;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_MOUSEMOVE: {
            // Compared with where the pointer was when the scene appeared, not with the first
            // move reported: the platform reports the pointer's place once as the window
            // appears (both Wines do), which is no input. The window covers the screen from its
            // top left corner, so its client coordinates are screen coordinates.
            const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (std::abs(at.x - scene.pointerAtStart.x) > kMouseSlack ||
                std::abs(at.y - scene.pointerAtStart.y) > kMouseSlack)
                DestroyWindow(window);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int showScene(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "RdsStandInWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    scene.width = GetSystemMetrics(SM_CXSCREEN);
    scene.height = GetSystemMetrics(SM_CYSCREEN);
    GetCursorPos(&scene.pointerAtStart);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "RdsStandInWindow", "rds.dat stand-in", WS_POPUP | WS_VISIBLE, 0,
                                  0, scene.width, scene.height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    SetForegroundWindow(window);
    SetTimer(window, kFrameTimer, 40, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Read before anything else, so that the stamp tells when the process reached its code.
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    const std::string stamp = environmentText("RDS_STAND_IN_STAMP");
    if (!stamp.empty()) writeStartStamp(stamp, started);
    const std::string record = environmentText("RDS_STAND_IN_RECORD");
    if (!record.empty()) appendRecord(record);
    const std::string event = environmentText("RDS_STAND_IN_WAIT");
    if (!event.empty()) return waitForEvent(event);
    return showScene(instance);
}
