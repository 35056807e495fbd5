// Stands in for the Display control panel, for the tests and the demo: makes the window the
// preview goes in, starts the screen-saver module over it, finds the child window the module
// makes, ends the preview the way it is told and reports what it saw.
//
//   display_panel <module> <switch> <frame> <width> <height> <ending> [<report>]
//     module   the module to start, or none: the window then only stands there, for a test
//              that draws into it itself, until it is closed (or for five minutes)
//     switch   the text before the window number, e.g. "/p " or "/L:"
//     frame    the preview's parent, whose client area is <width> x <height>:
//                none     a bare popup
//                caption  a popup with a caption bar and border
//                panel    the screen of a monitor drawn on the Screen Saver page of a "Display
//                         Properties" window, whose Settings and Preview buttons start the
//                         module with "/c:<panel>" and "/s"; OK, Cancel, Esc and the close
//                         box close it, which destroys the preview's parent
//     ending   destroy-parent, close-child, redraw (ask the system to paint the child, which
//              it does not do of itself for a child with nothing visible), then wait up to
//              30 s for the module to end; hold: wait up to five minutes for the module to
//              end, while a test looks at the window, resizes it and closes the child;
//              closed: wait, with no limit, until the window is closed (by a person), then
//              up to 30 s for the module
//
// The report holds key=value lines. Once the window shows: screen (where its client area is
// on the screen: x y width height). Once the module has ended or was killed: child_found,
// child_class, child_x, child_y (in the parent's client coordinates), child_width,
// child_height, child_style, parent_width, parent_height (the parent's window), ended (0:
// killed after the time limit), exit_code (only when it ended), end_ms (from the ending step,
// or from the module's start for hold), destroy_ms (how long DestroyWindow took, for
// destroy-parent).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

const char kPopupClass[] = "DisplayPanelPopup";
const char kPanelClass[] = "DisplayPanel";
const char kScreenClass[] = "DisplayPanelScreen";
const DWORD kChildWaitMs = 180000;  // the 32-bit module starts slowly on an emulated CPU
const DWORD kEndWaitMs = 30000;
const DWORD kHoldMs = 300000;
const int kMargin = 12;
const int kBezel = 14;
const int kStandHeight = 26;
const int kButtonHeight = 23;
const int kMinimumClientWidth = 420;
const int kTabStripHeight = 24;

enum ControlId { kTabsId = 100, kSaverListId, kSettingsId, kPreviewId, kWaitLabelId, kApplyId };

struct Panel {
    std::string module;
    int screenWidth = 0;  // the preview's parent's client area
    int screenHeight = 0;
    RECT screen = {};  // the monitor's screen area, in client coordinates
    RECT page = {};    // the Screen Saver page below the tab strip
    HWND window = nullptr;        // the top-level window: the popup or the panel
    HWND screenWindow = nullptr;  // the preview's parent: the popup itself, or the monitor's screen
    bool isPanel = false;
};

Panel panel;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string windowNumber(HWND window) {
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
}

