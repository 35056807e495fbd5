// The saver run as the system starts it: "/s" finds the install folder, starts the companion
// stand-in rds.dat there with "/screensaver" and waits for it. The stand-in (built beside
// these tests) appends its command line and current folder to a record file and, while a
// named event is not set, keeps running.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outside_names.h"
#include "printable.h"
#include "process_hygiene.h"
#include "program_folder.h"
#include "registry_fixture.h"
#include "saver_process.h"
#include "user_input.h"

namespace {

const std::string kRoot = "C:\\Saver Tests";
const std::string kRecordFile = kRoot + "\\record.txt";
const std::string kPlain = kRoot + "\\Plain";
const std::string kOwnFolder = kRoot + "\\Own Folder";  // holds a copy of the module, x.scr
const std::string kOwnModule = kOwnFolder + "\\x.scr";
const std::string kRootModule = "C:\\x.scr";  // a copy of the module at the drive's root
// The system starts a saver from a folder on its own drive, where "C:" alone names that
// folder and not the root.
const std::string kSystemFolder = "C:\\windows";
const std::string kLong = kRoot + "\\Long";
const std::string kExpandLiteral = kRoot + "\\%ProgramFiles%";
const char* const kReleaseEvent = "RdsStandInRelease";

std::string standInFile() { return testfiles::besideProgram(outside::kCompanionFile); }

// Where the module looks for the companion in `folder`.
std::string companionIn(const std::string& folder) { return folder + "\\" + outside::kCompanionFile; }

// "\." steps that the platform folds away, to make a long text name a short folder.
std::string dotSteps(int count) {
    std::string steps;
    for (int i = 0; i < count; ++i) steps += "\\.";
    return steps;
}

std::string launched(const std::string& folder) { return "\"" + companionIn(folder) + "\" " + outside::kCompanionSwitch; }

void makeFolder(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path + "\\" + name);
            else DeleteFileA((path + "\\" + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

struct Record {
    std::string commandLine;
    std::string folder;
};

std::vector<Record> readRecords() {
    std::vector<Record> records;
    FILE* file = std::fopen(kRecordFile.c_str(), "rb");
    if (file == nullptr) return records;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    for (size_t i = 0; i + 1 < lines.size(); i += 2) records.push_back({lines[i], lines[i + 1]});
    return records;
}

// Waits for the companion's record while `module` runs: a module that ends without starting
// the companion ends the wait.
bool waitForRecord(HANDLE module, DWORD timeoutMs) {
    return testprocess::waitWhileRunning(module, [] { return !readRecords().empty(); }, timeoutMs);
}

bool placeFile(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

// The install folders of one test under C:\Saver Tests, each with the stand-in (one more at
// C:\, where a wrongly cut path would find it), the module copied in as x.scr (one more at
// C:\), a set release event and an empty product key. The destructor checks that nothing is
// left running and removes it all.
struct RunArea {
    HANDLE release = nullptr;

    RunArea() {
        testreg::deleteMakerKey();
        removeTree(kRoot);
        for (const std::string& folder : {kPlain, kOwnFolder, kLong + "\\ab", kLong + "\\abc", kExpandLiteral})
            makeFolder(folder);
        makeFolder(kRoot + "\\Empty");
        for (const std::string& folder : {kPlain, kOwnFolder, kLong + "\\ab", kLong + "\\abc", kExpandLiteral,
                                          std::string("C:")})
            EXPECT_TRUE(placeFile(standInFile(), companionIn(folder))) << folder;
        for (const std::string& copy : {kOwnModule, kRootModule})
            EXPECT_TRUE(placeFile(testprocess::modulePath(), copy)) << copy;
        release = CreateEventA(nullptr, TRUE, TRUE, kReleaseEvent);
        SetEnvironmentVariableA("RDS_STAND_IN_RECORD", kRecordFile.c_str());
        SetEnvironmentVariableA("RDS_STAND_IN_WAIT", kReleaseEvent);
    }

    ~RunArea() {
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
        SetEnvironmentVariableA("RDS_STAND_IN_RECORD", nullptr);
        SetEnvironmentVariableA("RDS_STAND_IN_WAIT", nullptr);
        CloseHandle(release);
        DeleteFileA(companionIn("C:").c_str());
        DeleteFileA(kRootModule.c_str());
        removeTree(kRoot);
        testreg::deleteMakerKey();
    }

    void startNextCase() {
        EXPECT_EQ(testprocess::endLeftoverProcesses(), std::vector<std::string>{});
        DeleteFileA(kRecordFile.c_str());
        testreg::deleteMakerKey();
        SetEvent(release);
    }
};

constexpr DWORD kNoValue = 0xFFFFFFFF;

void setInstallPath(DWORD type, const std::string& bytes) {
    if (type != kNoValue) testreg::setValue(outside::kInstallPathValue, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

std::string zeroEnded(const std::string& text) { return text + '\0'; }

testprocess::Outcome runOwnCopy(const std::string& commandLine, const std::string& currentFolder = "",
                                const std::string& module = kOwnModule) {
    PROCESS_INFORMATION pi = {};
    if (!testprocess::start(module, commandLine, pi, currentFolder)) return testprocess::Outcome{};
    return testprocess::finish(pi);
}

// Every case starts a copy of the module by its quoted full path, so that a fall-back to the
// program's folder shows as a start in "Own Folder" (or at C:\ for the copy there), and in
// C:\windows, so that a drive's root passed as "C:" would show as that folder.
TEST(SaverRun, InstallPathGivesTheCompanionsCommandLineAndFolder) {
    const std::string longest = kLong + dotSteps(118) + "\\abc";  // 259 characters
    const std::string fullNoZero = kLong + dotSteps(119) + "\\ab";  // 260 characters
    const struct {
        const char* what;
        DWORD type;
        std::string bytes;
        std::string commandLine;
        std::string folder;  // as the companion sees it: the platform folds the path
        std::string module = kOwnModule;
    } cases[] = {
        {"trailing backslash", REG_SZ, zeroEnded(kPlain + "\\"), launched(kPlain), kPlain},
        {"no trailing backslash", REG_SZ, zeroEnded(kPlain), launched(kPlain), kPlain},
        {"two trailing backslashes", REG_SZ, zeroEnded(kPlain + "\\\\"), launched(kPlain + "\\"), kPlain},
        {"drive root", REG_SZ, zeroEnded("C:\\"), launched("C:"), "C:\\"},
        {"environment reference", REG_EXPAND_SZ, zeroEnded(kExpandLiteral), launched(kExpandLiteral), kExpandLiteral},
        {"double word", REG_DWORD, std::string("C:\0Z", 4), launched("C:"), "C:\\"},
        {"binary without zero", REG_BINARY, kPlain + "\\", launched(kPlain), kPlain},
        {"first of several texts", REG_MULTI_SZ, kPlain + '\0' + kRoot + '\0' + '\0', launched(kPlain), kPlain},
        {"259 characters", REG_SZ, zeroEnded(longest), launched(longest), kLong + "\\abc"},
        {"260 bytes without zero", REG_BINARY, fullNoZero, launched(fullNoZero), kLong + "\\ab"},
        {"261 bytes", REG_SZ, zeroEnded(fullNoZero), launched(kOwnFolder), kOwnFolder},
        {"missing", kNoValue, "", launched(kOwnFolder), kOwnFolder},
        {"missing, the module at the drive's root", kNoValue, "", launched("C:"), "C:\\", kRootModule},
        {"empty text", REG_SZ, zeroEnded(""), launched(kOwnFolder), kOwnFolder},
        {"no bytes", REG_SZ, "", launched(kOwnFolder), kOwnFolder},
        {"zero first", REG_BINARY, '\0' + kPlain, launched(kOwnFolder), kOwnFolder},
    };
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_EQ(fullNoZero.size(), 260u);
    RunArea area;
    for (const auto& c : cases) {
        area.startNextCase();
        setInstallPath(c.type, c.bytes);
        const testprocess::Outcome outcome = runOwnCopy("\"" + c.module + "\" /s", kSystemFolder, c.module);
        EXPECT_TRUE(outcome.endedByItself) << c.what;
        EXPECT_EQ(outcome.exitCode, 0u) << c.what;
        const std::vector<Record> records = readRecords();
        EXPECT_EQ(records.size(), 1u) << c.what;
        if (records.size() != 1) continue;
        EXPECT_EQ(records[0].commandLine, c.commandLine) << c.what;
        EXPECT_EQ(records[0].folder, c.folder) << c.what;
    }
}

TEST(SaverRun, NothingStartsWithoutAFolderOrACompanion) {
    const struct {
        const char* what;
        DWORD type;
        std::string bytes;
        std::string commandLine;
        std::string currentFolder;
    } cases[] = {
        // No "InstallPath": the program path decides.
        {"bare file name", kNoValue, "", "x.scr /s", kOwnFolder},
        {"unquoted path with blanks", kNoValue, "", "C:\\My Savers\\x.scr /s", ""},
        {"leading blank", kNoValue, "", " /s", kOwnFolder},
        {"leading tab", kNoValue, "", "\t/s", kOwnFolder},
        // A folder without the companion: no fall-back to the program's folder.
        {"folder without companion", REG_SZ, zeroEnded(kRoot + "\\Empty"), "\"" + kOwnModule + "\" /s", ""},
        {"folder missing", REG_SZ, zeroEnded(kRoot + "\\Nowhere"), "\"" + kOwnModule + "\" /s", ""},
        // An empty working folder is refused, though "\rds.dat" would name C:\rds.dat here.
        {"lone backslash", REG_SZ, zeroEnded("\\"), "\"" + kOwnModule + "\" /s", "C:\\"},
    };
    RunArea area;
    for (const auto& c : cases) {
        area.startNextCase();
        setInstallPath(c.type, c.bytes);
        const testprocess::Outcome outcome = runOwnCopy(c.commandLine, c.currentFolder);
        EXPECT_TRUE(outcome.endedByItself) << c.what;
        EXPECT_EQ(outcome.exitCode, 0u) << c.what;
        EXPECT_TRUE(readRecords().empty()) << c.what;
    }
}

TEST(SaverRun, UnopenableProductKeyStartsNothing) {
    RunArea area;
    testreg::makeProductKeyUncreatable();
    const testprocess::Outcome outcome = runOwnCopy("\"" + kOwnModule + "\" /s");
    EXPECT_TRUE(outcome.endedByItself);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(readRecords().empty());
}

// An rds.dat that is no program, or a folder of that name: the start fails and the run
// ends by itself. One that is started but ends at once ends the run by itself after it.
TEST(SaverRun, CompanionThatIsNoProgramOrQuitsEndsTheRunWithZero) {
    const std::string folder = kRoot + "\\Odd Companion";
    const std::string companion = companionIn(folder);
    const struct {
        const char* what;
        const char* fileBytes;  // nullptr: a folder named rds.dat
        bool records;           // the stand-in itself ran
    } cases[] = {
        {"a text file", "this is no program\r\n", false},
        {"an empty file", "", false},
        {"a folder", nullptr, false},
        {"a program that ends at once", "", true},
    };
    RunArea area;
    for (const auto& c : cases) {
        area.startNextCase();
        removeTree(folder);
        makeFolder(folder);
        if (c.records) {
            EXPECT_TRUE(placeFile(standInFile(), companion)) << c.what;
            // Told to wait for an event that does not exist, the stand-in ends at once.
            SetEnvironmentVariableA("RDS_STAND_IN_WAIT", "RdsStandInNoSuchEvent");
        } else if (c.fileBytes) {
            FILE* file = std::fopen(companion.c_str(), "wb");
            ASSERT_NE(file, nullptr) << c.what;
            std::fputs(c.fileBytes, file);
            std::fclose(file);
        } else {
            ASSERT_TRUE(CreateDirectoryA(companion.c_str(), nullptr)) << c.what;
        }
        setInstallPath(REG_SZ, zeroEnded(folder));
        const DWORD start = GetTickCount();
        const testprocess::Outcome outcome = runOwnCopy("\"" + kOwnModule + "\" /s");
        const DWORD elapsed = GetTickCount() - start;
        SetEnvironmentVariableA("RDS_STAND_IN_WAIT", kReleaseEvent);
        EXPECT_TRUE(outcome.endedByItself) << c.what;
        EXPECT_EQ(outcome.exitCode, 0u) << c.what;
        EXPECT_EQ(readRecords().size(), c.records ? 1u : 0u) << c.what;
        std::printf("[ run      ] %s: the module ended after %lu ms\n", c.what, elapsed);
    }
    removeTree(folder);
}

// The entry passes over a quoted program name with blanks and tabs in it and the control
// bytes after it before it finds the run switch.
TEST(SaverRun, RunSwitchAfterAQuotedNameAndControlBytesStartsTheCompanion) {
    RunArea area;
    for (const std::string separator : {" ", "\t", " \t\x01\x1f ", "\x02"}) {
        area.startNextCase();
        setInstallPath(REG_SZ, zeroEnded(kPlain));
        const testprocess::Outcome outcome = runOwnCopy("\"C:\\Program Files\\My\tSavers\\x.scr\"" + separator + "/s");
        EXPECT_TRUE(outcome.endedByItself) << printable(separator);
        EXPECT_EQ(outcome.exitCode, 0u) << printable(separator);
        const std::vector<Record> records = readRecords();
        EXPECT_EQ(records.size(), 1u) << printable(separator);
        if (records.size() != 1) continue;
        EXPECT_EQ(records[0].commandLine, launched(kPlain)) << printable(separator);
    }
}

// The stand-in's window, shown while `module` runs.
HWND waitForStandInWindow(HANDLE module, DWORD timeoutMs) {
    return testprocess::waitForWindow(module, [] { return FindWindowA("RdsStandInWindow", nullptr); }, timeoutMs);
}

// Water, as the screen shows it: blue and green well above red.
bool looksLikeWater(COLORREF colour) {
    return GetBValue(colour) > GetRValue(colour) + 60 && GetGValue(colour) > GetRValue(colour) + 60;
}

bool screenShowsWater(DWORD timeoutMs) {
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = 3;
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, x, y);
        ReleaseDC(nullptr, screen);
        if (looksLikeWater(colour)) return true;
        Sleep(100);
    }
    return false;
}

bool stillRunning(HANDLE process, DWORD forMs) { return WaitForSingleObject(process, forMs) == WAIT_TIMEOUT; }

// `module` runs "/s" with the stand-in held by the release event: the module must stay
// alive for as long as the stand-in does and end with 0 within `endTimeoutMs` after it.
void expectRunLastsAsLongAsTheCompanion(const std::string& module, DWORD startTimeoutMs, DWORD endTimeoutMs) {
    RunArea area;
    ResetEvent(area.release);
    setInstallPath(REG_SZ, zeroEnded(kPlain + "\\"));
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(testprocess::start(module, "\"" + module + "\" /s", pi));
    const bool companionStarted = waitForRecord(pi.hProcess, startTimeoutMs);
    EXPECT_TRUE(companionStarted) << "no companion started; " << testprocess::howItStands(pi.hProcess, "the module");
    if (companionStarted) {
        EXPECT_TRUE(stillRunning(pi.hProcess, 3000));
        SetEvent(area.release);
        EXPECT_FALSE(stillRunning(pi.hProcess, endTimeoutMs)) << "the module outlived the companion";
    }
    SetEvent(area.release);
    const testprocess::Outcome outcome = testprocess::finish(pi);
    EXPECT_TRUE(outcome.endedByItself);
    EXPECT_EQ(outcome.exitCode, 0u);
    const std::vector<Record> records = readRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].commandLine, launched(kPlain));
    EXPECT_EQ(records[0].folder, kPlain);
}

// The stand-in as the demo runs it, without a release event: a full-screen scene that a key,
// a click or a mouse move ends, and the saver run with it. A drift of a few pixels does not,
// nor does where the pointer rests when the scene appears: the pointer is placed before the
// start, and moved as a mouse moves it afterwards.
TEST(SaverRun, VisibleStandInEndsOnInputAndTheRunWithIt) {
    enum Input { Key, Click, MouseMove };
    const struct {
        const char* what;
        Input input;
    } cases[] = {{"key", Key}, {"click", Click}, {"mouse move", MouseMove}};
    RunArea area;
    for (const auto& c : cases) {
        area.startNextCase();
        SetEnvironmentVariableA("RDS_STAND_IN_WAIT", nullptr);
        setInstallPath(REG_SZ, zeroEnded(kPlain));
        ASSERT_TRUE(testinput::placePointer({200, 200})) << c.what;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(testprocess::start(kOwnModule, "\"" + kOwnModule + "\" /s", pi)) << c.what;
        const HWND window = waitForStandInWindow(pi.hProcess, 10000);
        EXPECT_NE(window, nullptr) << c.what << ": no stand-in window; "
                                   << testprocess::howItStands(pi.hProcess, "the module");
        if (window != nullptr) {
            RECT rect = {};
            GetWindowRect(window, &rect);
            EXPECT_EQ(rect.left, 0) << c.what;
            EXPECT_EQ(rect.top, 0) << c.what;
            EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN)) << c.what;
            EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN)) << c.what;
            EXPECT_TRUE(screenShowsWater(5000)) << c.what;
            EXPECT_TRUE(stillRunning(pi.hProcess, 1000)) << c.what << ": ended before any input";
            switch (c.input) {
                case Key:
                    // Keys go to the foreground window's thread.
                    EXPECT_TRUE(testprocess::waitUntil([&] { return GetForegroundWindow() == window; }, 5000));
                    EXPECT_TRUE(testinput::pressKeys("Space"));
                    break;
                case Click:
                    EXPECT_TRUE(testinput::clickMouseButton());
                    break;
                case MouseMove:
                    EXPECT_TRUE(testinput::moveMouseTo({203, 198}));
                    EXPECT_TRUE(stillRunning(pi.hProcess, 1000)) << "a drift ended the saver";
                    EXPECT_TRUE(testinput::moveMouseTo({260, 200}));
                    break;
            }
        }
        const testprocess::Outcome outcome = testprocess::finish(pi);
        EXPECT_TRUE(outcome.endedByItself) << c.what;
        EXPECT_EQ(outcome.exitCode, 0u) << c.what;
        EXPECT_EQ(readRecords().size(), 1u) << c.what;
    }
}

