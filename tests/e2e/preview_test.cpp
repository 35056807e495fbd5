// The preview as the system drives it: the built module started with "/p" and a window
// number. Our stand-in for the Display control panel (tools/display_panel.cpp, built beside
// these tests) owns the parent window in a process of its own. The painted pixels are read
// from the screen: inside the stand-in's window where the platform shows what a child draws
// over another process's window, and everywhere with the desktop window as the parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "no_bitmap_pictures.h"
#include "outside_names.h"
#include "pixels.h"
#include "process_hygiene.h"
#include "program_folder.h"
#include "saver_process.h"
#include "scope_exit.h"
#include "temporary_folder.h"
#include "ten_digit_window.h"
#include "test_files.h"
#include "window_class.h"
#include "wine_version.h"

namespace {

using testpreview::differingPixels;
using testpreview::Pixels;
using testwindows::classOf;

DWORD elapsedSince(DWORD start) { return GetTickCount() - start; }

// How long a test waits for the module's child window while the module runs. A start takes a
// few seconds where the 32-bit CPU is emulated; a module still running without a child after this
// long never makes one.
constexpr DWORD kChildWaitMs = 120000;

std::string panelReportPath() { return testpreview::temporaryFolder() + "display-panel-report.txt"; }

std::string panelProgram() { return testfiles::besideProgram("display_panel.exe"); }

// Starts the Display control panel stand-in, which starts the module over a window of its own
// and ends the preview as `ending` says (see tools/display_panel.cpp).
bool startPanel(const std::string& switchText, const char* frame, int width, int height, const char* ending,
                PROCESS_INFORMATION& pi) {
    DeleteFileA(panelReportPath().c_str());
    const std::string commandLine = "\"" + panelProgram() + "\" \"" + testprocess::modulePath() + "\" \"" + switchText +
                                    "\" " + frame + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                                    ending + " \"" + panelReportPath() + "\"";
    return testprocess::start(panelProgram(), commandLine, pi);
}

// The stand-in's report: its key=value lines, and the stand-in's own exit code when it ended
// by itself.
using Report = std::map<std::string, std::string>;

// A number from the report; -1 when it holds none under `key`.
long long reported(const Report& report, const std::string& key) {
    const auto found = report.find(key);
    if (found == report.end() || found->second.empty()) return -1;
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    return *end == '\0' ? value : -1;
}

Report readPanelReport() {
    Report report;
    const std::string text = testpreview::readFile(panelReportPath());
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

Report finishPanel(PROCESS_INFORMATION& pi) {
    const testprocess::Outcome outcome = testprocess::finish(pi, 400000, 10000);
    Report report = readPanelReport();
    if (outcome.endedByItself) report["panel_exit_code"] = std::to_string(outcome.exitCode);
    DeleteFileA(panelReportPath().c_str());
    return report;
}

// For a failure message: how the module that the stand-in `panel` started stands. The
// stand-in ends soon after the module, and reports how it ended.
std::string howThePanelsModuleStands(HANDLE panel) {
    if (WaitForSingleObject(panel, 0) != WAIT_OBJECT_0) return "the module is still running";
    const Report report = readPanelReport();
    if (reported(report, "ended") != 1) return "the module was killed";
    return "the module ended with exit code " + std::to_string(reported(report, "exit_code"));
}

Report runPanel(const std::string& switchText, const char* frame, int width, int height, const char* ending) {
    PROCESS_INFORMATION pi = {};
    if (!startPanel(switchText, frame, width, height, ending, pi)) return {};
    return finishPanel(pi);
}

// The child appears at the top left of the parent's client area with the size of the
// parent's window, and the module ends by itself with 0 less than 5 s after its parent or its
// child goes.
TEST(PreviewInHost, ChildCoversTheParentAndEndsWithIt) {
    const struct {
        const char* switchText;
        const char* frame;
        const char* ending;
    } cases[] = {
        {"/p ", "none", "destroy-parent"}, {"/P:", "none", "close-child"},    {"/l ", "caption", "destroy-parent"},
        {"/L:", "caption", "close-child"},  {"-p ", "none", "destroy-parent"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.switchText) + " " + c.frame + " " + c.ending;
        const Report report = runPanel(c.switchText, c.frame, 240, 180, c.ending);
        EXPECT_EQ(reported(report, "panel_exit_code"), 0) << what;
        ASSERT_EQ(reported(report, "child_found"), 1)
            << what << ": no child window; the module's exit code: " << reported(report, "exit_code");
        EXPECT_EQ(report.count("child_class") ? report.at("child_class") : "", outside::kPreviewWindowClass) << what;
        EXPECT_EQ(reported(report, "child_x"), 0) << what;
        EXPECT_EQ(reported(report, "child_y"), 0) << what;
        EXPECT_EQ(reported(report, "child_width"), reported(report, "parent_width")) << what;
        EXPECT_EQ(reported(report, "child_height"), reported(report, "parent_height")) << what;
        EXPECT_EQ(reported(report, "child_style"), static_cast<long long>(WS_CHILD | WS_VISIBLE)) << what;
        EXPECT_EQ(reported(report, "ended"), 1) << what;
        EXPECT_EQ(reported(report, "exit_code"), 0) << what;
        EXPECT_LT(reported(report, "end_ms"), 5000) << what;
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{}) << what;
        std::printf("[ preview  ] %s: the module ended %lld ms after the %s (DestroyWindow took %lld ms)\n",
                    what.c_str(), reported(report, "end_ms"),
                    std::string(c.ending) == "destroy-parent" ? "parent was destroyed" : "child was closed",
                    reported(report, "destroy_ms"));
    }
}

TEST(PreviewInHost, EmptyClientAreaEndsTheModule) {
    const Report report = runPanel("/p ", "caption", 240, 0, "redraw");
    EXPECT_EQ(reported(report, "panel_exit_code"), 0);
    EXPECT_EQ(reported(report, "child_found"), 1);
    EXPECT_EQ(reported(report, "ended"), 1);
    EXPECT_EQ(reported(report, "exit_code"), 0);
    EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
    std::printf("[ preview  ] empty client area: the module ended %lld ms after the redraw\n",
                reported(report, "end_ms"));
}

// No parent, or a dead one: the module makes no window, so none shows, not even for a
// moment, and ends by itself with 0.
TEST(Preview, NoParentWindowMakesNoWindowAndEndsWithZero) {
    const HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    for (const std::string& tail : {std::string("/p 0"), "/l:" + testprocess::windowNumber(gone)}) {
        const DWORD start = GetTickCount();
        const testprocess::WatchedRun run = testprocess::runModule(tail);
        EXPECT_TRUE(run.watched) << tail << ": no hook for the windows it makes";
        EXPECT_EQ(run.windows, std::vector<std::string>{}) << tail << ": windows were made";
        EXPECT_TRUE(run.outcome.endedByItself) << tail;
        EXPECT_EQ(run.outcome.exitCode, 0u) << tail;
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{}) << tail;
        std::printf("[ preview  ] %s: ended after %lu ms\n", tail.c_str(), elapsedSince(start));
    }
}