// The name the control panel lists: the file name without its folder and extension.
std::string saverName(const std::string& module) {
    const size_t slash = module.find_last_of("\\/");
    std::string name = slash == std::string::npos ? module : module.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool startModule(const std::string& tail, PROCESS_INFORMATION& process) {
    std::string commandLine = quoted(panel.module) + " " + tail;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(panel.module.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process) != FALSE;
}

// Settings and Preview do not wait for the module: the panel stays usable, as it does on Windows.
void startDetached(const std::string& tail) {
    PROCESS_INFORMATION process = {};
    if (!startModule(tail, process)) return;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

HWND addControl(HWND parent, const char* className, const char* text, DWORD style, int x, int y, int width,
                int height, int id) {
    HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                   nullptr);
    if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
}

int clientWidth() { return std::max(kMinimumClientWidth, panel.screenWidth + 2 * kBezel + 4 * kMargin); }

// Lays the page out around the monitor: tabs, monitor, the screen-saver group, the buttons.
void addControls(HWND window) {
    const int width = clientWidth();
    const int tabsTop = kMargin;
    const int monitorTop = tabsTop + 34;
    const int screenLeft = (width - panel.screenWidth) / 2;
    const int screenTop = monitorTop + kBezel;
    panel.screen = {screenLeft, screenTop, screenLeft + panel.screenWidth, screenTop + panel.screenHeight};
    panel.screenWindow = CreateWindowExA(0, kScreenClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, screenLeft,
                                         screenTop, panel.screenWidth, panel.screenHeight, window, nullptr,
                                         GetModuleHandleA(nullptr), nullptr);
    const int groupTop = panel.screen.bottom + kBezel + kStandHeight + 10;
    const int groupHeight = 2 * kButtonHeight + 34;
    const int tabsBottom = groupTop + groupHeight + kMargin;
    const int buttonsTop = tabsBottom + 10;

    // Only the strip of tabs is a control; the page below it is the panel's own background,
    // so that the labels on it need no colour of the tab control's theme.
    HWND tabs = addControl(window, WC_TABCONTROLA, "", WS_CLIPSIBLINGS, kMargin, tabsTop, width - 2 * kMargin,
                           kTabStripHeight, kTabsId);
    panel.page = {kMargin, tabsTop + kTabStripHeight - 2, width - kMargin, tabsBottom};
    const char* const pages[] = {"Themes", "Desktop", "Screen Saver", "Appearance", "Settings"};
    for (int i = 0; i < 5; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(pages[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(tabs, TCM_SETCURSEL, 2, 0);

    const int inner = 2 * kMargin;
    addControl(window, "BUTTON", "Screen saver", BS_GROUPBOX, inner, groupTop, width - 2 * inner, groupHeight, -1);
    const int row1 = groupTop + 20;
    HWND list = addControl(window, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, inner + 10, row1,
                           width - 2 * inner - 20 - 2 * 80 - 12, 120, kSaverListId);
    const std::string name = saverName(panel.module);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    const int buttonsLeft = width - inner - 10 - 2 * 80 - 6;
    addControl(window, "BUTTON", "Settings", BS_PUSHBUTTON | WS_TABSTOP, buttonsLeft, row1 - 1, 80, kButtonHeight,
               kSettingsId);
    addControl(window, "BUTTON", "Preview", BS_PUSHBUTTON | WS_TABSTOP, buttonsLeft + 86, row1 - 1, 80,
               kButtonHeight, kPreviewId);
    addControl(window, "STATIC", "Wait:  10  minutes", SS_LEFT, inner + 10, row1 + kButtonHeight + 10, 200, 16,
               kWaitLabelId);

    const int right = width - kMargin;
    addControl(window, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, right - 3 * 75 - 12, buttonsTop, 75,
               kButtonHeight, IDOK);
    addControl(window, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, right - 2 * 75 - 6, buttonsTop, 75,
               kButtonHeight, IDCANCEL);
    HWND apply = addControl(window, "BUTTON", "Apply", BS_PUSHBUTTON | WS_TABSTOP, right - 75, buttonsTop, 75,
                            kButtonHeight, kApplyId);
    EnableWindow(apply, FALSE);
}

int clientHeight() { return panel.screen.bottom + kBezel + kStandHeight + 10 + 2 * kButtonHeight + 34 + 2 * kMargin + 10 + kButtonHeight + kMargin; }

void fillRect(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The screen area holds the module's window, which another process paints: the panel leaves
// it out of its own erasing and painting, so as never to paint over the preview.
void leaveOutScreen(HDC dc) {
    ExcludeClipRect(dc, panel.screen.left, panel.screen.top, panel.screen.right, panel.screen.bottom);
}

// The monitor: a bezel round the screen area and a stand below it.
void paintMonitor(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    leaveOutScreen(dc);
    RECT page = panel.page;
    DrawEdge(dc, &page, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
    const RECT& s = panel.screen;
    const RECT bezel = {s.left - kBezel, s.top - kBezel, s.right + kBezel, s.bottom + kBezel};
    HBRUSH bezelBrush = CreateSolidBrush(RGB(200, 200, 196));
    HPEN edge = CreatePen(PS_SOLID, 1, RGB(110, 110, 110));
    HGDIOBJ oldBrush = SelectObject(dc, bezelBrush);
    HGDIOBJ oldPen = SelectObject(dc, edge);
    RoundRect(dc, bezel.left, bezel.top, bezel.right, bezel.bottom, 10, 10);
    const int middle = (s.left + s.right) / 2;
    Rectangle(dc, middle - 18, bezel.bottom - 1, middle + 18, bezel.bottom + kStandHeight - 8);
    RoundRect(dc, middle - 50, bezel.bottom + kStandHeight - 9, middle + 50, bezel.bottom + kStandHeight, 6, 6);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(edge);
    DeleteObject(bezelBrush);
    const RECT frame = {s.left - 1, s.top - 1, s.right + 1, s.bottom + 1};
    fillRect(dc, frame, RGB(90, 90, 90));
    fillRect(dc, {bezel.right - 24, bezel.bottom - 9, bezel.right - 18, bezel.bottom - 5}, RGB(60, 200, 60));
    EndPaint(window, &ps);
}

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            leaveOutScreen(reinterpret_cast<HDC>(wParam));
            break;
        case WM_PAINT:
            paintMonitor(window);
            return 0;
        case WM_NOTIFY:
            // The other pages are not part of the stand-in: the tabs stay on Screen Saver.
            if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING) return TRUE;
            break;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kSettingsId:
                    startDetached("/c:" + windowNumber(window));
                    return 0;
                case kPreviewId:
                    startDetached("/s");
                    return 0;
                case IDOK:
                case IDCANCEL:
                    DestroyWindow(window);
                    return 0;
            }
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerClass(const char* name, WNDPROC procedure, HBRUSH background) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}

bool makePanel() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    if (!registerClass(kPanelClass, panelProc, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1))) ||
        !registerClass(kScreenClass, DefWindowProcA, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))))
        return false;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    panel.window = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kPanelClass, "Display Properties", style,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleA(nullptr),
                                   nullptr);
    if (!panel.window) return false;
    addControls(panel.window);
    RECT bounds = {0, 0, clientWidth(), clientHeight()};
    AdjustWindowRectEx(&bounds, style, FALSE, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
    SetWindowPos(panel.window, nullptr, 40, 40, bounds.right - bounds.left, bounds.bottom - bounds.top, SWP_NOZORDER);
    ShowWindow(panel.window, SW_SHOWNORMAL);
    UpdateWindow(panel.window);
    SetFocus(GetDlgItem(panel.window, IDOK));
    return panel.screenWindow != nullptr;
}

