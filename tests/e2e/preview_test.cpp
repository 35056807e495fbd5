// The preview as the system drives it: the built module started with "/p" and a window
// number. A host program of ours owns the parent window in a process of its own, as the
// Display control panel would; the painted pixels are read from the screen with the
// desktop window as the parent, since Wine does not show what a child draws over another
// process's window.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "preview_fixture.h"
#include "process_hygiene.h"
#include "saver_process.h"

namespace {

using testpreview::Pixels;

const char kPreviewClass[] = "DidiSaverWindowClass";

std::string number(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

DWORD elapsedSince(DWORD start) { return GetTickCount() - start; }

// The host's report: key=value lines.
std::map<std::string, long long> runHost(const std::string& switchText, const char* frame, int width, int height,
                                         const char* ending) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string report = std::string(folder) + "preview-host-report.txt";
    DeleteFileA(report.c_str());
    const std::string host = testpreview::fromUnixPath(SAVER_PREVIEW_HOST);
    const std::string commandLine = "\"" + host + "\" \"" + saverproc::windowsPath(saverproc::modulePath()) +
                                    "\" \"" + switchText + "\" " + frame + " " + std::to_string(width) + " " +
                                    std::to_string(height) + " " + ending + " \"" + report + "\"";
    PROCESS_INFORMATION pi = {};
    std::map<std::string, long long> values;
    if (!saverproc::start(host, commandLine, pi)) return values;
    const saverproc::Outcome outcome = saverproc::finish(pi, 300000, 10000);
    values["host_ended"] = outcome.endedByItself;
    const std::string text = testpreview::readFile(report);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    DeleteFileA(report.c_str());
    return values;
}

// The child appears at the top left of the parent's client area with the size of the
// parent's window, and the module ends with 0 soon after its parent or its child goes.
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
        auto report = runHost(c.switchText, c.frame, 240, 180, c.ending);
        EXPECT_EQ(report["host_ended"], 1) << what;
        ASSERT_EQ(report["child_found"], 1) << what;
        EXPECT_EQ(report["child_x"], 0) << what;
        EXPECT_EQ(report["child_y"], 0) << what;
        EXPECT_EQ(report["child_width"], report["parent_width"]) << what;
        EXPECT_EQ(report["child_height"], report["parent_height"]) << what;
        EXPECT_EQ(report["child_style"], static_cast<long long>(WS_CHILD | WS_VISIBLE)) << what;
        EXPECT_EQ(report["ended"], 1) << what;
        EXPECT_EQ(report["exit_code"], 0) << what;
        EXPECT_LT(report["end_ms"], 5000) << what;
        EXPECT_EQ(hygiene::endLeftoverProcesses(), std::vector<std::string>{}) << what;
        std::printf("[ preview  ] %s: the module ended %lld ms after the %s (DestroyWindow took %lld ms)\n",
                    what.c_str(), report["end_ms"],
                    std::string(c.ending) == "destroy-parent" ? "parent was destroyed" : "child was closed",
                    report["destroy_ms"]);
    }
}

TEST(PreviewInHost, EmptyClientAreaEndsTheModule) {
    auto report = runHost("/p ", "caption", 240, 0, "redraw");
    EXPECT_EQ(report["host_ended"], 1);
    EXPECT_EQ(report["child_found"], 1);
    EXPECT_EQ(report["ended"], 1);
    EXPECT_EQ(report["exit_code"], 0);
    EXPECT_EQ(hygiene::endLeftoverProcesses(), std::vector<std::string>{});
    std::printf("[ preview  ] empty client area: the module ended %lld ms after the redraw\n", report["end_ms"]);
}

TEST(Preview, NoParentWindowEndsAtOnce) {
    const HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    for (const std::string& tail : {std::string("/p 0"), "/l:" + number(gone)}) {
        const DWORD start = GetTickCount();
        const saverproc::Outcome outcome = saverproc::runModule(tail, 30000);
        EXPECT_TRUE(outcome.endedByItself) << tail;
        EXPECT_EQ(outcome.exitCode, 0u) << tail;
        EXPECT_EQ(hygiene::endLeftoverProcesses(), std::vector<std::string>{}) << tail;
        std::printf("[ preview  ] %s: ended after %lu ms\n", tail.c_str(), elapsedSince(start));
    }
}

// What the module paints over the whole screen when its parent is the desktop window.
struct DesktopPreview {
    bool childFound = false;
    Pixels screen;
    bool ended = false;
    DWORD exitCode = 0;
    DWORD endMs = 0;
};