// The whole screen, as it shows now.
Pixels screenPixels() {
    RECT screen;
    GetClientRect(GetDesktopWindow(), &screen);
    const HDC dc = GetDC(nullptr);
    const Pixels pixels = testpreview::capture(dc, 0, 0, screen.right, screen.bottom);
    ReleaseDC(nullptr, dc);
    return pixels;
}

HBITMAP builtInPicture() {
    static HBITMAP picture = [] {
        const HMODULE file = LoadLibraryExA(testprocess::modulePath().c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        return LoadBitmapA(file, MAKEINTRESOURCEA(outside::kBuiltInPictureResource));
    }();
    return picture;
}

// The test picture of four quadrants, which the tank picture files show.
HBITMAP tankPicture() {
    static HBITMAP picture = static_cast<HBITMAP>(
        LoadImageA(nullptr, testpreview::testPicture("quad24.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    return picture;
}

// A picture as it shows stretched over the whole screen.
Pixels overTheScreen(HBITMAP picture) {
    RECT screen;
    GetClientRect(GetDesktopWindow(), &screen);
    return testpreview::stretched(picture, screen.right, screen.bottom);
}

Pixels builtInOverTheScreen() { return overTheScreen(builtInPicture()); }

// How far `screen` is from the tank picture: at `tolerance` 0 the pixels that differ from
// the quadrant picture stretched over the screen, else (a lossy JPEG) the middles of the
// quadrants that differ by more than that. Empty when it is the tank picture.
std::string offTheTankPicture(const Pixels& screen, int tolerance) {
    if (tolerance != 0) return testpreview::quadrantMismatches(screen, false, tolerance);
    static const Pixels tank = overTheScreen(tankPicture());
    const size_t apart = differingPixels(screen, tank);
    return apart == 0 ? "" : std::to_string(apart) + " pixels";
}

// Which whole picture `screen` shows: "the tank picture", "the built-in picture" (every
// pixel), or "" for neither.
std::string wholePicture(const Pixels& screen, const Pixels& builtIn, int tolerance) {
    if (offTheTankPicture(screen, tolerance).empty()) return "the tank picture";
    if (differingPixels(screen, builtIn) == 0) return "the built-in picture";
    return "";
}

// Reads the screen now and then until it shows a whole picture, while `module` runs and for
// at most a minute: a preview paints once it has chosen its picture, which takes a while on
// a 32-bit CPU that is emulated. Gives the last screen.
Pixels waitForWholePicture(HANDLE module, const Pixels& builtIn, int tolerance) {
    Pixels screen;
    testprocess::waitWhileRunning(
        module, [&] { return !wholePicture(screen = screenPixels(), builtIn, tolerance).empty(); }, 60000, 200);
    return screen;
}

// The module's child over the desktop, a top-level window of the module's.
HWND waitForChildOnTheDesktop(const PROCESS_INFORMATION& module) {
    return testprocess::waitForVisibleWindow(module, kChildWaitMs);
}

// The module's whole command line for a preview with the desktop window as its parent.
std::string desktopPreviewCommandLine() {
    return "\"" + testprocess::modulePath() + "\" " + testprocess::desktopPreviewTail();
}

struct StorageCase {
    const char* what;
    const char* storage;  // nullptr: no Storage.xml
    const char* picture;  // put into the product's data folder, or nullptr
    int tolerance;        // -1: the built-in picture is expected; else the tank picture (offTheTankPicture)
    // Writes the picture there; nullptr: the test picture of that name is copied.
    bool (*write)(const std::string& path) = nullptr;
};

// The module over the desktop, with the data folder as `c` says: its child covers the screen
// and shows the expected picture until the child is closed, and the module then ends with 0.
void expectPainted(const StorageCase& c) {
    SCOPED_TRACE(c.what);
    const OnScopeExit removeTankPicture(testpreview::removeDataFolder);
    testpreview::removeDataFolder();
    if (c.storage) {
        ASSERT_TRUE(testpreview::writeStorage(c.storage));
    }
    if (c.picture) {
        const std::string placed = testpreview::productDataFolder() + c.picture;
        ASSERT_TRUE(c.write ? c.write(placed)
                            : CopyFileA(testpreview::testPicture(c.picture).c_str(), placed.c_str(), FALSE) != FALSE);
    }
    const Pixels builtIn = builtInOverTheScreen();
    const std::string& module = testprocess::modulePath();
    testprocess::OwnedProcess preview;
    ASSERT_TRUE(testprocess::start(module, desktopPreviewCommandLine(), preview.info));
    const HWND child = waitForChildOnTheDesktop(preview.info);
    ASSERT_NE(child, nullptr) << "no child window; " << testprocess::howItStands(preview.info.hProcess, "the module");
    EXPECT_EQ(classOf(child), outside::kPreviewWindowClass);

    const int tolerance = c.tolerance < 0 ? 0 : c.tolerance;
    const Pixels screen = waitForWholePicture(preview.info.hProcess, builtIn, tolerance);
    EXPECT_EQ(wholePicture(screen, builtIn, tolerance), c.tolerance < 0 ? "the built-in picture" : "the tank picture")
        << differingPixels(screen, builtIn) << " pixels off the built-in picture; off the tank picture at "
        << offTheTankPicture(screen, tolerance);
    EXPECT_EQ(WaitForSingleObject(preview.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the module ended before its child was closed";

    PostMessageA(child, WM_CLOSE, 0, 0);
    const DWORD closed = GetTickCount();
    const testprocess::Outcome outcome = testprocess::finish(preview.info, 30000, 5000);
    const DWORD endMs = elapsedSince(closed);
    EXPECT_TRUE(outcome.endedByItself);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
    std::printf("[ preview  ] %s: the module ended %lu ms after its child was closed\n", c.what, endMs);
}

const std::string kMarkerLine = std::string("<item name=\"") + outside::kTankPictureMarker + "\" value=";

// The BMP test picture under the name the case gives it.
bool copyBmpTestPicture(const std::string& path) {
    return CopyFileA(testpreview::testPicture("quad24.bmp").c_str(), path.c_str(), FALSE) != FALSE;
}

TEST(PreviewOnDesktop, PaintsThePictureStretchedOverTheScreen) {
    const std::string naming = std::string(kMarkerLine) + "\"quad24.bmp\"/>\r\n";
    const std::string namingJpeg = std::string("<storage>\r\n") + kMarkerLine + "'quad.jpg'/>\r\n</storage>\r\n";
    const std::string noMarker = "<storage>\r\n<item name=\"tank\" value=\"quad24.bmp\"/>\r\n</storage>\r\n";
    const std::string missing = std::string(kMarkerLine) + "\"missing.bmp\"/>\r\n";
    const std::string empty = std::string(kMarkerLine) + "\"\"/>\r\n";
    const std::string apostrophe = std::string(kMarkerLine) + "\"Nemo's reef.bmp\"/>\r\n";
    const StorageCase cases[] = {
        {"tank picture, BMP", naming.c_str(), "quad24.bmp", 0},
        {"tank picture, JPEG", namingJpeg.c_str(), "quad.jpg", 24},
        {"no Storage.xml", nullptr, nullptr, -1},
        {"no marker line", noMarker.c_str(), "quad24.bmp", -1},
        {"a picture that is not there", missing.c_str(), nullptr, -1},
        {"the empty name", empty.c_str(), "quad24.bmp", -1},
        {"an apostrophe in a name between double quotes", apostrophe.c_str(), "Nemo's reef.bmp", 0,
         copyBmpTestPicture},
    };
    for (const StorageCase& c : cases) expectPainted(c);
}

// An icon, a cursor and the two metafile forms load as pictures, but none of them is a
// bitmap that a paint could stretch: the built-in picture shows instead, until the child is
// closed.
TEST(PreviewOnDesktop, PicturesThatAreNoBitmapShowTheBuiltIn) {
    for (const testpreview::NoBitmapPicture& picture : testpreview::kNoBitmapPictures) {
        const std::string storage = std::string(kMarkerLine) + "\"" + picture.file + "\"/>\r\n";
        expectPainted({picture.file, storage.c_str(), picture.file, -1, picture.write});
    }
}

// The user's temporary folder named in letters that the ANSI code page lacks, beside one in
// letters it holds: the preview paints the tank picture either way, and "~123.bmp" lands in
// that very folder. The module takes the folder as TMP and TEMP from the environment it
// inherits from this program: on both Wines a process takes its environment from the one that
// starts it, and a value this program set under HKCU\Environment would not reach it.
TEST(PreviewOnDesktop, PaintsTheTankPictureWhateverLettersTheTemporaryFolderHolds) {
    const std::string misfit = testpreview::codePageMisfitsTheCases();
    if (!misfit.empty()) GTEST_SKIP() << misfit;
    const std::string naming = std::string(kMarkerLine) + "\"quad24.bmp\"/>\r\n";
    for (const testpreview::TemporaryFolderCase& c : testpreview::kTemporaryFolderCases) {
        const testpreview::TemporaryFolderNamed temporary(c.name);
        ASSERT_FALSE(temporary.folder().empty()) << c.what << ": the folder could not be made";
        expectPainted({c.what, naming.c_str(), "quad24.bmp", 0});
        EXPECT_EQ(testpreview::readFile(temporary.convertedPicture()).substr(0, 2), "BM")
            << c.what << ": no ~123.bmp in the folder";
    }
}

const uint32_t kCover = 0xFF00FF;  // magenta, which neither picture holds

// Whether `upper` lies above `lower` among the top-level windows.
bool isAbove(HWND upper, HWND lower) {
    for (HWND below = GetWindow(upper, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == lower) return true;
    return false;
}

// Covers the whole screen, over every window, with a colour that neither picture holds, until
// the screen shows no whole picture, so that a picture shown after that has been painted
// afresh. Gives "" then, or the whole picture that still shows after 10 s.
std::string coverTheScreen(const Pixels& builtIn) {
    std::string shown;
    testprocess::waitUntil([&] {
        RECT screen;
        GetClientRect(GetDesktopWindow(), &screen);
        const HDC dc = GetDC(nullptr);
        const HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &screen, magenta);
        DeleteObject(magenta);
        ReleaseDC(nullptr, dc);
        shown = wholePicture(screenPixels(), builtIn, 0);
        return shown.empty();
    });
    return shown;
}

// Reads the screen now and then while `module` runs, for at most 10 s, until no pixel of the
// cover is left and two reads in a row agree: the preview has painted over the whole screen.
// Gives the last screen.
Pixels waitForThePaintOverTheCover(HANDLE module) {
    Pixels screen, before;
    testprocess::waitWhileRunning(
        module,
        [&] {
            before = screen;
            screen = screenPixels();
            return std::find(screen.rgb.begin(), screen.rgb.end(), kCover) == screen.rgb.end() &&
                   screen.rgb == before.rgb;
        },
        10000, 200);
    return screen;
}

// Two previews started at the same moment, with a tank picture named in Storage.xml: both
// convert it through the same "~123.bmp". Both are made suspended and let go together, so
// that their conversions overlap as closely as the platform allows; three times over, as
// the overlap is a matter of timing. Both children cover the whole screen, so the one on top
// shows: each in turn is raised, read, and closed. Each must paint over the whole screen and
// end with 0. What it paints is the tank picture, or the built-in one when the other's conversion
// left no picture to read back, or, when it read back a "~123.bmp" the other was still
// writing, the part of the tank picture written by then (under Wine a cut BMP loads); the
// log names which. Before each is read the screen is covered and its child asked to paint
// again, so that what shows is its own painting, not what the other left on the screen.
void expectTwoPreviewsPaintAndEnd(int attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // The screen is painted over below; every window paints itself again afterwards.
    const OnScopeExit repaintTheScreen(
        [] { RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN); });
    const Pixels builtIn = builtInOverTheScreen();
    const std::string& module = testprocess::modulePath();
    testprocess::OwnedProcess previews[2];
    for (testprocess::OwnedProcess& preview : previews)
        ASSERT_TRUE(testprocess::start(module, desktopPreviewCommandLine(), preview.info, "", CREATE_SUSPENDED));
    for (testprocess::OwnedProcess& preview : previews) ResumeThread(preview.info.hThread);

    // Both children must be there before the first is closed.
    HWND children[2] = {};
    for (int i = 0; i < 2; ++i) {
        children[i] = waitForChildOnTheDesktop(previews[i].info);
        ASSERT_NE(children[i], nullptr) << "preview " << i + 1 << ": no child window; "
                                        << testprocess::howItStands(previews[i].info.hProcess, "the module");
        EXPECT_EQ(classOf(children[i]), outside::kPreviewWindowClass) << "preview " << i + 1;
    }
    const int top = isAbove(children[1], children[0]) ? 1 : 0;
    for (const int i : {top, 1 - top}) {
        // The one to read is raised first: the two may have changed places since they appeared.
        SetWindowPos(children[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_EQ(coverTheScreen(builtIn), "") << "preview " << i + 1 << ": the screen, painted over, still shows it";
        RedrawWindow(children[i], nullptr, nullptr, RDW_INVALIDATE);
        const Pixels screen = waitForThePaintOverTheCover(previews[i].info.hProcess);
        const size_t coverLeft = static_cast<size_t>(std::count(screen.rgb.begin(), screen.rgb.end(), kCover));
        EXPECT_EQ(coverLeft, 0u) << "preview " << i + 1 << ": pixels of the cover left, not painted over";
        const std::string shown = wholePicture(screen, builtIn, 0);
        std::printf("[ preview  ] attempt %d: preview %d of 2 to be closed shows %s\n", attempt, i == top ? 1 : 2,
                    !shown.empty()   ? shown.c_str()
                    : coverLeft == 0 ? "neither whole picture (a \"~123.bmp\" read back while the other wrote it)"
                                     : "the cover");
        PostMessageA(children[i], WM_CLOSE, 0, 0);
        const testprocess::Outcome outcome = testprocess::finish(previews[i].info, 30000, 5000);
        EXPECT_TRUE(outcome.endedByItself) << "preview " << i + 1;
        EXPECT_EQ(outcome.exitCode, 0u) << "preview " << i + 1;
    }
}

TEST(PreviewOnDesktop, TwoPreviewsAtOnceBothPaintAndEnd) {
    const OnScopeExit removeTankPicture(testpreview::removeDataFolder);
    testpreview::removeDataFolder();
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    for (int attempt = 1; attempt <= 3; ++attempt) expectTwoPreviewsPaintAndEnd(attempt);
}

// The preview the way the Display control panel shows it: the parent is a window of another
// process (the stand-in), and its pixels are read from the screen. Wine 8 never shows what a
// child draws over another process's window (docs/wine-differences.md, "A child window over a
// window of another process": the screen keeps the parent's own background), so these tests
// run on Windows and from Wine 10 on; on Wine 8 the desktop-window tests above show the
// painting instead.
bool childrenShowOverOtherProcessesWindows() {
    const int wine = wineMajorVersion();
    return wine == 0 || wine >= 10;  // no Wine: Windows, which shows them
}

// What the screen shows of a window's client area.
Pixels clientPixels(HWND of) {
    RECT client;
    GetClientRect(of, &client);
    POINT origin = {0, 0};
    ClientToScreen(of, &origin);
    GdiFlush();
    Sleep(100);
    const HDC screen = GetDC(nullptr);
    const Pixels pixels = testpreview::capture(screen, origin.x, origin.y, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool oneColour(const Pixels& pixels) {
    return std::all_of(pixels.rgb.begin(), pixels.rgb.end(), [&](uint32_t v) { return v == pixels.rgb[0]; });
}

// What a correct preview looks like depends on the Wine: Wine 10 smooths a stretch drawn
// into a child window over another process's window, whatever the stretch mode. So the
// reference is the same stretch drawn on the same Wine in the same arrangement: a second
// stand-in window in a process of its own (the stand-in with no module), moved beside the
// first, and a child of the test's made in it as the module makes its own.
struct ReferencePreview {
    PROCESS_INFORMATION host = {};
    HWND parent = nullptr;
    HWND child = nullptr;

    ReferencePreview(const char* frame, int width, int height) {
        const std::string commandLine = "\"" + panelProgram() + "\" none \"/p \" " + frame + " " +
                                        std::to_string(width) + " " + std::to_string(height) + " hold";
        if (!testprocess::start(panelProgram(), commandLine, host)) return;
        testprocess::waitUntil([&] { return (parent = testprocess::visibleWindowOf(host.dwProcessId)) != nullptr; },
                               60000);
        if (!parent) return;
        SetWindowPos(parent, nullptr, 700, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PreviewReference";
        RegisterClassA(&windowClass);
        RECT bounds;
        GetWindowRect(parent, &bounds);
        child = CreateWindowExA(0, "PreviewReference", "", WS_CHILD | WS_VISIBLE, 0, 0, bounds.right - bounds.left,
                                bounds.bottom - bounds.top, parent, nullptr, windowClass.hInstance, nullptr);
    }
    ~ReferencePreview() {
        if (child) DestroyWindow(child);
        if (parent) PostMessageA(parent, WM_CLOSE, 0, 0);
        if (host.hProcess) testprocess::finish(host, 10000, 5000);
    }

    void grow(int by) {
        RECT bounds;
        GetWindowRect(parent, &bounds);
        SetWindowPos(parent, nullptr, 0, 0, bounds.right - bounds.left + by, bounds.bottom - bounds.top + by,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Paints the picture over the parent's client area as the module does and reads that area
    // back from the screen, again until two readings agree and show more than one colour: a
    // window shows only once its thread has handled its messages, done here between paints.
    Pixels show(HBITMAP picture) {
        Pixels previous, shown;
        const DWORD start = GetTickCount();
        do {
            previous = shown;
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            paint(picture);
            shown = clientPixels(parent);
        } while ((differingPixels(shown, previous) != 0 || oneColour(shown)) && elapsedSince(start) < 20000);
        return shown;
    }

    void paint(HBITMAP picture) {
        RECT client;
        GetClientRect(parent, &client);
        BITMAP info = {};
        GetObjectA(picture, sizeof info, &info);
        const HDC dc = GetDC(child);
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ previous = SelectObject(memory, picture);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(child, dc);
    }
};

// The part of `pixels` from its top left corner, `width` x `height`.
Pixels topLeft(const Pixels& pixels, int width, int height) {
    Pixels part;
    part.width = std::min(width, pixels.width);
    part.height = std::min(height, pixels.height);
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) part.rgb.push_back(pixels.at(x, y));
    return part;
}

// Polls the host's client area (the part the child covers) until it shows `expected`,
// asking the child to paint again now and then; gives the number of pixels apart at the end.
size_t waitForHostToShow(HWND host, HWND child, const Pixels& expected, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    size_t apart = 0;
    for (int round = 1;; ++round) {
        const Pixels shown = topLeft(clientPixels(host), expected.width, expected.height);
        apart = differingPixels(shown, expected, 2);  // a rounding step apart is the same
        if (apart == 0 || elapsedSince(start) > timeoutMs) return apart;
        // After the host grows, Wine 10 may paint the host's background over the child
        // without asking the child to paint again; a Display control panel never grows its
        // preview window, so the test asks for the paint itself.
        if (round % 5 == 0) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE);
        Sleep(200);
    }
}

// The module's child in `host`: a visible child at the top left of the host's client area
// with the size of the host's window.
void expectChildCoversHost(HWND host, HWND child) {
    const LONG shown = WS_CHILD | WS_VISIBLE;
    EXPECT_TRUE(testprocess::waitUntil([&] { return GetWindowLongA(child, GWL_STYLE) == shown; }));
    RECT hostWindow, childWindow;
    GetWindowRect(host, &hostWindow);
    GetWindowRect(child, &childWindow);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&childWindow), 2);
    EXPECT_EQ(childWindow.left, 0);
    EXPECT_EQ(childWindow.top, 0);
    EXPECT_EQ(childWindow.right - childWindow.left, hostWindow.right - hostWindow.left);
    EXPECT_EQ(childWindow.bottom - childWindow.top, hostWindow.bottom - hostWindow.top);
}

// The host's client area shows `picture` stretched over it as the reference does, and after
// the host grows by `growBy` pixels both ways (when not 0) the area the child covers shows the
// picture stretched over the grown client area, the child keeping its size. Only where the
// platform shows a child's drawing over another process's window.
void expectChildShowsPicture(HWND host, HWND child, const char* frame, HBITMAP picture, int growBy) {
    RECT hostWindow, childWindow, client;
    GetWindowRect(host, &hostWindow);
    GetWindowRect(child, &childWindow);
    const int childWidth = childWindow.right - childWindow.left, childHeight = childWindow.bottom - childWindow.top;
    GetClientRect(host, &client);
    ReferencePreview reference(frame, client.right, client.bottom);
    ASSERT_NE(reference.child, nullptr);
    const Pixels expected = reference.show(picture);
    ASSERT_EQ(expected.width, client.right);
    // A blank reference would make any blank preview look right.
    ASSERT_FALSE(oneColour(expected)) << "the reference shows no picture";
    EXPECT_EQ(waitForHostToShow(host, child, expected, 60000), 0u) << "the first paint";
    if (growBy == 0) return;
    SetWindowPos(host, nullptr, 0, 0, hostWindow.right - hostWindow.left + growBy,
                 hostWindow.bottom - hostWindow.top + growBy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    reference.grow(growBy);
    const Pixels grown = topLeft(reference.show(picture), childWidth, childHeight);
    EXPECT_EQ(waitForHostToShow(host, child, grown, 60000), 0u) << "after the host grew";
    RECT after;
    GetWindowRect(child, &after);
    EXPECT_EQ(after.right - after.left, childWidth);
}

struct HostCase {
    const char* what;
    const char* frame;
    bool tankPicture;
    int growBy;  // pixels the host's window grows by after the first paint, both ways
};

// The module started by the Display control panel stand-in over its window, which the test
// then looks at, grows, and ends by closing the child.
void expectHostShowsPicture(const HostCase& c) {
    SCOPED_TRACE(c.what);
    const OnScopeExit removeTankPicture(testpreview::removeDataFolder);
    testpreview::removeDataFolder();
    if (c.tankPicture) {
        ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    }
    const HBITMAP picture = c.tankPicture ? tankPicture() : builtInPicture();
    ASSERT_NE(picture, nullptr);

    testprocess::OwnedProcess panel;
    ASSERT_TRUE(startPanel("/p ", c.frame, 240, 180, "hold", panel.info));
    HWND host = nullptr;
    const HWND child = testprocess::waitForWindow(
        panel.info.hProcess,
        [&] {
            host = testprocess::visibleWindowOf(panel.info.dwProcessId);
            return host ? GetWindow(host, GW_CHILD) : nullptr;
        },
        kChildWaitMs);
    ASSERT_NE(child, nullptr) << "no child window; " << howThePanelsModuleStands(panel.info.hProcess);
    EXPECT_EQ(classOf(child), outside::kPreviewWindowClass);
    expectChildCoversHost(host, child);
    expectChildShowsPicture(host, child, c.frame, picture, c.growBy);
    PostMessageA(child, WM_CLOSE, 0, 0);
    const Report report = finishPanel(panel.info);
    EXPECT_EQ(reported(report, "ended"), 1);
    EXPECT_EQ(reported(report, "exit_code"), 0);
    EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
}

TEST(PreviewInHost, ClientAreaShowsThePictureStretchedToIt) {
    if (!childrenShowOverOtherProcessesWindows())
        GTEST_SKIP() << "this Wine does not show a child window's drawing over another process's window";
    const HostCase cases[] = {
        {"built-in picture, bare parent", "none", false, 0},
        {"built-in picture, parent with caption and border", "caption", false, 0},
        {"tank picture, bare parent", "none", true, 0},
        {"tank picture, parent with caption and border", "caption", true, 0},
        {"built-in picture, parent grows", "none", false, 60},
        {"tank picture, parent with caption grows", "caption", true, 60},
    };
    for (const HostCase& c : cases) expectHostShowsPicture(c);
}

// A host window whose handle has ten digits, as the system gives once the handle's slot has
// been reused often enough: the module takes the number, places its child over the whole
// window as with any other host, and ends with 0 once the child is closed; `inTheChild` runs
// on the child before that. The host belongs to this process (see ten_digit_window.h).
void expectPreviewInTenDigitHost(const std::function<void(HWND host, HWND child)>& inTheChild) {
    const HWND host = tendigit::hostWindow();
    ASSERT_NE(host, nullptr) << "no window with a ten-digit handle";
    const std::string tail = "/p " + testprocess::windowNumber(host);
    ASSERT_EQ(tail.size(), 13u) << tail;
    SCOPED_TRACE(tail);
    testpreview::removeDataFolder();
    // Shown for this test only: hidden, it stays out of the screen that other tests read.
    SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    const OnScopeExit hideHost([host] { ShowWindow(host, SW_HIDE); });

    const std::string& module = testprocess::modulePath();
    testprocess::OwnedProcess preview;
    ASSERT_TRUE(testprocess::start(module, "\"" + module + "\" " + tail, preview.info));
    const HWND child =
        testprocess::waitForWindow(preview.info.hProcess, [host] { return GetWindow(host, GW_CHILD); }, kChildWaitMs);
    ASSERT_NE(child, nullptr) << "no child window; " << testprocess::howItStands(preview.info.hProcess, "the module");
    EXPECT_EQ(classOf(child), outside::kPreviewWindowClass);
    expectChildCoversHost(host, child);
    inTheChild(host, child);
    PostMessageA(child, WM_CLOSE, 0, 0);
    const testprocess::Outcome outcome = testprocess::finish(preview.info, 30000, 5000);
    EXPECT_TRUE(outcome.endedByItself);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
}

TEST(PreviewInHost, HostWithATenDigitHandle) {
    expectPreviewInTenDigitHost([](HWND, HWND) {});
}

// The same, and the child paints the built-in picture over the host, where the platform
// shows it (as above).
TEST(PreviewInHost, HostWithATenDigitHandleShowsTheBuiltInPicture) {
    if (!childrenShowOverOtherProcessesWindows())
        GTEST_SKIP() << "this Wine does not show a child window's drawing over another process's window";
    expectPreviewInTenDigitHost(
        [](HWND host, HWND child) { expectChildShowsPicture(host, child, "none", builtInPicture(), 0); });
}

// Part of the quick pass over every mode (--gtest_filter='Smoke*'); a GIF tank picture here.
TEST(Smoke, PreviewPaintsTheBuiltInAndTheTankPicture) {
    const std::string naming = std::string(kMarkerLine) + "\"quad.gif\"/>\r\n";
    expectPainted({"built-in picture", nullptr, nullptr, -1});
    expectPainted({"tank picture, GIF", naming.c_str(), "quad.gif", 0});
}

}  // namespace