bool makePopup(bool caption) {
    if (!registerClass(kPopupClass, DefWindowProcA, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1))))
        return false;
    const DWORD style = WS_POPUP | (caption ? WS_CAPTION : 0);
    RECT bounds = {0, 0, panel.screenWidth, panel.screenHeight};
    AdjustWindowRect(&bounds, style, FALSE);
    panel.window = CreateWindowExA(0, kPopupClass, "Preview host", style, 100, 100, bounds.right - bounds.left,
                                   bounds.bottom - bounds.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!panel.window) return false;
    panel.screenWindow = panel.window;
    // Shown without being activated: under Wine with no window manager, a bare popup is then
    // left unmanaged and goes at once when destroyed, while a window with a caption is
    // managed, and on Wine 8 DestroyWindow waits about 2 s for a window manager that never
    // answers.
    SetWindowPos(panel.window, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    return true;
}

void dispatchMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Tab, Enter and Esc work in the panel as in a dialog.
        if (panel.isPanel && IsWindow(panel.window) && IsDialogMessageA(panel.window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Handles this thread's messages until `process` ends (true) or `ms` have passed, so that
// the module's thread is never left waiting on a message sent to a window of ours.
bool pumpUntilEnded(HANDLE process, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        if (MsgWaitForMultipleObjects(1, &process, FALSE, ms - elapsed, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
        dispatchMessages();
    }
}

// Handles this thread's messages while the top-level window is open, for at most `ms`
// (INFINITE: no limit).
void pumpWhileOpen(DWORD ms) {
    const DWORD start = GetTickCount();
    while (IsWindow(panel.window) && (ms == INFINITE || GetTickCount() - start < ms)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        dispatchMessages();
    }
}

// The module's child window in the preview's parent, once the module has made it.
HWND waitForChild(HANDLE process) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kChildWaitMs) {
        if (HWND child = GetWindow(panel.screenWindow, GW_CHILD)) return child;
        if (pumpUntilEnded(process, 50)) return nullptr;
    }
    return nullptr;
}

// Lines end with a bare line feed, whatever the platform, so that a shell reads them as well.
bool writeReport(const std::string& file, const char* mode, const std::string& text) {
    if (file.empty()) return true;
    FILE* report = std::fopen(file.c_str(), mode);
    if (!report) return false;
    std::fputs(text.c_str(), report);
    return std::fclose(report) == 0;
}

std::string line(const char* key, long long value) { return std::string(key) + "=" + std::to_string(value) + "\n"; }

int usage() {
    std::fprintf(stderr, "usage: display_panel <module>|none <switch> none|caption|panel <width> <height> "
                         "destroy-parent|close-child|redraw|hold|closed [<report>]\n");
    return 2;
}

int run(int argc, char** argv) {
    if (argc != 7 && argc != 8) return usage();
    panel.module = argv[1];
    const std::string switchText = argv[2], frame = argv[3], ending = argv[6];
    const std::string reportFile = argc == 8 ? argv[7] : "";
    panel.screenWidth = std::atoi(argv[4]);
    panel.screenHeight = std::atoi(argv[5]);
    panel.isPanel = frame == "panel";
    const std::string endings[] = {"destroy-parent", "close-child", "redraw", "hold", "closed"};
    if ((frame != "none" && frame != "caption" && !panel.isPanel) || panel.screenWidth < 0 || panel.screenHeight < 0 ||
        std::find(std::begin(endings), std::end(endings), ending) == std::end(endings))
        return usage();

    if (!(panel.isPanel ? makePanel() : makePopup(frame == "caption"))) return 3;
    POINT topLeft = {0, 0};
    ClientToScreen(panel.screenWindow, &topLeft);
    if (!writeReport(reportFile, "wb", "screen=" + std::to_string(topLeft.x) + " " + std::to_string(topLeft.y) + " " +
                                          std::to_string(panel.screenWidth) + " " +
                                          std::to_string(panel.screenHeight) + "\n"))
        return 5;
    if (panel.module == "none") {
        pumpWhileOpen(kHoldMs);
        return 0;
    }

    RECT parentWindow;
    GetWindowRect(panel.screenWindow, &parentWindow);
    PROCESS_INFORMATION process = {};
    if (!startModule(switchText + windowNumber(panel.screenWindow), process)) return 4;
    const DWORD started = GetTickCount();

    const HWND child = waitForChild(process.hProcess);
    RECT childWindow = {};
    LONG childStyle = 0;
    char childClass[256] = {};
    if (child) {
        // Read once the module has finished making the child (it shows the child after
        // creating it) and has had time for the first paint.
        pumpUntilEnded(process.hProcess, 500);
        GetWindowRect(child, &childWindow);
        MapWindowPoints(nullptr, panel.screenWindow, reinterpret_cast<POINT*>(&childWindow), 2);
        childStyle = GetWindowLongA(child, GWL_STYLE);
        GetClassNameA(child, childClass, sizeof childClass);
    }

    DWORD endStart = started;
    DWORD destroyMs = 0;
    if (ending == "destroy-parent") {
        endStart = GetTickCount();
        DestroyWindow(panel.window);
        destroyMs = GetTickCount() - endStart;
    } else if (ending == "close-child" && child) {
        endStart = GetTickCount();
        PostMessageA(child, WM_CLOSE, 0, 0);
    } else if (ending == "redraw" && child) {
        endStart = GetTickCount();
        RedrawWindow(child, nullptr, nullptr, RDW_INTERNALPAINT);
    } else if (ending == "closed") {
        pumpWhileOpen(INFINITE);
        endStart = GetTickCount();
    }
    const bool ended = pumpUntilEnded(process.hProcess, ending == "hold" ? kHoldMs : kEndWaitMs);
    const DWORD endMs = GetTickCount() - endStart;
    if (!ended) {
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (IsWindow(panel.window)) DestroyWindow(panel.window);

    std::string report = line("child_found", child ? 1 : 0) + "child_class=" + childClass + "\n" +
                         line("child_x", childWindow.left) + line("child_y", childWindow.top) +
                         line("child_width", childWindow.right - childWindow.left) +
                         line("child_height", childWindow.bottom - childWindow.top) + line("child_style", childStyle) +
                         line("parent_width", parentWindow.right - parentWindow.left) +
                         line("parent_height", parentWindow.bottom - parentWindow.top) + line("ended", ended ? 1 : 0);
    if (ended) report += line("exit_code", exitCode);
    report += line("end_ms", endMs) + line("destroy_ms", destroyMs);
    return writeReport(reportFile, "ab", report) ? 0 : 5;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return run(__argc, __argv); }
