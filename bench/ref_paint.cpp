// Reference for the preview's first frame: the least a program can do to show the same
// picture in the same place. It makes the same child window over the parent (same class
// fields, style and size), takes the same bitmap (the built-in picture from its own
// resources, or a picture file read once by the platform's picture loader, with no trip
// through a temporary file), and stretches it over the parent's client area in its first
// paint only; later paints just validate. Command line: <parent number> [picture path].
//
// Built a second time with LOOK_FOR_TANK_PICTURE, it first makes the look for a tank picture
// that every preview makes (the shell's common application data folder, and an attempt to
// open Storage.xml there), to tell that look's share of the time.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdlib>
#ifdef LOOK_FOR_TANK_PICTURE
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "outside_names.h"
#endif

namespace {

HBITMAP picture = nullptr;
bool painted = false;

void paintOnce(HWND window) {
    PAINTSTRUCT paintInfo;
    const HDC target = BeginPaint(window, &paintInfo);
    if (!target) return;
    if (!painted) {
        painted = true;
        RECT client = {};
        GetClientRect(GetParent(window), &client);
        BITMAP info = {};
        GetObjectA(picture, sizeof info, &info);
        const HDC memory = CreateCompatibleDC(target);
        const HGDIOBJ previous = SelectObject(memory, picture);
        const int mode = SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, 0, 0, client.right - client.left, client.bottom - client.top, memory, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SetStretchBltMode(target, mode);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(window, &paintInfo);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            paintOnce(window);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The picture file, read by the platform's loader; its object is kept, as it owns the bitmap.
// The loader's DLL is loaded only here, so that a run with the built-in picture loads no more
// than that picture needs.
HBITMAP loadPictureFile(const char* path) {
    wchar_t wide[MAX_PATH * 2];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH * 2) == 0) return nullptr;
    using LoadPicturePath = HRESULT(WINAPI*)(LPOLESTR, LPUNKNOWN, DWORD, OLE_COLOR, REFIID, LPVOID*);
    const HMODULE automation = LoadLibraryA("oleaut32.dll");
    const FARPROC found = automation ? GetProcAddress(automation, "OleLoadPicturePath") : nullptr;
    const auto loadPicturePath = reinterpret_cast<LoadPicturePath>(reinterpret_cast<void*>(found));
    IPicture* loaded = nullptr;
    if (!loadPicturePath ||
        loadPicturePath(wide, nullptr, 0, 0, IID_IPicture, reinterpret_cast<void**>(&loaded)) != S_OK)
        return nullptr;
    OLE_HANDLE handle = 0;
    loaded->get_Handle(&handle);
    return reinterpret_cast<HBITMAP>(LongToHandle(static_cast<LONG>(handle)));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
    char* rest = nullptr;
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(tail, &rest, 10)));
    while (*rest == ' ') ++rest;

    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = "BenchPaintWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    RECT area;
    if (!GetWindowRect(parent, &area)) return 1;
    if (!CreateWindowExA(0, windowClass.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, area.right - area.left,
                         area.bottom - area.top, parent, nullptr, instance, nullptr))
        return 1;
#ifdef LOOK_FOR_TANK_PICTURE
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    const std::string storage = std::string(folder) + "\\" + outside::kProductDataFolder + "\\" + outside::kStorageFile;
    if (std::FILE* file = std::fopen(storage.c_str(), "rt")) std::fclose(file);
#endif
    picture = *rest ? loadPictureFile(rest) : LoadBitmapA(instance, MAKEINTRESOURCEA(132));
    if (!picture) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
