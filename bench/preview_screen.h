// What the preview figures share: the pictures, the points of the screen that show whether a
// picture is painted, the first paint of a program over the desktop, and parent windows of
// this process.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"

namespace bench {

const char kPaintClass[] = "BenchPaintWindow";  // ref_paint's window
const char kWindowClass[] = "BenchOneWindow";  // ref_window's window
const char kMainPicture[] = "1920x1080";  // the JPEG whose first frame goes in the table

// Points of the screen and the colours they show once the picture is painted.
struct Probe {
    std::vector<POINT> at;
    std::vector<uint32_t> rgb;
    int tolerance = 0;
};

RECT screenRect();
// The desktop window's number, as a command line gives a parent window.
std::string desktopNumber();
// The module's preview switch over the desktop.
std::string moduleArguments();

// A 4 x 4 grid over the picture stretched over the screen with COLORONCOLOR, as the module
// stretches it; a point whose colour the unpainted screen may show (near white or near black)
// is left out.
Probe probeOf(HBITMAP picture, int tolerance);
// The one-window program paints nothing but its white background: a 2 x 2 grid of white.
Probe whiteProbe();
// Whether the screen shows the probe's colours at all its points.
bool screenShows(const Probe& probe);

// The module's built-in picture, read from the module file.
HBITMAP builtInPicture();
// A picture file decoded by the OLE picture loader, and the bitmap it holds.
bool decodePicture(const std::string& path, IPicture*& picture);
HBITMAP handleOf(IPicture* picture);
// The probe of a picture file, decoded here as the painter decodes it; its colours are matched
// within 8 levels.
bool probeOfFile(const std::string& path, Probe& probe);

// The tank picture: Storage.xml in the product's data folder names a copy of `picture`;
// an empty `picture` leaves no Storage.xml, so the module falls back to the built-in one.
bool placeTankPicture(const std::string& picture);
// The JPEGs of the picture folder, smallest first.
std::vector<std::string> jpegPictures();
// "tank-1920x1080.jpg" -> "1920x1080".
std::string pictureLabel(const std::string& path);

// Starts `program` once the screen no longer shows `probe` (the last program's picture),
// waits until it does and gives the milliseconds since the start. `whileShown`, if any, then
// gets the painted process before it is ended through its window of `windowClass`.
bool firstPaint(const std::string& program, const std::string& arguments, const Probe& probe,
                const char* windowClass, double& ms, const std::function<void(HANDLE)>& whileShown = nullptr);
// The first frame of the module's preview, and of a painter of `picture` (empty: the
// built-in one), as paired measures.
Measure modulePreview(const Probe& probe);
Measure painterPreview(const std::string& painter, const std::string& picture, const Probe& probe);

// Dispatches this thread's waiting messages.
void pumpMessages();
// A visible top-level window of `size` to be a preview's parent.
HWND hostWindow(const SIZE& size);
// The parents' sizes: the Display control panel's monitor, a small window and the screen.
std::vector<SIZE> parentSizes();
std::string sizeLabel(const SIZE& size);

}  // namespace bench