TEST(SaverRun, ModuleWaitsForTheCompanionAndEndsAfterIt) {
    expectRunLastsAsLongAsTheCompanion(kOwnModule, 10000, 5000);
}

// The Smoke tests are a quick pass over every mode (--gtest_filter='Smoke*'), with limits
// wide enough for a slow emulated start of the 32-bit product.
TEST(Smoke, RunWaitsForTheCompanionAndExitsWithZero) {
    expectRunLastsAsLongAsTheCompanion(testprocess::modulePath(), 900000, 30000);
}

// In code page 932 the byte 0x5C is also the second byte of characters such as 0x95 0x5C and
// 0x83 0x5C. A folder whose name ends with such a character keeps it whole, with or without
// a backslash after it. The system code page is the process's: test.sh runs this test once
// more in a Japanese locale, and everywhere else it is skipped.
TEST(SaverRun, InstallFolderEndingInADoubleByteCharacter) {
    if (GetACP() != 932) GTEST_SKIP() << "needs 932 as the system code page, not " << GetACP();
    const std::string folders[] = {kRoot + "\\\x95\x5c", kRoot + "\\\x83\x5c"};
    RunArea area;
    for (const std::string& folder : folders) {
        makeFolder(folder);
        ASSERT_TRUE(placeFile(standInFile(), companionIn(folder))) << printable(folder);
    }
    for (const std::string& folder : folders) {
        for (const std::string& value : {folder, folder + "\\"}) {
            area.startNextCase();
            setInstallPath(REG_SZ, zeroEnded(value));
            const testprocess::Outcome outcome = runOwnCopy("\"" + kOwnModule + "\" /s");
            EXPECT_EQ(outcome.exitCode, 0u) << printable(value);
            const std::vector<Record> records = readRecords();
            ASSERT_EQ(records.size(), 1u) << printable(value);
            EXPECT_EQ(records[0].commandLine, launched(folder)) << printable(value);
            EXPECT_EQ(records[0].folder, folder) << printable(value);
        }
    }
}

}  // namespace
