// The DLLs that the module loads at their first call (user interface, graphics, shell, the
// picture loader and the stream on a file), each switched off for the module alone: the mode
// that needs it ends quietly at that call, with exit code 0 and nothing left running. Only
// Wine switches a DLL off for one program, through its per-program DLL overrides in the
// registry ("Switching a DLL off" in docs/wine-differences.md).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_hygiene.h"
#include "program_folder.h"
#include "saver_process.h"
#include "scope_exit.h"
#include "test_files.h"
#include "wine_version.h"

namespace {

bool underWine() { return wineMajorVersion() != 0; }

// Wine's overrides for programs of the module's file name.
std::string overridesKey() {
    const std::string& module = testprocess::modulePath();
    return "Software\\Wine\\AppDefaults\\" + module.substr(module.find_last_of("\\/") + 1) + "\\DllOverrides";
}

bool setOverride(const char* dll, const char* loadOrder) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, overridesKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(loadOrder),
                                    static_cast<DWORD>(std::strlen(loadOrder) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

bool switchOff(const char* dll) { return setOverride(dll, "disabled"); }

// Called on every path out of a test: an override left behind would switch the DLL off, or
// swap it, for every later start of the module.
void removeOverrides() { RegDeleteKeyA(HKEY_CURRENT_USER, overridesKey().c_str()); }

TEST(DelayLoadedDll, SwitchedOffEndsTheModeWithZero) {
    if (!underWine()) GTEST_SKIP() << "only Wine switches a DLL off for one program";
    const OnScopeExit removeTankPicture(testpreview::removeDataFolder);
    const OnScopeExit removeSwitch(removeOverrides);
    // A tank picture, so that the preview reaches the picture loader and the file stream.
    testpreview::removeDataFolder();
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    const std::string preview = testprocess::desktopPreviewTail();
    // Without user32, or gdi32 (which Wine's user32 needs), no window can be made. The
    // preview's window is made before the first call into shell32, oleaut32 and shlwapi, so
    // there it is made, may show for a moment, and goes with the process; that it is seen
    // shows the watch on the windows sees those of a module that ends at once.
    const struct {
        const char* dll;
        std::string tail;
        bool windowMade;
    } cases[] = {
        {"user32", "/c", false},    {"gdi32", "/c", false},      {"user32", preview, false}, {"gdi32", preview, false},
        {"shell32", preview, true}, {"oleaut32", preview, true}, {"shlwapi", preview, true},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.dll) + " off, " + c.tail;
        ASSERT_TRUE(switchOff(c.dll)) << what;
        // Were the DLL there after all, the dialog or the preview would wait to be closed.
        const testprocess::WatchedRun run = testprocess::runModule(c.tail);
        removeOverrides();
        EXPECT_TRUE(run.watched) << what << ": no hook for the windows it makes";
        if (c.windowMade) {
            EXPECT_NE(run.windows, std::vector<std::string>{}) << what << ": the preview's window was not seen";
        } else {
            EXPECT_EQ(run.windows, std::vector<std::string>{}) << what << ": windows were made";
        }
        EXPECT_TRUE(run.outcome.endedByItself) << what;
        EXPECT_EQ(run.outcome.exitCode, 0u) << what;
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{}) << what;
        std::printf("[ dll      ] %s: %zu windows made or shown\n", what.c_str(), run.windows.size());
    }
}

// The folder of the stand-in DLL built for the module's own bitness, read from its header.
std::string standInFolderFor(const std::string& module) {
    const std::string bytes = testpreview::readFile(module);
    if (bytes.size() < 0x40) return "";
    uint32_t header = 0;
    std::memcpy(&header, bytes.data() + 0x3C, sizeof header);
    if (header > bytes.size() - 6 || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) return "";
    uint16_t machine = 0;
    std::memcpy(&machine, bytes.data() + header + 4, sizeof machine);
    const char* arch = machine == IMAGE_FILE_MACHINE_I386 ? "x86" : machine == IMAGE_FILE_MACHINE_AMD64 ? "x64" : "";
    return *arch ? testfiles::besideProgram(std::string("missing-function\\") + arch + "\\") : "";
}

// A delay-loaded DLL that loads but lacks the function the mode calls. A copy of the module
// runs from a folder of its own with a stand-in oleaut32.dll beside it, which has none of
// oleaut32's functions and which Wine loads for that program instead of its own (the
// per-program override "native"). The preview with a tank picture makes its first call into
// oleaut32 for the picture; the loader helper finds the function missing, and the mode ends
// with 0 by itself. The stand-in leaves a file beside itself when it is loaded, so the test
// knows the DLL was there and it was the function that was missing. oleaut32, because
// nothing the preview loads before that call needs it (Wine's shell32 loads it only at its own
// first call into it), and the preview, because it is the mode that calls it.
TEST(DelayLoadedDll, MissingFunctionEndsTheModeWithZero) {
    if (!underWine()) GTEST_SKIP() << "only Wine loads a stand-in for a system DLL for one program";
    const std::string& module = testprocess::modulePath();
    const std::string standIns = standInFolderFor(module);
    ASSERT_NE(standIns, "") << "the module is neither a 32-bit nor a 64-bit x86 program";

    const std::string folder = testpreview::temporaryFolder() + "missing-function\\";
    const std::string copy = folder + module.substr(module.find_last_of("\\/") + 1);
    const std::string standIn = folder + "oleaut32.dll";
    const auto removeFolder = [&] {
        for (const std::string& file : {copy, standIn, standIn + ".loaded"}) DeleteFileA(file.c_str());
        RemoveDirectoryA(folder.c_str());
    };
    removeFolder();
    const OnScopeExit removeFolderAtTheEnd(removeFolder);
    const OnScopeExit removeTankPicture(testpreview::removeDataFolder);
    const OnScopeExit removeSwap(removeOverrides);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(module.c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((standIns + "stand_in.dll").c_str(), standIn.c_str(), FALSE));
    ASSERT_TRUE(setOverride("oleaut32", "native"));

    testpreview::removeDataFolder();
    ASSERT_TRUE(testpreview::putTankPicture("quad24.bmp"));
    // Had the function been there, the preview would wait to be closed.
    testprocess::OwnedProcess started;
    ASSERT_TRUE(testprocess::start(copy, "\"" + copy + "\" " + testprocess::desktopPreviewTail(), started.info));
    const testprocess::Outcome outcome = testprocess::finish(started.info, testprocess::kModuleEndMs);
    const bool standInLoaded = GetFileAttributesA((standIn + ".loaded").c_str()) != INVALID_FILE_ATTRIBUTES;

    EXPECT_TRUE(standInLoaded) << "the stand-in oleaut32.dll was never loaded";
    EXPECT_TRUE(outcome.endedByItself);
    EXPECT_EQ(outcome.exitCode, 0u) << std::hex << outcome.exitCode;
    EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
}

}  // namespace
