// The entry as the system starts it: every start ends with exit code 0, a tail that asks for
// neither the dialog nor a preview in a window shows no window, and the only trace left is the
// product key, created empty by the start-up load of the settings.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "outside_names.h"
#include "registry_fixture.h"
#include "saver_process.h"
#include "scope_exit.h"
#include "settings/settings_dialog.h"
#include "user_input.h"
#include "window_thread.h"

namespace {

void expectOnlyAnEmptyProductKey(const std::string& tail) {
    EXPECT_TRUE(testreg::productKeyExists()) << tail;
    EXPECT_EQ(testreg::valueCount(), 0u) << tail;
    HKEY maker;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, outside::kMakerKey, 0, KEY_READ, &maker), ERROR_SUCCESS);
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyA(maker, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(maker);
    EXPECT_EQ(subkeys, 1u) << tail;
    EXPECT_EQ(values, 0u) << tail;
}

// "STATIC \"caption\"" for a window that showed, for a failure message.
std::string describeWindow(HWND window) {
    char className[256] = {}, caption[256] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    return std::string(className) + " \"" + caption + "\"";
}

// Starts the module with "<quoted module path> <tail>" and watches it until it ends: no window
// of its process shows, it ends by itself with 0, and only the empty product key is left. Such
// a tail makes the module end at once; the wait is long only for a slow emulated start.
void expectNothingShown(const std::string& tail) {
    testreg::deleteMakerKey();
    const std::string& module = testprocess::modulePath();
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(testprocess::start(module, "\"" + module + "\" " + tail, pi)) << tail;
    const HWND shown = testprocess::waitForVisibleWindow(pi, 120000);
    const std::string what = shown ? describeWindow(shown) : "";
    const testprocess::Outcome outcome = testprocess::finish(pi, 0);
    EXPECT_EQ(what, "") << tail << ": a window showed";
    EXPECT_TRUE(outcome.endedByItself) << tail;
    EXPECT_EQ(outcome.exitCode, 0u) << tail;
    expectOnlyAnEmptyProductKey(tail);
    testreg::deleteMakerKey();
}

// Mode None, a password change, and a preview with no parent window (number 0). The tails
// that open the dialog, a tab alone among them, are in SettingsDialog's table of owners.
TEST(Entry, TailsForNoDialogOrPreviewShowNothingAndCreateOnlyTheProductKey) {
    const std::string tails[] = {
        "/s ", "/p",   "/p 0",  "/l:0", "/a 1",          "/A:77",        "/x",
        "/",   "/c 1 ", "/s:1", "\"/s\"", "/p 4294967296", "/\xe9\xe8", std::string(3000, 'z'),
    };
    for (const std::string& tail : tails) expectNothingShown(tail);
}

// The longest command line a process can be given, and every byte value but zero after the
// switch's introducer: nothing is recognised, and the run ends as for any other such tail.
TEST(Entry, LongestCommandLineAndEveryByteExitWithZero) {
    const std::string module = testprocess::modulePath();
    std::string everyByte = "/";
    for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
    const size_t longest = 32767 - 1 - (module.size() + 3);  // the platform's limit, less the zero and the quoted name
    for (const std::string& tail : {std::string(longest, 'z'), "/p " + std::string(longest - 3, '9'), everyByte})
        expectNothingShown(tail);
}

// The quoted module path with blanks and tabs, and control bytes after the name, are
// passed over before the switch is looked at.
TEST(Entry, TailIsCutAfterTheQuotedNameAndTheBytesUpToTheBlank) {
    const std::string module = testprocess::modulePath();
    for (const std::string separator : {" ", "\t", " \t\x01\x1f ", "\x02"}) {
        testreg::deleteMakerKey();
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(testprocess::start(module, "\"C:\\Program Files\\My\tSavers\\x.scr\"" + separator + "/a 5", pi));
        const testprocess::Outcome outcome = testprocess::finish(pi);
        EXPECT_TRUE(outcome.endedByItself);
        EXPECT_EQ(outcome.exitCode, 0u);
        expectOnlyAnEmptyProductKey(separator);
    }
    testreg::deleteMakerKey();
}

// The product key can be neither opened nor created (a volatile maker key refuses a
// non-volatile child): every mode still ends by itself with 0 and leaves no key. The dialog
// shows the defaults and its OK stores nothing; the preview makes its window in its host and
// ends when the host goes.
TEST(Entry, UncreatableProductKeyStillExitsWithZero) {
    testreg::makeProductKeyUncreatable();
    const OnScopeExit removeMakerKey(testreg::deleteMakerKey);

    for (const std::string tail : {"/a 1", "/s"}) {
        const testprocess::Outcome outcome = testprocess::runModule(tail);
        EXPECT_TRUE(outcome.endedByItself) << tail;
        EXPECT_EQ(outcome.exitCode, 0u) << tail;
    }

    testdialog::RunningDialog dialog;
    if (testdialog::openDialog("/c", dialog)) {
        EXPECT_EQ(testdialog::sliderPosition(dialog, kMusicVolumeSliderId), 50);
        EXPECT_EQ(testdialog::sliderPosition(dialog, kSoundVolumeSliderId), 65);
        EXPECT_TRUE(testinput::pressKeys("Return"));
        EXPECT_TRUE(testdialog::waitForExit(dialog)) << "/c: OK did not end the module with 0";
    } else {
        ADD_FAILURE() << "/c: no dialog";
    }

    testprocess::OwnedProcess preview;
    {
        const testwindows::WindowOnItsOwnThread host([] {
            return CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, nullptr, nullptr,
                                   nullptr, nullptr);
        });
        ASSERT_NE(host.window(), nullptr);
        const std::string commandLine =
            "\"" + testprocess::modulePath() + "\" /p " + testprocess::windowNumber(host.window());
        ASSERT_TRUE(testprocess::start(testprocess::modulePath(), commandLine, preview.info));
        const HWND child = testprocess::waitForWindow(
            preview.info.hProcess, [&] { return GetWindow(host.window(), GW_CHILD); }, 60000);
        ASSERT_NE(child, nullptr) << "/p: no child window; " << testprocess::howItStands(preview.info.hProcess, "the module");
    }  // the host goes here
    const testprocess::Outcome outcome = testprocess::finish(preview.info);
    EXPECT_TRUE(outcome.endedByItself) << "/p";
    EXPECT_EQ(outcome.exitCode, 0u) << "/p";
    EXPECT_FALSE(testreg::productKeyExists());
}

// Part of the quick pass over every mode (--gtest_filter='Smoke*').
TEST(Smoke, EntryExitsWithZeroAndCreatesTheProductKey) {
    for (const std::string tail : {"/a 1", "/p 0"}) expectNothingShown(tail);
}

}  // namespace
