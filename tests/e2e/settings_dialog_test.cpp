// The settings dialog as a person uses it: the module is started with a configure tail, the
// dialog is worked with keys and mouse actions sent as a person's input, and the outcome is
// read back from the registry. Once the dialog shows, the settings have long been loaded, so
// the harness clears the product key then: whatever the key holds afterwards, the dialog wrote.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog_driver.h"
#include "outside_names.h"
#include "registry_fixture.h"
#include "saver_process.h"
#include "scope_exit.h"
#include "settings/settings_dialog.h"
#include "ten_digit_window.h"
#include "user_input.h"
#include "window_thread.h"

namespace {

using testdialog::RunningDialog;

struct Stored {
    DWORD music, sound, showTime;
};

// The three values under the product key, in the order of Stored's fields.
const char* const kValueNames[] = {outside::kMusicVolumeValue, outside::kSoundVolumeValue,
                                   outside::kShowCurrentTimeValue};

void store(const Stored& values) {
    testreg::deleteMakerKey();
    const DWORD stored[] = {values.music, values.sound, values.showTime};
    for (int i = 0; i < 3; ++i) testreg::setDword(kValueNames[i], stored[i]);
}

// The values as "MusicVolume=30 SoundVolume=80 ShowCurrentTime=0 (3 values)".
std::string describeWritten() {
    if (!testreg::productKeyExists()) return "nothing";
    std::string text;
    for (const char* name : kValueNames) {
        const testreg::StoredValue v = testreg::readValue(name);
        text += std::string(name) + "=";
        if (!v.present) text += "absent";
        else if (v.type != REG_DWORD || v.data.size() != 4) text += "not a DWORD";
        else text += std::to_string(static_cast<int32_t>(*reinterpret_cast<const DWORD*>(v.data.data())));
        text += " ";
    }
    return text + "(" + std::to_string(testreg::valueCount()) + " values)";
}

// What describeWritten gives once the dialog has written `values`.
std::string describe(const std::optional<Stored>& values) {
    if (!values) return "nothing";
    const DWORD stored[] = {values->music, values->sound, values->showTime};
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += std::string(kValueNames[i]) + "=" + std::to_string(static_cast<int32_t>(stored[i])) + " ";
    return text + "(3 values)";
}

// With no window manager on the test display, Wine draws the module's window frames only when
// asked to (docs/testing.md, "Window frames with no window manager"), so the caption
// and its close box are there to be clicked. Windows draws them anyway and ignores the key.
class SettingsDialog : public ::testing::Test {
protected:
    static std::string appDefaultsKey() {
        const std::string& path = testprocess::modulePath();
        return "Software\\Wine\\AppDefaults\\" + path.substr(path.find_last_of("/\\") + 1);
    }
    static void SetUpTestSuite() {
        HKEY key;
        const std::string path = appDefaultsKey() + "\\X11 Driver";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
        RegCloseKey(key);
    }
    static void TearDownTestSuite() {
        RegDeleteTreeA(HKEY_CURRENT_USER, appDefaultsKey().c_str());
        testreg::deleteMakerKey();
    }
};

// One thing a person does to the open dialog, or one look at what it shows.
struct Step {
    enum Kind { Keys, Click, PageLeft, PageRight, Drag, CloseBox, Shows, BoxShows, FocusOn } kind;
    std::string keys;
    int id = 0;
    int first = 0;
    int second = 0;
};

Step keys(const char* names) { return {Step::Keys, names}; }
Step click(int id) { return {Step::Click, "", id}; }
Step pageLeft(int sliderId) { return {Step::PageLeft, "", sliderId}; }
Step pageRight(int sliderId) { return {Step::PageRight, "", sliderId}; }
Step drag(int sliderId, int to) { return {Step::Drag, "", sliderId, to}; }
Step closeBox() { return {Step::CloseBox, ""}; }
Step shows(int music, int sound) { return {Step::Shows, "", 0, music, sound}; }
Step boxShows(bool checked) { return {Step::BoxShows, "", 0, checked}; }
Step focusOn(int id) { return {Step::FocusOn, "", id}; }

constexpr int kMusic = kMusicVolumeSliderId;
constexpr int kSound = kSoundVolumeSliderId;
constexpr int kBox = kShowCurrentTimeCheckBoxId;
constexpr int kRestore = kRestoreDefaultsButtonId;

// Where the pointer is, for a click that never found it resting on its target.
std::string pointerPlace() {
    POINT at = {};
    if (!GetCursorPos(&at)) return "the pointer's place unknown";
    return "the pointer at " + std::to_string(at.x) + ", " + std::to_string(at.y);
}

// Empty when the step went as expected, else what went wrong.
std::string perform(const RunningDialog& d, const Step& step) {
    using namespace testdialog;
    switch (step.kind) {
        case Step::Keys:
            return testinput::pressKeys(step.keys) ? "" : "keys not sent: " + step.keys;
        case Step::Click:
            return clickControl(d, step.id) ? "" : "no click on " + std::to_string(step.id) + ", " + pointerPlace();
        case Step::PageLeft:
        case Step::PageRight:
            return clickChannel(d, step.id, step.kind == Step::PageRight) ? ""
                                                                          : "no click in the channel, " + pointerPlace();
        case Step::Drag:
            return dragThumb(d, step.id, step.first)
                       ? ""
                       : "thumb not dragged to " + std::to_string(step.first) + ", shows " +
                             std::to_string(sliderPosition(d, step.id));
        case Step::CloseBox:
            return clickCloseBox(d) ? "" : "no close box found";
        case Step::Shows:
            if (testprocess::waitUntil([&] {
                    return sliderPosition(d, kMusic) == step.first && sliderPosition(d, kSound) == step.second;
                }, 5000))
                return "";
            return "sliders show " + std::to_string(sliderPosition(d, kMusic)) + ", " +
                   std::to_string(sliderPosition(d, kSound)) + "; expected " + std::to_string(step.first) +
                   ", " + std::to_string(step.second);
        case Step::BoxShows:
            if (testprocess::waitUntil([&] { return isChecked(d, kBox) == (step.first != 0); }, 5000)) return "";
            return std::string("box is ") + (isChecked(d, kBox) ? "checked" : "clear");
        case Step::FocusOn:
            if (testprocess::waitUntil([&] { return focusedWindow(d) == control(d, step.id); }, 5000)) return "";
            return "focus is on " + std::to_string(GetDlgCtrlID(focusedWindow(d))) + ", not on " +
                   std::to_string(step.id);
    }
    return "unknown step";
}

struct Scenario {
    const char* name;
    Stored stored;
    std::vector<Step> steps;
    std::optional<Stored> written;  // empty: the dialog must write nothing
};

void runScenario(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    store(scenario.stored);
    RunningDialog d;
    const bool opened = testdialog::openDialog("/c", d);
    if (!opened) {
        testdialog::waitForExit(d, 0);
        ADD_FAILURE() << "no dialog";
        return;
    }
    testreg::deleteMakerKey();
    std::string failure;
    for (const Step& step : scenario.steps) {
        failure = perform(d, step);
        if (!failure.empty()) break;
    }
    const bool endedByItself = testdialog::waitForExit(d, failure.empty() ? 15000 : 0);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(endedByItself) << "the dialog did not close, or the exit code was not 0";
    EXPECT_EQ(describeWritten(), describe(scenario.written));
}

TEST_F(SettingsDialog, OpensWithTheStoredValuesAndOkStoresWhatItLastRead) {
    const Scenario scenarios[] = {
        {"stored values shown; OK at once stores them", {30, 80, 0},
         {shows(30, 80), boxShows(false), focusOn(kMusic), click(IDOK)}, Stored{30, 80, 0}},
        {"a volume above the range shows as 100; OK without a read stores it unchanged", {250, 80, 1},
         {shows(100, 80), boxShows(true), click(IDOK)}, Stored{250, 80, 1}},
        {"a volume below the range shows as 0; OK stores it unchanged", {static_cast<DWORD>(-5), 80, 1},
         {shows(0, 80), click(IDOK)}, Stored{static_cast<DWORD>(-5), 80, 1}},
        {"a page step on the other slider reads the clamped 100", {250, 80, 1},
         {keys("Tab Prior"), shows(100, 60), click(IDOK)}, Stored{100, 60, 1}},
        {"a drag on the other slider reads the clamped 100", {250, 80, 1},
         {drag(kSound, 40), click(IDOK)}, Stored{100, 40, 1}},
        {"a check-box click reads the clamped 100", {250, 80, 1},
         {click(kBox), boxShows(false), click(IDOK)}, Stored{100, 80, 0}},
        {"arrow keys on both sliders, then Enter", {30, 80, 1},
         {keys("Right Right Right Down"), shows(34, 80), keys("Tab Left Up"), shows(34, 78), keys("Return")},
         Stored{34, 78, 1}},
        {"End on one slider and Home on the other, then OK", {30, 80, 0},
         {keys("End Tab Home"), shows(100, 0), click(IDOK)}, Stored{100, 0, 0}},
        {"an arrow key on the slider that shows the clamped 100", {250, 80, 1},
         {keys("Left"), shows(99, 80), click(IDOK)}, Stored{99, 80, 1}},
        // For a key that cannot move the thumb, the trackbar of both Wines sends only the end
        // of the action.
        {"keys that cannot move the slider past 100 read nothing", {250, 80, 1},
         {keys("Right End"), shows(100, 80), click(IDOK)}, Stored{250, 80, 1}},
        {"an arrow key on the other slider reads the clamped 100", {250, 80, 1},
         {keys("Tab Left"), shows(100, 79), click(IDOK)}, Stored{100, 79, 1}},
        {"arrows, then the box clicked twice: the new positions, the box as before", {30, 80, 1},
         {keys("Right Right Right Tab Left"), shows(33, 79), click(kBox), boxShows(false), click(kBox),
          boxShows(true), click(IDOK)},
         Stored{33, 79, 1}},
        {"Page Up and Page Down are taken", {30, 80, 0},
         {keys("Next Next Tab Prior"), shows(70, 60), click(IDOK)}, Stored{70, 60, 0}},
        {"a click in the channel is taken", {30, 80, 0},
         {pageLeft(kMusic), shows(10, 80), pageRight(kSound), shows(10, 100), click(IDOK)},
         Stored{10, 100, 0}},
        {"a thumb dragged to 73 and released", {30, 80, 1}, {drag(kMusic, 73), click(IDOK)},
         Stored{73, 80, 1}},
        {"Restore Defaults shows and takes the defaults; OK stores them", {30, 80, 0},
         {click(kRestore), shows(50, 65), boxShows(true), click(IDOK)}, Stored{50, 65, 1}},
        {"Restore Defaults after a page step, then OK", {30, 80, 0},
         {keys("Next"), click(kRestore), shows(50, 65), click(IDOK)}, Stored{50, 65, 1}},
    };
    for (const Scenario& scenario : scenarios) runScenario(scenario);
}

TEST_F(SettingsDialog, EnterActsAsOkAndEveryOtherWayOutStoresNothing) {
    const Scenario scenarios[] = {
        {"Enter on the music slider", {30, 80, 0}, {focusOn(kMusic), keys("Next Return")}, Stored{50, 80, 0}},
        {"Enter on the sound slider", {30, 80, 0}, {keys("Tab"), focusOn(kSound), keys("Prior Return")},
         Stored{30, 60, 0}},
        {"Enter on the check box", {30, 80, 0}, {keys("Tab Tab"), focusOn(kBox), keys("Space Return")},
         Stored{30, 80, 1}},
        {"Esc after a page step", {30, 80, 0}, {keys("Next"), shows(50, 80), keys("Escape")}, std::nullopt},
        {"Esc after arrow keys on both sliders", {30, 80, 0}, {keys("Right Tab Left"), shows(31, 79), keys("Escape")},
         std::nullopt},
        {"Cancel after Restore Defaults", {30, 80, 0}, {click(kRestore), shows(50, 65), click(IDCANCEL)},
         std::nullopt},
        {"the close box after a page step", {30, 80, 0}, {keys("Next"), shows(50, 80), closeBox()}, std::nullopt},
        {"Alt+F4 after a check-box click", {30, 80, 0}, {click(kBox), boxShows(true), keys("Alt+F4")},
         std::nullopt},
    };
    for (const Scenario& scenario : scenarios) runScenario(scenario);
}

// Opens the dialog with `tail`, checks that `host` owns it (or that nothing does) and that it
// is modal to its owner, and closes it with Esc.
void expectOwner(const std::string& tail, HWND host, bool owned) {
    SCOPED_TRACE("tail \"" + tail + "\"");
    testreg::deleteMakerKey();
    RunningDialog d;
    ASSERT_TRUE(testdialog::openDialog(tail, d));
    EXPECT_EQ(GetWindow(d.dialog, GW_OWNER), owned ? host : nullptr);
    // Modal to its owner: the owner takes no input while the dialog is open.
    EXPECT_EQ(IsWindowEnabled(host) == FALSE, owned);
    EXPECT_TRUE(testinput::pressKeys("Escape"));
    EXPECT_TRUE(testdialog::waitForExit(d));
    EXPECT_TRUE(IsWindowEnabled(host));
}

// A window of the harness's own process stands for the window that the command line names.
// A number that names no window, that of a window already closed or one that no window has,
// leaves the dialog without an owner, as no number does.
TEST_F(SettingsDialog, IsOwnedByTheWindowTheCommandLineNames) {
    const testwindows::WindowOnItsOwnThread host([] {
        return CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    });
    ASSERT_NE(host.window(), nullptr);
    const std::string number = testprocess::windowNumber(host.window());
    const HWND closed = CreateWindowExA(0, "STATIC", "closed", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(closed, nullptr);
    DestroyWindow(closed);
    ASSERT_FALSE(IsWindow(closed));
    const HWND neverMade = reinterpret_cast<HWND>(static_cast<uintptr_t>(123456));
    ASSERT_FALSE(IsWindow(neverMade));
    const struct {
        std::string tail;
        bool owned;
    } cases[] = {{"/c:" + number, true},
                 {"/c " + number, true},
                 {"-C:" + number, true},
                 {"/c", false},
                 {"/c:0", false},
                 {"", false},
                 // The tab, like the blank before it, is passed over after the program name: the
                 // tail is empty.
                 {"\t", false},
                 {"/c:" + testprocess::windowNumber(closed), false},
                 {"/c " + testprocess::windowNumber(neverMade), false}};
    for (const auto& c : cases) expectOwner(c.tail, host.window(), c.owned);
}

// A window whose handle has ten digits, as the system gives once the handle's slot has been
// reused often enough (see ten_digit_window.h), owns the dialog like any other.
TEST_F(SettingsDialog, IsOwnedByAWindowWithATenDigitHandle) {
    const HWND host = tendigit::hostWindow();
    ASSERT_NE(host, nullptr) << "no window with a ten-digit handle";
    const std::string number = testprocess::windowNumber(host);
    ASSERT_EQ(number.size(), 10u) << number;
    for (const std::string& tail : {"/c:" + number, "-C " + number}) expectOwner(tail, host, true);
}

// A control the dialog shows: its class, text, ID and place in dialog units. A size of 0 x 0
// stands for the built-in picture's own, 152 x 112 pixels, which its static takes.
struct ShownControl {
    const char* windowClass;
    const char* text;
    int id;
    int x, y, cx, cy;
};

std::string describePlace(const char* windowClass, const std::string& text, int id, RECT r) {
    return std::string(windowClass) + " \"" + text + "\" #" + std::to_string(id) + " at " + std::to_string(r.left) +
           ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) + " x " +
           std::to_string(r.bottom - r.top);
}

// "Static "Music Volume" #-1 at 30, 36, 79 x 13": a control of the running dialog, its place
// in pixels of the dialog's client area. The picture's text is left out: it has none.
std::string describeShown(HWND control, HWND dialog) {
    if (!control) return "no window";
    char windowClass[64] = {}, text[64] = {};
    GetClassNameA(control, windowClass, sizeof windowClass);
    if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP || lstrcmpiA(windowClass, "Static") != 0)
        GetWindowTextA(control, text, sizeof text);
    RECT r = {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return describePlace(windowClass, text, GetDlgCtrlID(control), r);
}

// The same for a control of the table, placed as the dialog manager places it: each
// coordinate scaled on its own by the dialog's base units, `baseX` per 4 and `baseY` per 8
// dialog units.
std::string describeExpected(const ShownControl& c, int baseX, int baseY) {
    const int left = MulDiv(c.x, baseX, 4), top = MulDiv(c.y, baseY, 8);
    const RECT r = c.cx == 0 ? RECT{left, top, left + 152, top + 112}
                             : RECT{left, top, left + MulDiv(c.cx, baseX, 4), top + MulDiv(c.cy, baseY, 8)};
    return describePlace(c.windowClass, c.text, c.id, r);
}

// The base unit that scales `units` dialog units to `pixels` at `per` units a base unit, or 0.
int baseUnit(int units, int pixels, int per) {
    for (int base = 1; base < 100; ++base)
        if (MulDiv(units, base, per) == pixels) return base;
    return 0;
}

// A screen reader names a control that has no text of its own, such as a slider, from the
// static text right before it in the window order (GW_HWNDPREV). Wine's own accessibility
// layer names no control that way, so the test reads that order itself: each label stands
// right before its slider, and every control is where the template places it.
TEST_F(SettingsDialog, EachSliderComesRightAfterItsLabel) {
    const ShownControl expected[] = {
        {"Static", "Music Volume", -1, 17, 22, 45, 8},
        {"msctls_trackbar32", "", kMusic, 67, 19, 108, 15},
        {"Static", "Sound Volume", -1, 17, 39, 47, 8},
        {"msctls_trackbar32", "", kSound, 67, 36, 108, 15},
        {"Button", "Show current time", kBox, 11, 66, 73, 8},
        {"Button", "Restore Defaults", kRestore, 7, 81, 67, 14},
        {"Button", "OK", IDOK, 178, 81, 50, 14},
        {"Button", "Cancel", IDCANCEL, 233, 81, 50, 14},
        {"Button", "Sound Control", -1, 11, 5, 166, 56},
        {"Static", "", -1, 182, 7, 0, 0},
    };
    testreg::deleteMakerKey();
    RunningDialog d;
    ASSERT_TRUE(testdialog::openDialog("/c", d));
    const OnScopeExit close([&] {
        testinput::pressKeys("Escape");
        testdialog::waitForExit(d);
    });
    RECT client = {};
    GetClientRect(d.dialog, &client);
    const int baseX = baseUnit(290, client.right, 4), baseY = baseUnit(102, client.bottom, 8);
    ASSERT_TRUE(baseX && baseY) << "no base units give a client area of " << client.right << " x " << client.bottom;

    std::vector<std::string> shown, designed;
    for (HWND c = GetWindow(d.dialog, GW_CHILD); c && shown.size() < 20; c = GetWindow(c, GW_HWNDNEXT))
        shown.push_back(describeShown(c, d.dialog));
    for (const ShownControl& c : expected) designed.push_back(describeExpected(c, baseX, baseY));
    EXPECT_EQ(shown, designed);
    for (const auto& [slider, label] : {std::pair{kMusic, 0}, std::pair{kSound, 2}})
        EXPECT_EQ(describeShown(GetWindow(testdialog::control(d, slider), GW_HWNDPREV), d.dialog), designed[label])
            << "the window before slider " << slider;
}

// The keyboard moves as it did with the labels last: Tab walks the six tab stops from the
// music slider, and the arrow keys on the check box and the buttons step through their group.
// That group now starts at the "Sound Volume" label, so a step past its last control (the
// picture) comes round to the label and then the sound slider, where it came to the music
// slider before.
TEST_F(SettingsDialog, TabAndArrowKeysWalkTheControlsInOrder) {
    const Scenario scenarios[] = {
        {"Tab walks the six tab stops and comes back to the music slider", {30, 80, 0},
         {focusOn(kMusic), keys("Tab"), focusOn(kSound), keys("Tab"), focusOn(kBox), keys("Tab"), focusOn(kRestore),
          keys("Tab"), focusOn(IDOK), keys("Tab"), focusOn(IDCANCEL), keys("Tab"), focusOn(kMusic), keys("Escape")},
         std::nullopt},
        {"arrow keys step along the buttons and up to the sound slider, which then takes them", {30, 80, 0},
         {keys("Tab Tab Tab"), focusOn(kRestore), keys("Down"), focusOn(IDOK), keys("Right"), focusOn(IDCANCEL),
          keys("Up"), focusOn(IDOK), keys("Left Up"), focusOn(kBox), keys("Up"), focusOn(kSound), keys("Up"),
          shows(30, 79), keys("Escape")},
         std::nullopt},
        {"a step past the picture comes round to the sound slider", {30, 80, 0},
         {keys("Tab Tab Tab Tab Tab"), focusOn(IDCANCEL), keys("Down Down Down Down"), focusOn(kSound),
          keys("Escape")},
         std::nullopt},
    };
    for (const Scenario& scenario : scenarios) runScenario(scenario);
}

// Part of the quick pass over every mode (--gtest_filter='Smoke*'): one start of the module.
TEST(Smoke, SettingsDialogOpensWithTheStoredValuesAndEnterStoresThem) {
    const OnScopeExit removeSettings(testreg::deleteMakerKey);
    store({30, 80, 0});
    RunningDialog d;
    ASSERT_TRUE(testdialog::openDialog("/c", d));
    testreg::deleteMakerKey();
    EXPECT_EQ(testdialog::sliderPosition(d, kMusic), 30);
    EXPECT_EQ(testdialog::sliderPosition(d, kSound), 80);
    EXPECT_FALSE(testdialog::isChecked(d, kBox));
    EXPECT_TRUE(testinput::pressKeys("Return"));
    EXPECT_TRUE(testdialog::waitForExit(d, 600000));
    EXPECT_EQ(describeWritten(), describe(Stored{30, 80, 0}));
}

}  // namespace
