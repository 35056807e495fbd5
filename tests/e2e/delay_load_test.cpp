// The DLLs that the module loads at their first call (user interface, graphics, shell, the
// picture loader and the stream on a file), each switched off for the module alone: the mode
// that needs it ends quietly at that call, with exit code 0 and nothing left running. Only
// Wine switches a DLL off for one program, through its per-program DLL overrides in the
// registry ("Switching a DLL off" in docs/wine-differences.md).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_hygiene.h"
#include "saver_process.h"
#include "test_files.h"

namespace {

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Wine's overrides for programs of the module's file name.
std::string overridesKey() {
    const std::string& module = testprocess::modulePath();
    return "Software\\Wine\\AppDefaults\\" + module.substr(module.find_last_of("\\/") + 1) + "\\DllOverrides";
}

bool switchOff(const char* dll) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, overridesKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const char disabled[] = "disabled";
    const bool set = RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(disabled), sizeof disabled) ==
                     ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

TEST(DelayLoadedDll, SwitchedOffEndsTheModeWithZero) {
    if (!underWine()) GTEST_SKIP() << "only Wine switches a DLL off for one program";
    // A tank picture, so that the preview reaches the picture loader and the file stream.
    testpreview::removeDataFolder();
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("quad24.bmp")));
    ASSERT_TRUE(CopyFileA(testpreview::testPicture("quad24.bmp").c_str(),
                          (testpreview::productDataFolder() + "quad24.bmp").c_str(), FALSE));
    const std::string preview = "/p " + std::to_string(reinterpret_cast<uintptr_t>(GetDesktopWindow()));
    const struct {
        const char* dll;
        std::string tail;
    } cases[] = {
        {"user32", "/c"},     {"gdi32", "/c"},      {"user32", preview},  {"gdi32", preview},
        {"shell32", preview}, {"oleaut32", preview}, {"shlwapi", preview},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.dll) + " off, " + c.tail;
        ASSERT_TRUE(switchOff(c.dll)) << what;
        // Were the DLL there after all, the dialog or the preview would wait to be closed.
        const std::string module = testprocess::modulePath();
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(testprocess::start(module, "\"" + module + "\" " + c.tail, pi)) << what;
        const testprocess::Outcome outcome = testprocess::finish(pi, 60000);
        RegDeleteKeyA(HKEY_CURRENT_USER, overridesKey().c_str());
        EXPECT_TRUE(outcome.endedByItself) << what;
        EXPECT_EQ(outcome.exitCode, 0u) << what;
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{}) << what;
    }
    testpreview::removeDataFolder();
}

}  // namespace
