// The preview window in this test's own process: the parent is made here, the module's
// preview runs over it, and steps run from inside the preview's message loop (on a thread
// timer) read the parent's pixels, resize it and finally destroy it.
#include "preview/preview_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entry/module.h"
#include "outside_names.h"
#include "pixels.h"
#include "scope_exit.h"
#include "test_files.h"
#include "window_class.h"

namespace {

using testpreview::Pixels;
using testwindows::classOf;

const char kParentClass[] = "PreviewTestParent";
const uint32_t kParentColour = 0xFF00FF;  // magenta: wherever the preview did not paint

std::vector<std::function<void()>> steps;
size_t nextStep = 0;
int ticksDispatched = 0;
int ticksAfterSteps = 0;
bool loopOutlivedParent = false;
HWND parentWindow = nullptr;

// One step per tick. Once the steps are done the parent is destroyed; a loop still running
// some ticks later is ended here and the test fails.
void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticksDispatched;
    if (nextStep < steps.size()) {
        steps[nextStep++]();
    } else if (IsWindow(parentWindow)) {
        DestroyWindow(parentWindow);
    } else if (++ticksAfterSteps > 8) {
        loopOutlivedParent = true;
        PostQuitMessage(0);
    }
}

// Watches what reaches the preview's window procedure.
WNDPROC previewProcedure = nullptr;
std::vector<UINT> childMessages;

LRESULT CALLBACK watchChild(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    childMessages.push_back(message);
    return CallWindowProcA(previewProcedure, window, message, wParam, lParam);
}

void drainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) DispatchMessageA(&message);
    }
}

class PreviewWindow : public ::testing::Test {
protected:
    HWND parent = nullptr;

    void SetUp() override {
        moduleInstance = GetModuleHandleA(nullptr);
        previewBitmap = nullptr;
        paintFailed = false;
        steps.clear();
        nextStep = 0;
        ticksDispatched = 0;
        ticksAfterSteps = 0;
        loopOutlivedParent = false;
        childMessages.clear();
        testpreview::removeDataFolder();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
        windowClass.lpszClassName = kParentClass;
        RegisterClassA(&windowClass);
        drainMessages();
    }

    // Undoes all that a test, or the preview it ran, leaves in this process and its folders,
    // whether the test passed or not: the windows, the preview's class (under the name the
    // module registers it by, which may not be the name the Display control panel looks
    // for), the parent's class, the tank picture and its conversion.
    void TearDown() override {
        if (IsWindow(parent)) DestroyWindow(parent);
        drainMessages();  // a destroyed preview window leaves WM_QUIT behind
        UnregisterClassA(kPreviewWindowClass, moduleInstance);
        UnregisterClassA(kParentClass, GetModuleHandleA(nullptr));
        moduleInstance = GetModuleHandleA(nullptr);
        testpreview::removeDataFolder();
        testpreview::removeConvertedPicture();
    }

