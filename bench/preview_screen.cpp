/*
 * Tells when a program has painted a picture by comparing a few screen pixels with the colours the
 * picture should leave there. A probe holds those points and colours, taken from the bitmap
 * stretched to the desktop's size. firstPaint waits until the screen no longer matches the probe,
 * starts the program, polls until it matches and ends the program; modulePreview and
 * painterPreview wrap this as measures. The tank picture has to be placed before the module
 * starts, because it decides which picture the module shows.
 */
#include "preview_screen.h"

#include <algorithm>
#include <cstdlib>

#include "entry/module.h"
#include "outside_names.h"
#include "pixels.h"
#include "preview/preview_window.h"
#include "test_files.h"

namespace bench {
namespace {

using testpreview::Pixels;

const char kHostClass[] = "BenchHost";  // parents made in this process

}  // namespace

RECT screenRect() {
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    return r;
}

std::string desktopNumber() { return std::to_string(reinterpret_cast<uintptr_t>(GetDesktopWindow())); }

std::string moduleArguments() { return "/p " + desktopNumber(); }

Probe probeOf(HBITMAP picture, int tolerance) {
    const RECT screen = screenRect();
    const Pixels expected = testpreview::stretched(picture, screen.right, screen.bottom);
    Probe probe;
    probe.tolerance = tolerance;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // The centre of each grid cell: on a screen 1920 wide, x is 240, 720, 1200 and 1680.
            const int x = (2 * i + 1) * expected.width / 8, y = (2 * j + 1) * expected.height / 8;
            const uint32_t rgb = expected.at(x, y);
            if (testpreview::similar(rgb, 0xFFFFFF, 24) || testpreview::similar(rgb, 0x000000, 24)) continue;
            probe.at.push_back({x, y});
            probe.rgb.push_back(rgb);
        }
    }
    return probe;
}

// The tolerance stays 0, so these four points must be exactly white.
Probe whiteProbe() {
    const RECT screen = screenRect();
    Probe probe;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            probe.at.push_back({(2 * i + 1) * screen.right / 4, (2 * j + 1) * screen.bottom / 4});
            probe.rgb.push_back(0xFFFFFF);
        }
    return probe;
}

bool screenShows(const Probe& probe) {
    const HDC screen = GetDC(nullptr);
    // A probe without points counts as not shown; otherwise a picture whose points were all left
    // out would seem painted at once.
    bool all = !probe.at.empty();
    for (size_t i = 0; all && i < probe.at.size(); ++i) {
        const COLORREF c = GetPixel(screen, probe.at[i].x, probe.at[i].y);
        // A COLORREF keeps red in its lowest byte, while the probe's colours are 0xRRGGBB.
        const uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        all = testpreview::similar(rgb, probe.rgb[i], probe.tolerance);
    }
    ReleaseDC(nullptr, screen);
    return all;
}

