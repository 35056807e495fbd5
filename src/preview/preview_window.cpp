#include "preview_window.h"

#include <optional>
#include <string>

#include "../entry/module.h"
#include "picture_loader.h"
#include "tank_picture.h"

const char* const kPreviewWindowClass = "DidiSaverWindowClass";
HBITMAP previewBitmap = nullptr;
bool paintFailed = false;

bool registerPreviewClass() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = previewWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kPreviewWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

namespace {

// The user's tank picture when Storage.xml names one that loads, else the built-in one.
void choosePicture() {
    const std::string folder = sharedDataFolder();
    const std::optional<std::string> name = findTankPictureName(folder);
    if (name && loadPictureAsBitmap((folder + *name).c_str(), previewBitmap)) return;
    previewBitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(kBuiltInPictureId));
}

// Steps that need the bitmap selected into `memory`. The stretch mode is set back whatever
// the stretch gave.
bool stretchPicture(HDC target, HDC memory, const RECT& client) {
    BITMAP picture;
    if (GetObjectA(previewBitmap, sizeof picture, &picture) == 0) return false;
    if (client.left >= client.right || client.top >= client.bottom) return false;
    const int previousMode = SetStretchBltMode(target, COLORONCOLOR);
    // The whole bitmap over the whole area, aspect not kept; COLORONCOLOR drops rows and
    // columns instead of blending them.
    const bool stretched = StretchBlt(target, 0, 0, client.right - client.left, client.bottom - client.top,
                                      memory, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY) != FALSE;
    SetStretchBltMode(target, previousMode);
    return stretched;
}

// The picture over `parent`'s client area, read anew on every paint: the child keeps the
// size it was made with and may reach past that area when the parent has a frame. What it
// took is released in reverse order after a failed step too, and a failed release fails it.
bool drawPicture(HDC target, HWND parent) {
    RECT client;
    if (!GetClientRect(parent, &client)) return false;
    const HDC memory = CreateCompatibleDC(target);
    if (!memory) return false;
    bool drawn = false;
    if (const HGDIOBJ previous = SelectObject(memory, previewBitmap)) {
        drawn = stretchPicture(target, memory, client);
        if (!SelectObject(memory, previous)) drawn = false;
    }
    if (!DeleteDC(memory)) drawn = false;
    return drawn;
}

bool paint(HWND window) {
    PAINTSTRUCT paintInfo;
    const HDC target = BeginPaint(window, &paintInfo);
    if (!target) return false;
    bool painted = drawPicture(target, GetParent(window));
    if (!EndPaint(window, &paintInfo)) painted = false;
    return painted;
}

}  // namespace

void runMessageLoop(GetMessageFunction getMessage) {
    MSG message;
    // -1 (a bad window or message record) ends the loop like WM_QUIT: no message was
    // retrieved, and asking again would fail the same way for ever.
    while (getMessage(&message, nullptr, 0, 0) > 0) {
        // The message that follows a failed paint is not dispatched.
        if (paintFailed) return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void runPreview(HWND parent) {
    if (!registerPreviewClass()) return;
    RECT parentWindow;
    if (!GetWindowRect(parent, &parentWindow)) return;
    const HWND child = CreateWindowExA(0, kPreviewWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0,
                                       parentWindow.right - parentWindow.left,
                                       parentWindow.bottom - parentWindow.top, parent, nullptr,
                                       moduleInstance, nullptr);
    if (!child) return;
    // The child stays unpainted until the loop runs: painting starts only once the picture
    // is chosen.
    choosePicture();
    if (!previewBitmap) return;
    runMessageLoop(GetMessageA);
}

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            if (!paint(window)) {
                paintFailed = true;
                // The loop sees the flag only when it gets its next message, and after a
                // failed paint there may be none to come: this one wakes it, to be dropped.
                PostMessageA(window, WM_NULL, 0, 0);
            }
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