    // Children are clipped out of the parent's own painting, so only the preview's pixels
    // show over the child. Shown without being activated, a bare popup is left alone by
    // Wine's window management, and goes away at once when destroyed.
    HWND makeParent(DWORD style, int clientWidth, int clientHeight) {
        style |= WS_CLIPCHILDREN;
        RECT bounds = {0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&bounds, style, FALSE);
        parent = CreateWindowExA(0, kParentClass, "parent", style, 40, 40, bounds.right - bounds.left,
                                 bounds.bottom - bounds.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowPos(parent, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        parentWindow = parent;
        return parent;
    }

    void runWithSteps(std::vector<std::function<void()>> toRun) {
        steps = std::move(toRun);
        const UINT_PTR timer = SetTimer(nullptr, 0, 250, onTick);
        runPreview(parent);
        KillTimer(nullptr, timer);
    }

    // The preview's window, whatever its class.
    HWND child() const { return GetWindow(parent, GW_CHILD); }

    Pixels clientPixels() const {
        RECT client;
        GetClientRect(parent, &client);
        const HDC dc = GetDC(parent);
        Pixels pixels = testpreview::capture(dc, 0, 0, client.right, client.bottom);
        ReleaseDC(parent, dc);
        return pixels;
    }

    // The child's place in the parent's client area, and its size.
    RECT childPlace() const {
        RECT place = {};
        GetWindowRect(child(), &place);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
        return place;
    }
};

SIZE bitmapSize(HBITMAP bitmap) {
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
}

// The Display control panel finds the preview by its window's class.
TEST_F(PreviewWindow, ChildHasTheClassTheDisplayControlPanelLooksFor) {
    makeParent(WS_POPUP, 50, 50);
    std::string className = "no child";
    runWithSteps({[&] { className = classOf(child()); }});
    EXPECT_EQ(className, outside::kPreviewWindowClass);
}

TEST_F(PreviewWindow, TankPictureIsStretchedOverTheWholeClientArea) {
    for (const char* file : {"quad24.bmp", "quad.gif"}) {
        SetUp();
        ASSERT_TRUE(testpreview::putTankPicture(file)) << file;
        makeParent(WS_POPUP, 300, 100);
        Pixels painted;
        RECT place = {};
        runWithSteps({[&] {
            painted = clientPixels();
            place = childPlace();
        }});
        EXPECT_FALSE(paintFailed) << file;
        EXPECT_FALSE(loopOutlivedParent) << file;
        const SIZE size = bitmapSize(previewBitmap);
        EXPECT_EQ(size.cx, 40) << file;
        EXPECT_EQ(size.cy, 20) << file;
        EXPECT_EQ(place.left, 0) << file;
        EXPECT_EQ(place.top, 0) << file;
        EXPECT_EQ(place.right, 300) << file;
        EXPECT_EQ(place.bottom, 100) << file;
        EXPECT_EQ(testpreview::quadrantMismatches(painted, true), "") << file;
        TearDown();
    }
}

// Whenever the tank picture is not there to be had, the built-in picture is painted.
TEST_F(PreviewWindow, BuiltInPictureWhenNoTankPictureLoads) {
    const HBITMAP builtIn = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(outside::kBuiltInPictureResource));
    ASSERT_NE(builtIn, nullptr);
    const Pixels expected = testpreview::stretched(builtIn, 300, 100);
    const std::string marker = std::string("<item name=\"") + outside::kTankPictureMarker + "\" ";
    const struct {
        const char* what;
        std::optional<std::string> storage;  // none: no Storage.xml
    } cases[] = {
        {"no Storage.xml", std::nullopt},
        {"no marker line", "<storage>\r\n<item name=\"tank\" value=\"quad24.bmp\"/>\r\n</storage>\r\n"},
        {"a picture that is not there", marker + "value=\"missing.bmp\"/>\r\n"},
        {"a file that is no picture", marker + "value=\"" + outside::kStorageFile + "\"/>\r\n"},
        {"the empty name", marker + "value=\"\"/>\r\n"},
        {"no quote after value", marker + "value=quad24.bmp/>\r\n"},
        {"no value on the marker line", marker + "file=\"quad24.bmp\"/>\r\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.storage) {
            ASSERT_TRUE(testpreview::writeStorage(*c.storage));
            CopyFileA(testpreview::testPicture("quad24.bmp").c_str(),
                      (testpreview::productDataFolder() + "quad24.bmp").c_str(), FALSE);
        }
        makeParent(WS_POPUP, 300, 100);
        Pixels painted;
        runWithSteps({[&] { painted = clientPixels(); }});
        EXPECT_FALSE(paintFailed) << c.what;
        const SIZE size = bitmapSize(previewBitmap);
        EXPECT_EQ(size.cx, 152) << c.what;
        EXPECT_EQ(size.cy, 112) << c.what;
        EXPECT_EQ(testpreview::differingPixels(painted, expected), 0u) << c.what;
        TearDown();
    }
}

// Each paint reads the parent's client size anew; the child keeps its first size, so a
// larger parent gets the picture at its new size, clipped to the child.
TEST_F(PreviewWindow, ResizedParentIsPaintedAtItsNewClientSize) {
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    makeParent(WS_POPUP, 300, 100);
    Pixels first, shrunk, grown;
    RECT childAfter = {};
    const auto resize = [&](int width, int height) {
        SetWindowPos(parent, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        InvalidateRect(child(), nullptr, TRUE);
    };
    runWithSteps({[&] {
                      first = clientPixels();
                      resize(160, 60);
                  },
                  [&] {
                      shrunk = clientPixels();
                      resize(400, 150);
                  },
                  [&] {
                      grown = clientPixels();
                      childAfter = childPlace();
                  }});
    EXPECT_FALSE(paintFailed);
    EXPECT_EQ(testpreview::quadrantMismatches(first, true), "");
    ASSERT_EQ(shrunk.width, 160);
    EXPECT_EQ(testpreview::quadrantMismatches(shrunk, true), "");
    EXPECT_EQ(childAfter.right - childAfter.left, 300);
    EXPECT_EQ(childAfter.bottom - childAfter.top, 100);
    ASSERT_EQ(grown.width, 400);
    // The middle lines of a 400 x 150 stretch, inside the child's 300 x 100.
    EXPECT_EQ(testpreview::hex(grown.at(199, 74)), testpreview::hex(testpreview::kRed));
    EXPECT_EQ(testpreview::hex(grown.at(200, 74)), testpreview::hex(testpreview::kGreen));
    EXPECT_EQ(testpreview::hex(grown.at(199, 75)), testpreview::hex(testpreview::kBlue));
    EXPECT_EQ(testpreview::hex(grown.at(299, 99)), testpreview::hex(testpreview::kYellow));
    // Past the child nothing of the preview shows.
    EXPECT_EQ(testpreview::hex(grown.at(300, 50)), testpreview::hex(kParentColour));
    EXPECT_EQ(testpreview::hex(grown.at(150, 100)), testpreview::hex(kParentColour));
}

// With a frame the child is as large as the parent's window and reaches past its client
// area; the picture still covers exactly the client area.
TEST_F(PreviewWindow, FramedParentGetsAChildOfItsWindowSize) {
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    makeParent(WS_OVERLAPPEDWINDOW, 300, 100);
    RECT parentBounds;
    GetWindowRect(parent, &parentBounds);
    Pixels painted;
    RECT place = {};
    LONG style = 0;
    runWithSteps({[&] {
        painted = clientPixels();
        place = childPlace();
        style = GetWindowLongA(child(), GWL_STYLE);
    }});
    EXPECT_FALSE(paintFailed);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, parentBounds.right - parentBounds.left);
    EXPECT_EQ(place.bottom, parentBounds.bottom - parentBounds.top);
    EXPECT_GT(place.right, 300);
    EXPECT_EQ(style, static_cast<LONG>(WS_CHILD | WS_VISIBLE));
    ASSERT_EQ(painted.width, 300);
    ASSERT_EQ(painted.height, 100);
    EXPECT_EQ(testpreview::quadrantMismatches(painted, true), "");
}

// An empty client area fails the paint, and the loop ends on the next message it gets
// without dispatching it. A child wholly clipped away has nothing to update, so the system
// does not ask it to paint of its own accord: the first step asks for one, as a redraw of
// the window would.
TEST_F(PreviewWindow, EmptyClientAreaFailsThePaintAndEndsTheLoop) {
    const struct {
        const char* what;
        DWORD style;
        int width, height;
    } cases[] = {
        {"caption bar only", WS_POPUP | WS_CAPTION, 200, 0},
        {"border only across", WS_POPUP | WS_BORDER, 0, 100},
    };
    for (const auto& c : cases) {
        SetUp();
        makeParent(c.style, c.width, c.height);
        RECT client;
        GetClientRect(parent, &client);
        ASSERT_EQ(client.right, c.width) << c.what;
        ASSERT_EQ(client.bottom, c.height) << c.what;
        runWithSteps({[&] {
            previewProcedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(child(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchChild)));
            RedrawWindow(child(), nullptr, nullptr, RDW_INTERNALPAINT);
        }});
        EXPECT_TRUE(paintFailed) << c.what;
        EXPECT_EQ(ticksDispatched, 1) << c.what;
        ASSERT_FALSE(childMessages.empty()) << c.what;
        EXPECT_EQ(childMessages.back(), static_cast<UINT>(WM_PAINT)) << c.what << ": nothing after the failed paint";
        EXPECT_TRUE(IsWindow(child())) << c.what;
        TearDown();
    }
}