// Maps the module as data, so none of its code runs. The bitmap is loaded on the first call, which
// needs options.module set, and is shared by all callers, so none may delete it. A failed load is
// remembered as null.
HBITMAP builtInPicture() {
    static const HBITMAP picture = [] {
        const HMODULE file = LoadLibraryExA(options.module.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        return file ? LoadBitmapA(file, MAKEINTRESOURCEA(outside::kBuiltInPictureResource)) : nullptr;
    }();
    return picture;
}

bool decodePicture(const std::string& path, IPicture*& picture) {
    // One wide character per byte is always enough, as no ANSI code page yields more; the extra
    // one holds the terminator.
    std::vector<wchar_t> wide(path.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return OleLoadPicturePath(wide.data(), nullptr, 0, 0, IID_IPicture, reinterpret_cast<void**>(&picture)) == S_OK;
}

HBITMAP handleOf(IPicture* picture) {
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    // OLE_HANDLE is 32 bits wide even in a 64-bit process; going through LONG sign-extends it to a
    // full handle. The bitmap stays valid only as long as the picture object does.
    return reinterpret_cast<HBITMAP>(LongToHandle(static_cast<LONG>(handle)));
}

bool probeOfFile(const std::string& path, Probe& probe) {
    IPicture* decoded = nullptr;
    if (!decodePicture(path, decoded)) return false;
    // probeOf copies the colours it needs, so the picture can be released right after.
    probe = probeOf(handleOf(decoded), 8);
    decoded->Release();
    return true;
}

bool placeTankPicture(const std::string& picture) {
    testpreview::removeDataFolder();
    if (picture.empty()) return true;
    // With no backslash in the path, npos + 1 wraps to 0 and the whole string is the name.
    const std::string name = picture.substr(picture.find_last_of('\\') + 1);
    return testpreview::writeStorage(testpreview::storageNaming(name)) &&
           CopyFileA(picture.c_str(), (testpreview::productDataFolder() + name).c_str(), FALSE);
}

std::vector<std::string> jpegPictures() {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((options.pictures + "\\tank-*.jpg").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(options.pictures + "\\" + entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    // By width: tank-640x..., tank-1920x..., tank-3840x...
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        // atoi stops at the "x", so widths compare as numbers: 640 comes before 1920, which a
        // comparison as text would reverse.
        const auto width = [](const std::string& p) { return std::atoi(p.c_str() + p.find_last_of('-') + 1); };
        return width(a) < width(b);
    });
    return found;
}

std::string pictureLabel(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    // Drops the 5 characters of "tank-" and the 4 of ".jpg", so the name must have at least 9.
    return name.substr(5, name.size() - 9);  // "tank-1920x1080.jpg" -> "1920x1080"
}

bool firstPaint(const std::string& program, const std::string& arguments, const Probe& probe,
                const char* windowClass, double& ms, const std::function<void(HANDLE)>& whileShown) {
    // A picture left from the run before would be taken for this program's first frame, so it gets
    // about five seconds to disappear.
    for (DWORD waited = 0; screenShows(probe); waited += 50) {
        if (waited > 5000) {
            note("the screen showed the picture before the program started");
            return false;
        }
        Sleep(50);
    }
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    if (!startProgram(program, arguments, pi, started)) return false;
    bool shown = false;
    while (!shown) {
        shown = screenShows(probe);
        // The one-millisecond wait is both the pause between looks and the test for a program that
        // ended without painting.
        if (shown) ms = counterMs(counterNow() - started);
        else if (WaitForSingleObject(pi.hProcess, 1) != WAIT_TIMEOUT || counterMs(counterNow() - started) > kSlowStartMs)
            break;
    }
    if (shown && whileShown) whileShown(pi.hProcess);
    // endProgram comes first so that the process is ended and its handles closed even when nothing
    // was shown. A program that had to be killed fails the run, though its frame was seen.
    return endProgram(pi, windowClass) && shown;
}

Measure modulePreview(const Probe& probe) {
    return [probe](double& ms) { return firstPaint(options.module, moduleArguments(), probe, outside::kPreviewWindowClass, ms); };
}

Measure painterPreview(const std::string& painter, const std::string& picture, const Probe& probe) {
    const std::string arguments = desktopNumber() + (picture.empty() ? "" : " " + picture);
    return [painter, arguments, probe](double& ms) { return firstPaint(painter, arguments, probe, kPaintClass, ms); };
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT) DispatchMessageA(&message);
}

HWND hostWindow(const SIZE& size) {
    // A class name can be registered only once per module, so the result is kept for later calls.
    static const bool registered = [] {
        WNDCLASSA host = {};
        host.lpfnWndProc = DefWindowProcA;
        host.hInstance = moduleInstance;
        host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        host.lpszClassName = kHostClass;
        return RegisterClassA(&host) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, kHostClass, "", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr, nullptr,
                           moduleInstance, nullptr);
}

std::vector<SIZE> parentSizes() {
    const RECT screen = screenRect();
    return {{152, 112}, {640, 480}, {screen.right, screen.bottom}};
}

std::string sizeLabel(const SIZE& size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

}  // namespace bench