// Starts the module over the desktop, waits for its child and for the screen to show
// `expected` (or gives the last screen after a while), closes the child and waits for the end.
DesktopPreview previewOnDesktop(const std::function<bool(const Pixels&)>& expected) {
    DesktopPreview result;
    const std::string module = saverproc::windowsPath(saverproc::modulePath());
    PROCESS_INFORMATION pi = {};
    if (!saverproc::start(module, "\"" + module + "\" /p " + number(GetDesktopWindow()), pi)) return result;
    HWND child = nullptr;
    const DWORD start = GetTickCount();
    while (!child && elapsedSince(start) < 600000 && WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT)
        child = FindWindowA(kPreviewClass, nullptr);
    result.childFound = child != nullptr;
    if (child) {
        RECT screen;
        GetClientRect(GetDesktopWindow(), &screen);
        const DWORD shown = GetTickCount();
        do {
            Sleep(200);
            const HDC dc = GetDC(nullptr);
            result.screen = testpreview::capture(dc, 0, 0, screen.right, screen.bottom);
            ReleaseDC(nullptr, dc);
        } while (!expected(result.screen) && elapsedSince(shown) < 120000);
        PostMessageA(child, WM_CLOSE, 0, 0);
    }
    const DWORD closed = GetTickCount();
    const saverproc::Outcome outcome = saverproc::finish(pi, 30000, 5000);
    result.endMs = elapsedSince(closed);
    result.ended = outcome.endedByItself;
    result.exitCode = outcome.exitCode;
    return result;
}