TEST_F(PreviewWindow, NoParentWindowMakesNoWindowAndRunsNoLoop) {
    makeParent(WS_POPUP, 50, 50);
    const HWND gone = parent;
    DestroyWindow(gone);
    drainMessages();
    for (const HWND missing : {HWND(nullptr), gone}) {
        parent = missing;
        runWithSteps({});
        EXPECT_EQ(FindWindowA(kPreviewWindowClass, nullptr), nullptr) << "no window made";
        EXPECT_EQ(previewBitmap, nullptr) << "no picture is chosen";
        EXPECT_EQ(ticksDispatched, 0) << "no loop ran";
        UnregisterClassA(kPreviewWindowClass, moduleInstance);
    }
}

// The class is registered under the name the module registers it by: this test is about a
// registration that fails, and ChildHasTheClassTheDisplayControlPanelLooksFor about the name.
TEST_F(PreviewWindow, ClassAlreadyRegisteredMakesNoChildAndRunsNoLoop) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = kPreviewWindowClass;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    makeParent(WS_POPUP, 50, 50);
    runWithSteps({});
    EXPECT_EQ(child(), nullptr);
    EXPECT_EQ(previewBitmap, nullptr);
    EXPECT_EQ(ticksDispatched, 0);
}

// Without a built-in picture there is nothing to paint: no loop, and the child is left
// unpainted.
TEST_F(PreviewWindow, NoPictureAtAllRunsNoLoop) {
    moduleInstance = GetModuleHandleA("kernel32.dll");
    ASSERT_EQ(LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(outside::kBuiltInPictureResource)), nullptr);
    makeParent(WS_POPUP, 50, 50);
    runWithSteps({});
    EXPECT_EQ(previewBitmap, nullptr);
    EXPECT_EQ(ticksDispatched, 0);
    ASSERT_NE(child(), nullptr);
    EXPECT_TRUE(GetUpdateRect(child(), nullptr, FALSE)) << "never painted";
}

