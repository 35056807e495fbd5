// The demo's stand-in for the Display control panel:
//
//   display_panel <module> <screen width> <screen height> <report file>
//
// A "Display Properties" window with the Screen Saver page: a drawn monitor whose screen area
// is a window of the given size, the module's name, and Settings and Preview buttons that
// start the module with "/c:<this window>" and "/s". Once shown, it starts the module with
// "/p <screen area window>", so that the preview shows in the monitor, and writes the screen
// area's place on the screen to the report ("screen=x y width height"). Closing the panel (OK,
// Cancel, Esc or the close box) destroys the screen area window, which ends the preview; the
// panel then waits for the module and adds "exit_code=<n>" to the report, or "exit_code=none"
// when the module had to be killed.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kPanelClass[] = "DemoDisplayPanel";
const char kScreenClass[] = "DemoMonitorScreen";
const DWORD kModuleEndWaitMs = 30000;
const int kMargin = 12;
const int kBezel = 14;
const int kStandHeight = 26;
const int kButtonHeight = 23;
const int kMinimumClientWidth = 420;
const int kTabStripHeight = 24;

enum ControlId { kTabsId = 100, kSaverListId, kSettingsId, kPreviewId, kWaitLabelId, kApplyId };

struct Panel {
    std::string module;
    std::string reportFile;
    int screenWidth = 0;
    int screenHeight = 0;
    RECT screen = {};  // the monitor's screen area, in client coordinates
    RECT page = {};    // the Screen Saver page below the tab strip
    HWND window = nullptr;
    HWND screenWindow = nullptr;  // the preview's parent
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

bool startModule(const std::string& module, const std::string& tail, PROCESS_INFORMATION& process) {
    std::string commandLine = quoted(module) + " " + tail;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(module.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process) != FALSE;
}

// Settings and Preview do not wait for the module: the panel stays usable, as it does on Windows.
void startDetached(const std::string& tail) {
    PROCESS_INFORMATION process = {};
    if (!startModule(panel.module, tail, process)) return;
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

bool writeReport(const char* mode, const std::string& text) {
    FILE* report = std::fopen(panel.reportFile.c_str(), mode);
    if (!report) return false;
    std::fputs(text.c_str(), report);
    return std::fclose(report) == 0;
}

bool reportScreenPlace() {
    POINT topLeft = {panel.screen.left, panel.screen.top};
    if (!ClientToScreen(panel.window, &topLeft)) return false;
    return writeReport("w", "screen=" + std::to_string(topLeft.x) + " " + std::to_string(topLeft.y) + " " +
                                std::to_string(panel.screenWidth) + " " + std::to_string(panel.screenHeight) + "\n");
}

// Waits for the preview's module once its parent is gone, and adds how it ended to the report.
bool reportPreviewEnd(PROCESS_INFORMATION& preview) {
    const bool ended = WaitForSingleObject(preview.hProcess, kModuleEndWaitMs) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(preview.hProcess, 1);
    DWORD exitCode = 0;
    GetExitCodeProcess(preview.hProcess, &exitCode);
    CloseHandle(preview.hThread);
    CloseHandle(preview.hProcess);
    return writeReport("a", ended ? "exit_code=" + std::to_string(exitCode) + "\n" : std::string("exit_code=none\n"));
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
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int runPanel(char** argv) {
    panel.module = argv[1];
    panel.screenWidth = std::atoi(argv[2]);
    panel.screenHeight = std::atoi(argv[3]);
    panel.reportFile = argv[4];
    if (panel.screenWidth <= 0 || panel.screenHeight <= 0) return 2;

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = panelProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
    windowClass.lpszClassName = kPanelClass;
    if (!RegisterClassA(&windowClass)) return 3;
    WNDCLASSA screenClass = {};
    screenClass.lpfnWndProc = DefWindowProcA;
    screenClass.hInstance = windowClass.hInstance;
    screenClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    screenClass.lpszClassName = kScreenClass;
    if (!RegisterClassA(&screenClass)) return 3;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    panel.window = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kPanelClass, "Display Properties", style,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
    if (!panel.window) return 3;
    addControls(panel.window);
    RECT bounds = {0, 0, clientWidth(), clientHeight()};
    AdjustWindowRectEx(&bounds, style, FALSE, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
    SetWindowPos(panel.window, nullptr, 40, 40, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 SWP_NOZORDER);
    ShowWindow(panel.window, SW_SHOWNORMAL);
    UpdateWindow(panel.window);
    SetFocus(GetDlgItem(panel.window, IDOK));
    if (!panel.screenWindow || !reportScreenPlace()) return 4;
    PROCESS_INFORMATION preview = {};
    if (!startModule(panel.module, "/p " + windowNumber(panel.screenWindow), preview)) return 5;

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Tab, Enter and Esc work as in a dialog.
        if (IsDialogMessageA(panel.window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return reportPreviewEnd(preview) ? 0 : 4;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc == 5) return runPanel(__argv);
    std::fprintf(stderr, "usage: display_panel <module> <screen width> <screen height> <report file>\n");
    return 2;
}
