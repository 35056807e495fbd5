// What every figure of the benchmark shares: its options, the clock, the pairing of a figure
// with its reference, the rows and notes it prints, and starting and ending a program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

const DWORD kSlowStartMs = 180000;  // a 32-bit start on an emulated CPU on a busy machine
const DWORD kSettleMs = 500;  // a program's last calls after its start or first frame

struct Options {
    std::string build = "64-bit";
    std::string module, against, companion, refLaunch, refLaunchRegistry, refPaint, refPaintLook, refWindow, pictures;
    int runs = 7;
    int idleSeconds = 10;
    bool sizes = false;
    bool inProcess = false;
};

extern Options options;

// Milliseconds on the performance counter, which every process of the machine shares.
double counterMs(LONGLONG counter);
LONGLONG counterNow();

double median(std::vector<double> v);
std::string format(double value, int decimals);
// "median (min-max)", or "failed" when nothing was measured.
std::string spread(const std::vector<double>& v, int decimals, const std::string& unit = "");

struct Paired {
    std::vector<double> figure, reference, ratio;
};

using Measure = std::function<bool(double&)>;

// One warm-up of each, then `runs` pairs, the reference first in each; a pair in which
// either run failed is dropped. The ratio is taken pair by pair, so that a drift of the
// machine's speed over the whole run does not enter it.
Paired interleave(int runs, const Measure& figure, const Measure& reference);

// A row of the table: the figure, this build, the measured and reference spreads, the ratio,
// the target and whether it was met.
void row(const std::string& figure, const std::string& measured, const std::string& reference,
         const std::string& ratio, const std::string& target, bool met);
// A row of a paired figure whose target is a ratio at most `limit`.
void pairedRow(const std::string& figure, const Paired& p, int decimals, const std::string& unit, double limit);
// A figure with no reference program: the CPU a process takes while it should sleep.
void cpuRow(const std::string& figure, bool measured, double cpuMs);
// A line below the table, on how a figure grows or where its time goes.
void note(const std::string& text);

// Starts `program` with `arguments`; `startedAt` is the counter just before CreateProcessA.
bool startProgram(const std::string& program, const std::string& arguments, PROCESS_INFORMATION& pi,
                  LONGLONG& startedAt);
// Closes the process's window of `windowClass` (if any) and waits for the end; a process
// that does not end is killed. False when it had to be killed.
bool endProgram(PROCESS_INFORMATION& pi, const char* windowClass);
// The CPU `process` takes over the idle time, or -1.
double cpuWhileIdle(HANDLE process);

}  // namespace bench
