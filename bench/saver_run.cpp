// The saver run's figures: the module's start to the companion's start beside a plain
// launcher, the CPU the module takes while the companion runs, and two builds side by side.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench_common.h"
#include "figures.h"
#include "outside_names.h"
#include "test_files.h"

namespace bench {
namespace {

const char kBenchFolder[] = "C:\\saver-bench";
const char kStampFile[] = "C:\\saver-bench\\stamp.txt";
const char kReleaseEvent[] = "SaverBenchRelease";
HANDLE releaseEvent = nullptr;

bool readStamp(LONGLONG& stamp) {
    const std::string text = testpreview::readFile(kStampFile);
    if (text.empty()) return false;
    stamp = std::strtoll(text.c_str(), nullptr, 10);
    return stamp > 0;
}

// Milliseconds from the start of `program` to the start of the companion it launches.
bool launchToCompanion(const std::string& program, const std::string& arguments, double& ms) {
    DeleteFileA(kStampFile);
    SetEvent(releaseEvent);  // the stand-in ends as soon as it has started
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    if (!startProgram(program, arguments, pi, started)) return false;
    const bool ended = WaitForSingleObject(pi.hProcess, kSlowStartMs) == WAIT_OBJECT_0;
    endProgram(pi, nullptr);
    LONGLONG stamp = 0;
    if (!ended || !readStamp(stamp)) return false;
    ms = counterMs(stamp - started);
    return true;
}

Measure moduleLaunch(const std::string& module) {
    return [module](double& ms) { return launchToCompanion(module, "/s", ms); };
}

Measure referenceLaunch(const std::string& reference) {
    return [reference](double& ms) { return launchToCompanion(reference, kBenchFolder, ms); };
}

}  // namespace

// The start figures are a few tens of milliseconds on a shared machine whose other work comes
// in bursts: they get more pairs than the slower figures, which are cheap enough to allow it.
Paired measureSaverStart() {
    const Paired p = interleave(3 * options.runs, moduleLaunch(options.module), referenceLaunch(options.refLaunch));
    pairedRow("`/s`: module start to companion start", p, 1, " ms", 1.05);
    return p;
}

void measureSaverStartAfterRegistryReads(const Paired& plain) {
    const Paired r =
        interleave(2 * options.runs, moduleLaunch(options.module), referenceLaunch(options.refLaunchRegistry));
    note("`/s` beside a launcher that first makes the same registry reads: module " + spread(r.figure, 1, " ms") +
         ", launcher " + spread(r.reference, 1, " ms") + ", ratio " + spread(r.ratio, 3) +
         " (the plain launcher in the row above: " + spread(plain.reference, 1, " ms") + ")");
}

void measureCpuWhileWaiting() {
    DeleteFileA(kStampFile);
    ResetEvent(releaseEvent);
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    double cpu = -1;
    if (startProgram(options.module, "/s", pi, started)) {
        LONGLONG stamp = 0;
        const DWORD begin = GetTickCount();
        while (!readStamp(stamp) && GetTickCount() - begin < kSlowStartMs) Sleep(20);
        Sleep(kSettleMs);
        if (stamp != 0) cpu = cpuWhileIdle(pi.hProcess);
        if (WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT) cpu = -1;  // it ended before the companion
        SetEvent(releaseEvent);
        endProgram(pi, nullptr);
    }
    cpuRow("CPU of the module while `/s` waits " + std::to_string(options.idleSeconds) + " s", cpu >= 0, cpu);
}

void compareBuilds() {
    const Paired p = interleave(options.runs, moduleLaunch(options.module), moduleLaunch(options.against));
    const auto faster = std::count_if(p.ratio.begin(), p.ratio.end(), [](double r) { return r < 1; });
    note("`/s`: module start to companion start, " + std::to_string(p.ratio.size()) + " pairs: this build " +
         spread(p.figure, 1, " ms") + ", the other " + spread(p.reference, 1, " ms") + ", ratio " +
         spread(p.ratio, 3) + "; this build faster in " + std::to_string(faster) + " pairs");
}

bool prepareSaverRun() {
    CreateDirectoryA(kBenchFolder, nullptr);
    if (!CopyFileA(options.companion.c_str(), (std::string(kBenchFolder) + "\\" + outside::kCompanionFile).c_str(), FALSE)) return false;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, outside::kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG set = RegSetValueExA(key, outside::kInstallPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kBenchFolder),
                                    sizeof kBenchFolder);
    RegCloseKey(key);
    releaseEvent = CreateEventA(nullptr, TRUE, TRUE, kReleaseEvent);
    SetEnvironmentVariableA("RDS_STAND_IN_STAMP", kStampFile);
    SetEnvironmentVariableA("RDS_STAND_IN_WAIT", kReleaseEvent);
    return set == ERROR_SUCCESS && releaseEvent != nullptr;
}

}  // namespace bench