HBITMAP builtInPicture() {
    static HBITMAP picture = [] {
        const HMODULE file = LoadLibraryExA(saverproc::windowsPath(saverproc::modulePath()).c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        return LoadBitmapA(file, MAKEINTRESOURCEA(132));
    }();
    return picture;
}

struct StorageCase {
    const char* what;
    const char* storage;  // nullptr: no Storage.xml
    const char* picture;  // copied into the product's data folder, or nullptr
    int tolerance;        // -1: the built-in picture is expected, else the quadrants
};

void expectPainted(const StorageCase& c) {
    testpreview::removeDataFolder();
    if (c.storage) {
        ASSERT_TRUE(testpreview::writeStorage(c.storage)) << c.what;
    }
    if (c.picture) {
        ASSERT_TRUE(CopyFileA(testpreview::testPicture(c.picture).c_str(),
                              (testpreview::productDataFolder() + c.picture).c_str(), FALSE))
            << c.what;
    }
    RECT screen;
    GetClientRect(GetDesktopWindow(), &screen);
    const bool builtIn = c.tolerance < 0;
    const Pixels expectedBuiltIn = builtIn ? testpreview::stretched(builtInPicture(), screen.right, screen.bottom) : Pixels{};
    const auto matches = [&](const Pixels& p) {
        return builtIn ? testpreview::differingPixels(p, expectedBuiltIn) == 0
                       : testpreview::quadrantMismatches(p, c.tolerance == 0, c.tolerance).empty();
    };
    const DesktopPreview preview = previewOnDesktop(matches);
    ASSERT_TRUE(preview.childFound) << c.what;
    if (builtIn) {
        EXPECT_EQ(testpreview::differingPixels(preview.screen, expectedBuiltIn), 0u) << c.what;
    } else {
        EXPECT_EQ(testpreview::quadrantMismatches(preview.screen, c.tolerance == 0, c.tolerance), "") << c.what;
    }
    EXPECT_TRUE(preview.ended) << c.what;
    EXPECT_EQ(preview.exitCode, 0u) << c.what;
    EXPECT_EQ(hygiene::endLeftoverProcesses(), std::vector<std::string>{}) << c.what;
    std::printf("[ preview  ] %s: the module ended %lu ms after its child was closed\n", c.what, preview.endMs);
    testpreview::removeDataFolder();
}

const char kMarkerLine[] = "<item name=\"screensaver tank file\" value=";

TEST(PreviewOnDesktop, PaintsThePictureStretchedOverTheScreen) {
    const std::string naming = std::string(kMarkerLine) + "\"quad24.bmp\"/>\r\n";
    const std::string namingJpeg = std::string("<storage>\r\n") + kMarkerLine + "'quad.jpg'/>\r\n</storage>\r\n";
    const std::string noMarker = "<storage>\r\n<item name=\"tank\" value=\"quad24.bmp\"/>\r\n</storage>\r\n";
    const std::string missing = std::string(kMarkerLine) + "\"missing.bmp\"/>\r\n";
    const std::string empty = std::string(kMarkerLine) + "\"\"/>\r\n";
    const StorageCase cases[] = {
        {"tank picture, BMP", naming.c_str(), "quad24.bmp", 0},
        {"tank picture, JPEG", namingJpeg.c_str(), "quad.jpg", 24},
        {"no Storage.xml", nullptr, nullptr, -1},
        {"no marker line", noMarker.c_str(), "quad24.bmp", -1},
        {"a picture that is not there", missing.c_str(), nullptr, -1},
        {"the empty name", empty.c_str(), "quad24.bmp", -1},
    };
    for (const StorageCase& c : cases) expectPainted(c);
}

// Two previews started at the same moment, with a tank picture named in Storage.xml: both
// convert it through the same "~123.bmp". Both are made suspended and let go together, so
// that their conversions overlap as closely as the platform allows; three times over, as
// the overlap is a matter of timing. Both children cover the whole screen, so the one on top
// shows; once it is closed the other shows. Each must show a whole picture (the tank
// picture, or the built-in one should the other's conversion have got in the way) and end
// with 0.
void expectTwoPreviewsPaintAndEnd(int attempt) {
    RECT screen;
    GetClientRect(GetDesktopWindow(), &screen);
    const Pixels builtIn = testpreview::stretched(builtInPicture(), screen.right, screen.bottom);
    const auto shows = [&](const Pixels& p) -> const char* {
        if (testpreview::quadrantMismatches(p, true).empty()) return "the tank picture";
        if (testpreview::differingPixels(p, builtIn) == 0) return "the built-in picture";
        return nullptr;
    };

    const std::string module = saverproc::windowsPath(saverproc::modulePath());
    std::string commandLine = "\"" + module + "\" /p " + number(GetDesktopWindow());
    PROCESS_INFORMATION previews[2] = {};
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    for (PROCESS_INFORMATION& pi : previews)
        ASSERT_TRUE(CreateProcessA(module.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &pi));
    for (PROCESS_INFORMATION& pi : previews) ResumeThread(pi.hThread);

    for (int round = 0; round < 2; ++round) {
        HWND top = nullptr;
        const DWORD start = GetTickCount();
        // Both children must be there before the first is closed.
        while (elapsedSince(start) < 120000) {
            top = FindWindowA(kPreviewClass, nullptr);
            const HWND other = top ? FindWindowExA(nullptr, top, kPreviewClass, nullptr) : nullptr;
            if (top && (round == 1 || other)) break;
            Sleep(50);
        }
        ASSERT_NE(top, nullptr) << "attempt " << attempt << ", round " << round;
        const char* shown = nullptr;
        const DWORD found = GetTickCount();
        do {
            Sleep(200);
            const HDC dc = GetDC(nullptr);
            shown = shows(testpreview::capture(dc, 0, 0, screen.right, screen.bottom));
            ReleaseDC(nullptr, dc);
        } while (!shown && elapsedSince(found) < 60000);
        EXPECT_NE(shown, nullptr) << "attempt " << attempt << ", round " << round << ": no whole picture";
        DWORD owner = 0;
        GetWindowThreadProcessId(top, &owner);
        std::printf("[ preview  ] attempt %d: preview %d of 2 to be closed shows %s\n", attempt, round + 1,
                    shown ? shown : "nothing whole");
        PostMessageA(top, WM_CLOSE, 0, 0);
        for (PROCESS_INFORMATION& pi : previews) {
            if (pi.dwProcessId == owner) {
                EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
            }
        }
    }
    for (PROCESS_INFORMATION& pi : previews) {
        const saverproc::Outcome outcome = saverproc::finish(pi, 1000, 5000);
        EXPECT_TRUE(outcome.endedByItself) << "attempt " << attempt;
        EXPECT_EQ(outcome.exitCode, 0u) << "attempt " << attempt;
    }
}

TEST(PreviewOnDesktop, TwoPreviewsAtOnceBothPaintAndEnd) {
    testpreview::removeDataFolder();
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("quad24.bmp")));
    ASSERT_TRUE(CopyFileA(testpreview::testPicture("quad24.bmp").c_str(),
                          (testpreview::productDataFolder() + "quad24.bmp").c_str(), FALSE));
    for (int attempt = 1; attempt <= 3; ++attempt) expectTwoPreviewsPaintAndEnd(attempt);
    testpreview::removeDataFolder();
}

// The 32-bit product: each start costs about a minute on an emulated CPU.
TEST(Smoke, PreviewPaintsTheBuiltInAndTheTankPicture) {
    const std::string naming = std::string(kMarkerLine) + "\"quad.gif\"/>\r\n";
    expectPainted({"built-in picture", nullptr, nullptr, -1});
    expectPainted({"tank picture, GIF", naming.c_str(), "quad.gif", 0});
}

}  // namespace
