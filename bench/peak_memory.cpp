// The preview's peak memory: over the desktop beside a program that makes one window, by the
// tank picture, and over parents of this process of several sizes.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bench_common.h"
#include "figures.h"
#include "outside_names.h"
#include "preview_screen.h"

namespace bench {
namespace {

struct PeakMemory {
    double workingSetMb = -1;  // PeakWorkingSetSize
    double pagefileMb = -1;    // PeakPagefileUsage
};

PeakMemory peakMemory(HANDLE process) {
    PeakMemory peak;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, &memory, sizeof memory)) {
        peak.workingSetMb = memory.PeakWorkingSetSize / 1048576.0;
        peak.pagefileMb = memory.PeakPagefileUsage / 1048576.0;
    }
    return peak;
}

// The peak memory of `program` 0.5 s after its first frame.
bool previewPeak(const std::string& program, const std::string& arguments, const Probe& probe,
                 const char* windowClass, PeakMemory& peak) {
    double ms = 0;
    const bool shown = firstPaint(program, arguments, probe, windowClass, ms, [&peak](HANDLE process) {
        Sleep(kSettleMs);
        peak = peakMemory(process);
    });
    return shown && peak.workingSetMb > 0;
}

Measure peakOf(const std::string& program, const std::string& arguments, const Probe& probe, const char* windowClass) {
    return [=](double& mb) {
        PeakMemory peak;
        if (!previewPeak(program, arguments, probe, windowClass, peak)) return false;
        mb = peak.workingSetMb;
        return true;
    };
}

// The peak memory of `program` started with `switchText` and the number of a parent window
// of this process of `size`. Only Wine 10 shows a child over another process's window, so the
// end of the first paint is read from the child instead of the screen, on both Wines: once
// visible, it has nothing left to update.
bool peakOverParent(const std::string& program, const std::string& switchText, const char* windowClass,
                    const SIZE& size, double& peakMb) {
    const HWND parent = hostWindow(size);
    if (!parent) return false;
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    if (!startProgram(program, switchText + std::to_string(reinterpret_cast<uintptr_t>(parent)), pi, started)) {
        DestroyWindow(parent);
        return false;
    }
    // This thread pumps its messages all along: the child's creation sends some to the parent.
    const auto pumpFor = [&](DWORD ms, const std::function<bool()>& done) {
        const DWORD begin = GetTickCount();
        while (GetTickCount() - begin < ms && !done()) {
            if (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0) return;
            pumpMessages();
        }
    };
    HWND child = nullptr;
    bool painted = false;
    pumpFor(kSlowStartMs, [&] {
        if (!child) child = FindWindowExA(parent, nullptr, windowClass, nullptr);
        painted = child && IsWindowVisible(child) && !GetUpdateRect(child, nullptr, FALSE);
        return painted;
    });
    pumpFor(kSettleMs, [] { return false; });
    const PeakMemory peak = peakMemory(pi.hProcess);
    DestroyWindow(parent);
    pumpFor(30000, [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
    endProgram(pi, nullptr);
    peakMb = peak.workingSetMb;
    return painted && peakMb > 0;
}

}  // namespace

Paired measurePreviewPeak(const Probe& builtIn) {
    placeTankPicture("");
    const Paired p = interleave(std::max(3, options.runs / 2),
                                peakOf(options.module, moduleArguments(), builtIn, outside::kPreviewWindowClass),
                                peakOf(options.refWindow, desktopNumber(), whiteProbe(), kWindowClass));
    row("peak memory of a preview (peak working set), built-in picture", spread(p.figure, 1, " MB"),
        spread(p.reference, 1, " MB"), spread(p.ratio, 3), "ratio <= 1.20", !p.ratio.empty() && median(p.ratio) <= 1.2);
    return p;
}

void notePainterPeak(const Probe& builtIn, double oneWindowMb) {
    PeakMemory peak;
    if (previewPeak(options.refPaint, desktopNumber(), builtIn, kPaintClass, peak))
        note("peak memory of the program that paints the same picture once: " + format(peak.workingSetMb, 1) +
             " MB (the one-window program: " + format(oneWindowMb, 1) + " MB)");
}

void notePeakByPicture(const std::string& path, double builtInMb) {
    Probe probe;
    if (!probeOfFile(path, probe)) return;
    placeTankPicture(path);
    PeakMemory peak;
    if (previewPeak(options.module, moduleArguments(), probe, outside::kPreviewWindowClass, peak))
        note("peak memory with the " + pictureLabel(path) + " JPEG: " + format(peak.workingSetMb, 1) +
             " MB working set, " + format(peak.pagefileMb, 1) + " MB committed (built-in picture: " +
             format(builtInMb, 1) + " MB)");
}

void notePeakOverParents() {
    for (const SIZE& size : parentSizes()) {
        double module = 0, painter = 0, window = 0;
        const bool measured = peakOverParent(options.module, "/p ", outside::kPreviewWindowClass, size, module) &&
                              peakOverParent(options.refPaint, "", kPaintClass, size, painter) &&
                              peakOverParent(options.refWindow, "", kWindowClass, size, window);
        note("peak memory over a parent of " + sizeLabel(size) + " in this process: " +
             (measured ? "module " + format(module, 1) + " MB, painting once " + format(painter, 1) +
                             " MB, one window " + format(window, 1) + " MB"
                       : std::string("failed")));
    }
}

}  // namespace bench