// The name is appended to the product's folder unchanged, so ".." steps out of it, while a
// drive letter or a full path inside the name makes a path that names nothing.
TEST_F(PreviewWindow, NamesThatLeaveTheFolderOrCarryADrive) {
    const std::string inMakerFolder = testpreview::makerDataFolder() + "\\quad24.bmp";
    const OnScopeExit removePicture([&] { DeleteFileA(inMakerFolder.c_str()); });
    const struct {
        const char* what;
        std::string name;
        int width;  // of the picture chosen: 40 the tank picture, 152 the built-in one
    } cases[] = {
        {"one step up", "..\\quad24.bmp", 40},
        {"up and back down", "..\\..\\" + std::string(outside::kProductDataFolder) + "\\..\\quad24.bmp", 40},
        {"too many steps up", "..\\..\\..\\..\\..\\..\\..\\quad24.bmp", 152},
        {"a drive letter", "C:quad24.bmp", 152},
        {"a full path", inMakerFolder, 152},
        {"a forward slash up", "../quad24.bmp", 40},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming(c.name))) << c.what;
        ASSERT_TRUE(CopyFileA(testpreview::testPicture("quad24.bmp").c_str(), inMakerFolder.c_str(), FALSE)) << c.what;
        makeParent(WS_POPUP, 120, 60);
        runWithSteps({[] {}});
        EXPECT_FALSE(paintFailed) << c.what;
        EXPECT_FALSE(loopOutlivedParent) << c.what;
        EXPECT_EQ(bitmapSize(previewBitmap).cx, c.width) << c.what;
        DeleteFileA(inMakerFolder.c_str());
        TearDown();
    }
}

// The parent goes while a paint is under way: it is destroyed from inside BeginPaint, where
// the background is erased. The paint can then read no client area and fails, the child's
// end posts WM_QUIT, and the loop ends without dispatching anything more.
LRESULT CALLBACK destroyParentOnErase(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND && IsWindow(parentWindow)) DestroyWindow(parentWindow);
    return CallWindowProcA(previewProcedure, window, message, wParam, lParam);
}

TEST_F(PreviewWindow, ParentDestroyedDuringAPaintEndsTheLoop) {
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    makeParent(WS_POPUP, 120, 60);
    runWithSteps({[&] {
        previewProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(child(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(destroyParentOnErase)));
        InvalidateRect(child(), nullptr, TRUE);
    }});
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_TRUE(paintFailed);
    EXPECT_FALSE(loopOutlivedParent);
    EXPECT_EQ(ticksDispatched, 1);
}

// The loop's own exits, with GetMessageA's answers played back: an error return ends it as
// WM_QUIT does, where asking again would fail for ever.
std::vector<BOOL> answers;
size_t answersGiven = 0;

BOOL WINAPI playBackAnswers(LPMSG message, HWND, UINT, UINT) {
    *message = MSG{};  // a thread message that nothing handles, should it be dispatched
    return answersGiven < answers.size() ? answers[answersGiven++] : 0;
}

TEST(PreviewMessageLoop, ErrorReturnEndsTheLoopLikeWmQuit) {
    const struct {
        const char* what;
        std::vector<BOOL> answers;
        size_t asked;
    } cases[] = {
        {"an error return", {-1, 1, 0}, 1},
        {"WM_QUIT", {0, 1, 0}, 1},
        {"messages, then WM_QUIT", {1, 1, 0}, 3},
    };
    paintFailed = false;
    for (const auto& c : cases) {
        answers = c.answers;
        answersGiven = 0;
        runMessageLoop(playBackAnswers);
        EXPECT_EQ(answersGiven, c.asked) << c.what;
    }
}

}  // namespace
