// The entry as the system starts it: every start ends with exit code 0, a tail that asks for
// neither the dialog nor a preview in a window shows no window, and the only trace left is the
// product key, created empty by the start-up load of the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "outside_names.h"
#include "printable.h"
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

// Starts the module with "<quoted module path> <tail>" and watches it until it ends: its
// process makes no window, so none shows, not even for a moment; it ends by itself with 0,
// and only the empty product key is left. The time the run took is printed.
void expectNothingShown(const std::string& tail) {
    testreg::deleteMakerKey();
    const DWORD started = GetTickCount();
    const testprocess::WatchedRun run = testprocess::runModule(tail);
    const DWORD elapsed = GetTickCount() - started;
    EXPECT_TRUE(run.watched) << tail << ": no hook for the windows it makes";
    EXPECT_EQ(run.windows, std::vector<std::string>{}) << tail << ": windows were made";
    EXPECT_TRUE(run.outcome.endedByItself) << tail;
    EXPECT_EQ(run.outcome.exitCode, 0u) << tail;
    expectOnlyAnEmptyProductKey(tail);
    testreg::deleteMakerKey();
    std::printf("[ entry    ] %s: ended after %lu ms\n", printable(tail.substr(0, 40)).c_str(), elapsed);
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

// The product key can be neither opened nor created (a volatile maker key refuses a
// non-volatile child): every mode still ends by itself with 0 and leaves no key. The dialog
// shows the defaults and its OK stores nothing; the preview makes its window in its host and
// ends when the host goes.
TEST(Entry, UncreatableProductKeyStillExitsWithZero) {
    testreg::makeProductKeyUncreatable();
    const OnScopeExit removeMakerKey(testreg::deleteMakerKey);

    for (const std::string tail : {"/a 1", "/s"}) {
        const testprocess::WatchedRun run = testprocess::runModule(tail);
        EXPECT_TRUE(run.outcome.endedByItself) << tail;
        EXPECT_EQ(run.outcome.exitCode, 0u) << tail;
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
