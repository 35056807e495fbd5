/*
 * Runs programs, times them on the performance counter and prints the results as Markdown table
 * rows and indented notes. A figure's Measure goes through interleave, which alternates it with a
 * reference; pairedRow reduces the resulting pairs to medians and ranges, decides whether the
 * target is met and hands the text to row. The printed lines and the idle wait read the shared
 * options, so these must be set before anything is measured or printed. A process begun with
 * startProgram must be given to endProgram, which closes both its handles.
 */
#include "bench_common.h"

#include <algorithm>
#include <cstdio>

namespace bench {

Options options;

// The counter's frequency is fixed while the system runs, so one read on the first call is enough.
// At 10,000,000 counts a second, a difference of 25,000 gives 2.5 ms.
double counterMs(LONGLONG counter) {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(counter) * 1000.0 / frequency;
}

LONGLONG counterNow() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// Sorts its own copy, so the caller's vector keeps its run order. An even count averages the
// middle two: {4, 1, 3, 2} gives 2.5. No values give 0, which callers must tell apart from a
// measured zero.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string format(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string spread(const std::vector<double>& v, int decimals, const std::string& unit) {
    if (v.empty()) return "failed";
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return format(median(v), decimals) + unit + " (" + format(*low, decimals) + "-" + format(*high, decimals) + ")";
}

Paired interleave(int runs, const Measure& figure, const Measure& reference) {
    Paired paired;
    double value = 0;
    reference(value);
    figure(value);
    for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        const bool referenceDone = reference(b);
        // The figure runs even when the reference failed, so the two programs keep alternating. b
        // > 0 guards the division, and pushing to all three vectors together keeps equal indexes
        // on the same pair.
        if (figure(a) && referenceDone && b > 0) {
            paired.figure.push_back(a);
            paired.reference.push_back(b);
            paired.ratio.push_back(a / b);
        }
    }
    return paired;
}

void row(const std::string& figure, const std::string& measured, const std::string& reference,
         const std::string& ratio, const std::string& target, bool met) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", figure.c_str(), options.build.c_str(), measured.c_str(),
                reference.c_str(), ratio.c_str(), target.c_str(), met ? "yes" : "**no**");
    std::fflush(stdout);
}

void pairedRow(const std::string& figure, const Paired& p, int decimals, const std::string& unit, double limit) {
    // Without the check for emptiness, the median of no ratios, 0, would pass the limit.
    const bool met = !p.ratio.empty() && median(p.ratio) <= limit;
    row(figure, spread(p.figure, decimals, unit), spread(p.reference, decimals, unit), spread(p.ratio, 3),
        "ratio <= " + format(limit, 2), met);
}

void cpuRow(const std::string& figure, bool measured, double cpuMs) {
    row(figure, measured ? format(cpuMs, 1) + " ms" : "failed", "none (physical limit)", "-", "0 ticks",
        measured && cpuMs == 0);
}

void note(const std::string& text) {
    std::printf("  %s: %s\n", options.build.c_str(), text.c_str());
    std::fflush(stdout);
}

bool startProgram(const std::string& program, const std::string& arguments, PROCESS_INFORMATION& pi,
                  LONGLONG& startedAt) {
    std::string line = "\"" + program + "\" " + arguments;
    // CreateProcessA takes the command line as a non-const buffer, hence this terminated copy.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startedAt = counterNow();
    return CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &pi) != FALSE;
}

bool endProgram(PROCESS_INFORMATION& pi, const char* windowClass) {
    // The close is posted, not sent, so a window that no longer answers cannot block this thread
    // beyond the timed wait below.
    if (windowClass)
        if (const HWND window = FindWindowA(windowClass, nullptr)) PostMessageA(window, WM_CLOSE, 0, 0);
    bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(pi.hProcess, 0xDEAD);
        // TerminateProcess returns before the process is gone; waiting here keeps it from
        // overlapping with the next run.
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended;
}

namespace {

// Kernel and user time in milliseconds, or -1. Wine counts in steps of 10 ms.
double cpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    const auto ticks = [](const FILETIME& t) {  // 100 ns each
        return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // 10,000 ticks of 100 ns make a millisecond, so 150,000 ticks give 15 ms.
    return (ticks(kernel) + ticks(user)) / 10000.0;
}

}  // namespace

double cpuWhileIdle(HANDLE process) {
    const double before = cpuMs(process);
    Sleep(options.idleSeconds * 1000);
    const double after = cpuMs(process);
    return before < 0 || after < 0 ? -1 : after - before;
}

}  // namespace bench
