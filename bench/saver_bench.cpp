// Measures the built module under Wine beside minimal programs of ours that do the same
// visible work, each pair run in turn (reference, module, reference, module, ...), and
// prints the figures as rows of one Markdown table, then lines on how they grow.
//
//   saver_bench --build <label> --module <scr> --companion <rds.dat> --ref-launch <exe>
//               --ref-paint <exe> --ref-window <exe> --pictures <folder>
//               [--ref-launch-registry <exe>] [--ref-paint-look <exe>] [--runs N] [--idle SECONDS]
//               [--sizes] [--in-process]
//   saver_bench --module <scr> --against <scr> --companion <rds.dat> [--runs N]
//
// Paths may be given as Unix paths (drive Z:). --sizes adds the first frame of every JPEG
// in the picture folder (tank-<w>x<h>.jpg); --in-process adds what can only be timed inside
// this process: the picture conversion and the paint over parents of several sizes.
// --against times only the /s start, of the module beside another build of it, in N pairs:
// whether a change of the build pays.
//
// Times run from just before CreateProcessA to the event, on the performance counter,
// which every process of the machine shares:
//   /s         the companion stand-in's start stamp (RDS_STAND_IN_STAMP)
//   preview    the screen showing the picture at a grid of points, read with GetPixel from
//              the desktop's device context. The preview's parent is the desktop window:
//              over another process's window Wine 8 shows nothing the child draws and
//              Wine 10 smooths its stretch, while over the desktop both show the stretch as
//              the module makes it, so one expected picture serves both Wines.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "entry/module.h"
#include "outside_names.h"
#include "preview/picture_loader.h"
#include "preview/preview_window.h"
#include "preview_fixture.h"

// The module-wide instance handle lives beside the program entry, which is not linked
// here; the paints timed in this process use this program's own handle.
HINSTANCE moduleInstance = GetModuleHandleA(nullptr);

namespace {

using testpreview::Pixels;

const char kBenchFolder[] = "C:\\saver-bench";
const char kStampFile[] = "C:\\saver-bench\\stamp.txt";
const char kReleaseEvent[] = "SaverBenchRelease";
const char kPaintClass[] = "BenchPaintWindow";  // ref_paint's window
const char kWindowClass[] = "BenchOneWindow";   // ref_window's window
const char kHostClass[] = "BenchHost";          // parents made in this process
const char kMainPicture[] = "1920x1080";        // the JPEG whose first frame goes in the table
const DWORD kSlowStartMs = 180000;              // a 32-bit start on an emulated CPU on a busy machine
const DWORD kSettleMs = 500;                    // a program's last calls after its start or first frame

struct Options {
    std::string build = "64-bit";
    std::string module, against, companion, refLaunch, refLaunchRegistry, refPaint, refPaintLook, refWindow, pictures;
    int runs = 7;
    int idleSeconds = 10;
    bool sizes = false;
    bool inProcess = false;
};

Options options;
HANDLE releaseEvent = nullptr;

// --- numbers and output ----------------------------------------------------------------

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

// "median (min-max)", or "failed" when nothing was measured.
std::string spread(const std::vector<double>& v, int decimals, const std::string& unit = "") {
    if (v.empty()) return "failed";
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return format(median(v), decimals) + unit + " (" + format(*low, decimals) + "-" + format(*high, decimals) + ")";
}

struct Paired {
    std::vector<double> figure, reference, ratio;
};

using Measure = std::function<bool(double&)>;

// One warm-up of each, then `runs` pairs, the reference first in each; a pair in which
// either run failed is dropped. The ratio is taken pair by pair, so that a drift of the
// machine's speed over the whole run does not enter it.
Paired interleave(int runs, const Measure& figure, const Measure& reference) {
    Paired paired;
    double value = 0;
    reference(value);
    figure(value);
    for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        const bool referenceDone = reference(b);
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
    const bool met = !p.ratio.empty() && median(p.ratio) <= limit;
    row(figure, spread(p.figure, decimals, unit), spread(p.reference, decimals, unit), spread(p.ratio, 3),
        "ratio <= " + format(limit, 2), met);
}

// A figure with no reference program: the CPU a process takes while it should sleep.
void cpuRow(const std::string& figure, bool measured, double cpuMs) {
    row(figure, measured ? format(cpuMs, 1) + " ms" : "failed", "none (physical limit)", "-", "0 ticks",
        measured && cpuMs == 0);
}

void note(const std::string& text) {
    std::printf("  %s: %s\n", options.build.c_str(), text.c_str());
    std::fflush(stdout);
}

// --- processes -------------------------------------------------------------------------

bool startProgram(const std::string& program, const std::string& arguments, PROCESS_INFORMATION& pi,
                  LONGLONG& startedAt) {
    std::string line = "\"" + program + "\" " + arguments;
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startedAt = counterNow();
    return CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &pi) != FALSE;
}

// Closes the process's window of `windowClass` (if any) and waits for the end; a process
// that does not end is killed. False when it had to be killed.
bool endProgram(PROCESS_INFORMATION& pi, const char* windowClass) {
    if (windowClass)
        if (const HWND window = FindWindowA(windowClass, nullptr)) PostMessageA(window, WM_CLOSE, 0, 0);
    bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(pi.hProcess, 0xDEAD);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended;
}

// Kernel and user time in milliseconds, or -1. Wine counts in steps of 10 ms.
double cpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    const auto ticks = [](const FILETIME& t) {  // 100 ns each
        return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 10000.0;
}

// The CPU `process` takes over the idle time, or -1.
double cpuWhileIdle(HANDLE process) {
    const double before = cpuMs(process);
    Sleep(options.idleSeconds * 1000);
    const double after = cpuMs(process);
    return before < 0 || after < 0 ? -1 : after - before;
}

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

// --- the saver run ---------------------------------------------------------------------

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

// The start figures are a few tens of milliseconds on a shared machine whose other work comes
// in bursts: they get more pairs than the slower figures, which are cheap enough to allow it.
Paired measureSaverStart() {
    const Paired p = interleave(3 * options.runs, moduleLaunch(options.module), referenceLaunch(options.refLaunch));
    pairedRow("`/s`: module start to companion start", p, 1, " ms", 1.05);
    return p;
}

// The same start beside a launcher that first makes the registry reads every saver run makes.
void measureSaverStartAfterRegistryReads(const Paired& plain) {
    const Paired r =
        interleave(2 * options.runs, moduleLaunch(options.module), referenceLaunch(options.refLaunchRegistry));
    note("`/s` beside a launcher that first makes the same registry reads: module " + spread(r.figure, 1, " ms") +
         ", launcher " + spread(r.reference, 1, " ms") + ", ratio " + spread(r.ratio, 3) +
         " (the plain launcher in the row above: " + spread(plain.reference, 1, " ms") + ")");
}

// The CPU the module takes while the companion it started runs on, held by the release event.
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

// Two builds of the module, each started in turn with /s.
void compareBuilds() {
    const Paired p = interleave(options.runs, moduleLaunch(options.module), moduleLaunch(options.against));
    const auto faster = std::count_if(p.ratio.begin(), p.ratio.end(), [](double r) { return r < 1; });
    note("`/s`: module start to companion start, " + std::to_string(p.ratio.size()) + " pairs: this build " +
         spread(p.figure, 1, " ms") + ", the other " + spread(p.reference, 1, " ms") + ", ratio " +
         spread(p.ratio, 3) + "; this build faster in " + std::to_string(faster) + " pairs");
}

// --- the screen and the pictures -------------------------------------------------------

// Points of the screen and the colours they show once the picture is painted.
struct Probe {
    std::vector<POINT> at;
    std::vector<uint32_t> rgb;
    int tolerance = 0;
};

RECT screenRect() {
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    return r;
}

std::string desktopNumber() { return std::to_string(reinterpret_cast<uintptr_t>(GetDesktopWindow())); }

std::string moduleArguments() { return "/p " + desktopNumber(); }

// A 4 x 4 grid over the picture stretched over the screen with COLORONCOLOR, as the module
// stretches it; a point whose colour the unpainted screen may show (near white or near black)
// is left out.
Probe probeOf(HBITMAP picture, int tolerance) {
    const RECT screen = screenRect();
    const Pixels expected = testpreview::stretched(picture, screen.right, screen.bottom);
    Probe probe;
    probe.tolerance = tolerance;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int x = (2 * i + 1) * expected.width / 8, y = (2 * j + 1) * expected.height / 8;
            const uint32_t rgb = expected.at(x, y);
            if (testpreview::similar(rgb, 0xFFFFFF, 24) || testpreview::similar(rgb, 0x000000, 24)) continue;
            probe.at.push_back({x, y});
            probe.rgb.push_back(rgb);
        }
    }
    return probe;
}

// The one-window program paints nothing but its white background: a 2 x 2 grid of white.
Probe whiteProbe() {
    const RECT screen = screenRect();
    Probe probe;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            probe.at.push_back({(2 * i + 1) * screen.right / 4, (2 * j + 1) * screen.bottom / 4});
            probe.rgb.push_back(0xFFFFFF);
        }
    return probe;
}

bool screenShows(const Probe& probe) {
    const HDC screen = GetDC(nullptr);
    bool all = !probe.at.empty();
    for (size_t i = 0; all && i < probe.at.size(); ++i) {
        const COLORREF c = GetPixel(screen, probe.at[i].x, probe.at[i].y);
        const uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        all = testpreview::similar(rgb, probe.rgb[i], probe.tolerance);
    }
    ReleaseDC(nullptr, screen);
    return all;
}

HBITMAP builtInPicture() {
    static const HBITMAP picture = [] {
        const HMODULE file = LoadLibraryExA(options.module.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        return file ? LoadBitmapA(file, MAKEINTRESOURCEA(outside::kBuiltInPictureResource)) : nullptr;
    }();
    return picture;
}

bool decodePicture(const std::string& path, IPicture*& picture) {
    std::vector<wchar_t> wide(path.size() + 1);
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return OleLoadPicturePath(wide.data(), nullptr, 0, 0, IID_IPicture, reinterpret_cast<void**>(&picture)) == S_OK;
}

HBITMAP handleOf(IPicture* picture) {
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    return reinterpret_cast<HBITMAP>(LongToHandle(static_cast<LONG>(handle)));
}

// The probe of a picture file, decoded here as the painter decodes it; its colours are matched
// within 8 levels.
bool probeOfFile(const std::string& path, Probe& probe) {
    IPicture* decoded = nullptr;
    if (!decodePicture(path, decoded)) return false;
    probe = probeOf(handleOf(decoded), 8);
    decoded->Release();
    return true;
}

// The tank picture: Storage.xml in the product's data folder names a copy of `picture`;
// an empty `picture` leaves no Storage.xml, so the module falls back to the built-in one.
bool placeTankPicture(const std::string& picture) {
    testpreview::removeDataFolder();
    if (picture.empty()) return true;
    const std::string name = picture.substr(picture.find_last_of('\\') + 1);
    return testpreview::writeStorage(testpreview::storageNaming(name)) &&
           CopyFileA(picture.c_str(), (testpreview::productDataFolder() + name).c_str(), FALSE);
}

// The JPEGs of the picture folder, smallest first.
std::vector<std::string> jpegPictures() {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((options.pictures + "\\tank-*.jpg").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(options.pictures + "\\" + entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    // By width: tank-640x..., tank-1920x..., tank-3840x...
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const auto width = [](const std::string& p) { return std::atoi(p.c_str() + p.find_last_of('-') + 1); };
        return width(a) < width(b);
    });
    return found;
}

std::string pictureLabel(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    return name.substr(5, name.size() - 9);  // "tank-1920x1080.jpg" -> "1920x1080"
}

// --- the preview over the desktop ------------------------------------------------------

// Starts `program` once the screen no longer shows `probe` (the last program's picture),
// waits until it does and gives the milliseconds since the start. `whileShown`, if any, then
// gets the painted process before it is ended through its window of `windowClass`.
bool firstPaint(const std::string& program, const std::string& arguments, const Probe& probe,
                const char* windowClass, double& ms, const std::function<void(HANDLE)>& whileShown = nullptr) {
    for (DWORD waited = 0; screenShows(probe); waited += 50) {
        if (waited > 5000) {
            note("the screen showed the picture before the program started");
            return false;
        }
        Sleep(50);
    }
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    if (!startProgram(program, arguments, pi, started)) return false;
    bool shown = false;
    while (!shown) {
        shown = screenShows(probe);
        if (shown) ms = counterMs(counterNow() - started);
        else if (WaitForSingleObject(pi.hProcess, 1) != WAIT_TIMEOUT || counterMs(counterNow() - started) > kSlowStartMs)
            break;
    }
    if (shown && whileShown) whileShown(pi.hProcess);
    return endProgram(pi, windowClass) && shown;
}

Measure modulePreview(const Probe& probe) {
    return [probe](double& ms) { return firstPaint(options.module, moduleArguments(), probe, outside::kPreviewWindowClass, ms); };
}

Measure painterPreview(const std::string& painter, const std::string& picture, const Probe& probe) {
    const std::string arguments = desktopNumber() + (picture.empty() ? "" : " " + picture);
    return [painter, arguments, probe](double& ms) { return firstPaint(painter, arguments, probe, kPaintClass, ms); };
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

// How long one look at the screen takes, which bounds the first-frame figures' resolution.
void noteScreenLook(const Probe& builtIn) {
    const RECT screen = screenRect();
    note("preview parent: the desktop window, " + std::to_string(screen.right) + " x " +
         std::to_string(screen.bottom) + "; first frame seen at " + std::to_string(builtIn.at.size()) +
         " points of a 4 x 4 grid");
    const LONGLONG t0 = counterNow();
    for (int i = 0; i < 20; ++i) screenShows(builtIn);
    note("one look at the screen (all points, while unpainted: the first) takes " +
         format(counterMs(counterNow() - t0) / 20, 2) + " ms; the loop looks again every ~1 ms");
}

Paired measureBuiltInFirstFrame(const Probe& builtIn) {
    placeTankPicture("");
    const Paired p =
        interleave(2 * options.runs, modulePreview(builtIn), painterPreview(options.refPaint, "", builtIn));
    pairedRow("preview: start to first painted frame, built-in picture", p, 1, " ms", 1.10);
    return p;
}

// The same first frame beside a painter that first makes the look for a tank picture that
// every preview makes.
void measureFirstFrameAfterLook(const Probe& builtIn, const Paired& plain) {
    placeTankPicture("");
    const Paired p = interleave(options.runs, modulePreview(builtIn), painterPreview(options.refPaintLook, "", builtIn));
    note("first frame of the built-in picture beside a painter that first looks for a tank picture as well: "
         "module " + spread(p.figure, 1, " ms") + ", painter " + spread(p.reference, 1, " ms") + ", ratio " +
         spread(p.ratio, 3) + " (the plain painter in the row above: " + spread(plain.reference, 1, " ms") + ")");
}

// The conversion alone, in this process: the whole of loadPictureAsBitmap, and the decoding
// that any loader of the file must do (OleLoadPicturePath), which the reference program does
// too. The first pass warms the loader up and is not counted.
struct Conversion {
    std::vector<double> whole, decode;
};

Conversion timeConversion(const std::string& path, int runs) {
    Conversion c;
    for (int i = 0; i <= runs; ++i) {
        HBITMAP bitmap = nullptr;
        const LONGLONG t0 = counterNow();
        const bool converted = loadPictureAsBitmap(path.c_str(), bitmap);  // its picture object stays: a leak per run
        const LONGLONG t1 = counterNow();
        IPicture* picture = nullptr;
        const bool decoded = decodePicture(path, picture);
        if (decoded) {
            handleOf(picture);
            picture->Release();
        }
        const LONGLONG t2 = counterNow();
        if (i == 0 || !converted || !decoded) continue;
        c.whole.push_back(counterMs(t1 - t0));
        c.decode.push_back(counterMs(t2 - t1));
    }
    return c;
}

std::string conversionShare(const std::string& path, int runs, double firstFrameMs) {
    const Conversion c = timeConversion(path, runs);
    const double whole = median(c.whole), decode = median(c.decode);
    return "; in this process the conversion takes " + spread(c.whole, 1, " ms") + ", of which decoding " +
           format(decode, 1) + " ms and the trip through ~123.bmp " + format(whole - decode, 1) + " ms: " +
           format(100 * whole / firstFrameMs, 0) + "% of the first frame (the trip alone " +
           format(100 * (whole - decode) / firstFrameMs, 0) + "%)";
}

// The first frame with a JPEG tank picture, beside the painter that reads the same file once:
// a table row for the main picture, a line for each; with --in-process the conversion's share.
void measureJpegFirstFrame(const std::string& path) {
    const std::string label = pictureLabel(path);
    const bool main = label == kMainPicture;
    Probe probe;
    if (!probeOfFile(path, probe)) {
        note("could not decode " + path);
        return;
    }
    placeTankPicture(path);
    const Paired p = interleave(main ? options.runs : std::max(3, options.runs / 2), modulePreview(probe),
                                painterPreview(options.refPaint, path, probe));
    if (main)
        row("preview: start to first painted frame, " + label + " JPEG tank picture", spread(p.figure, 1, " ms"),
            spread(p.reference, 1, " ms"), spread(p.ratio, 3), "reported with the conversion's share",
            !p.ratio.empty());
    const std::string share = options.inProcess ? conversionShare(path, main ? 5 : 3, median(p.figure)) : "";
    note("first frame, " + label + " JPEG: module " + spread(p.figure, 1, " ms") + ", reference " +
         spread(p.reference, 1, " ms") + ", ratio " + spread(p.ratio, 3) + share);
}

// A painted preview has nothing to do until it is asked to paint again.
void measureIdlePreviewCpu(const Probe& builtIn) {
    placeTankPicture("");
    double ms = 0, cpu = -1;
    firstPaint(options.module, moduleArguments(), builtIn, outside::kPreviewWindowClass, ms, [&cpu](HANDLE process) {
        Sleep(kSettleMs);
        cpu = cpuWhileIdle(process);
    });
    cpuRow("CPU of the module while a preview sits idle " + std::to_string(options.idleSeconds) + " s", cpu >= 0, cpu);
}

// The preview's peak beside the program that makes one window of the same size and paints
// nothing but its background.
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

// How the peak grows with the tank picture.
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

// --- over parents of this process ------------------------------------------------------

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT) DispatchMessageA(&message);
}

// A visible top-level window of `size` to be a preview's parent.
HWND hostWindow(const SIZE& size) {
    static const bool registered = [] {
        WNDCLASSA host = {};
        host.lpfnWndProc = DefWindowProcA;
        host.hInstance = moduleInstance;
        host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        host.lpszClassName = kHostClass;
        return RegisterClassA(&host) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, kHostClass, "", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr, nullptr,
                           moduleInstance, nullptr);
}

std::vector<SIZE> parentSizes() {
    const RECT screen = screenRect();
    return {{152, 112}, {640, 480}, {screen.right, screen.bottom}};
}

std::string sizeLabel(const SIZE& size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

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

// Paints of `bitmap` by the module's own window procedure over a parent of `size`, each
// forced with RedrawWindow and timed on its own: twenty, after one that is not counted.
std::string paintTimes(HBITMAP bitmap, const SIZE& size) {
    previewBitmap = bitmap;
    paintFailed = false;
    const HWND parent = hostWindow(size);
    const HWND child = parent ? CreateWindowExA(0, outside::kPreviewWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, size.cx,
                                                size.cy, parent, nullptr, moduleInstance, nullptr)
                              : nullptr;
    pumpMessages();
    std::vector<double> times;
    for (int i = 0; i < 21 && child; ++i) {
        const LONGLONG t0 = counterNow();
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        GdiFlush();
        times.push_back(counterMs(counterNow() - t0));
    }
    if (!times.empty()) times.erase(times.begin());
    if (parent) DestroyWindow(parent);
    pumpMessages();
    return paintFailed ? "failed" : spread(times, 2, " ms");
}

// The paint's cost by the parent's size, for the built-in picture and the main JPEG.
void notePaintBySize() {
    if (!registerPreviewClass()) return;
    struct Source {
        std::string label;
        HBITMAP bitmap;
    };
    std::vector<Source> sources = {{"built-in 152x112", builtInPicture()}};
    for (const std::string& path : jpegPictures()) {
        HBITMAP converted = nullptr;
        if (pictureLabel(path) == kMainPicture && loadPictureAsBitmap(path.c_str(), converted))
            sources.push_back({std::string(kMainPicture) + " JPEG", converted});
    }
    for (const Source& source : sources) {
        std::string line = "one paint of the " + source.label + " picture over a parent of ";
        for (const SIZE& size : parentSizes()) line += sizeLabel(size) + ": " + paintTimes(source.bitmap, size) + "; ";
        note(line);
    }
}

void measurePreview() {
    const HBITMAP builtIn = builtInPicture();
    if (!builtIn) {
        note("the built-in picture could not be read from the module");
        return;
    }
    const Probe builtInProbe = probeOf(builtIn, 0);
    noteScreenLook(builtInProbe);
    const Paired firstFrame = measureBuiltInFirstFrame(builtInProbe);
    if (!options.refPaintLook.empty()) measureFirstFrameAfterLook(builtInProbe, firstFrame);
    const std::vector<std::string> pictures = jpegPictures();
    for (const std::string& path : pictures)
        if (options.sizes || pictureLabel(path) == kMainPicture) measureJpegFirstFrame(path);

    measureIdlePreviewCpu(builtInProbe);
    const Paired peak = measurePreviewPeak(builtInProbe);
    notePainterPeak(builtInProbe, median(peak.reference));
    if (options.sizes) notePeakOverParents();
    for (const std::string& path : pictures)
        if (options.sizes || pictureLabel(path) == kMainPicture) notePeakByPicture(path, median(peak.figure));
    placeTankPicture("");
}

// --- set-up ----------------------------------------------------------------------------

bool parseOptions(int argc, char** argv) {
    const std::pair<const char*, std::string*> texts[] = {
        {"--build", &options.build},          {"--module", &options.module},
        {"--against", &options.against},      {"--companion", &options.companion},
        {"--ref-launch", &options.refLaunch}, {"--ref-launch-registry", &options.refLaunchRegistry},
        {"--ref-paint", &options.refPaint},   {"--ref-paint-look", &options.refPaintLook},
        {"--ref-window", &options.refWindow}, {"--pictures", &options.pictures}};
    const std::pair<const char*, int*> numbers[] = {{"--runs", &options.runs}, {"--idle", &options.idleSeconds}};
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--sizes") {
            options.sizes = true;
            continue;
        }
        if (name == "--in-process") {
            options.inProcess = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        std::string* text = nullptr;
        int* number = nullptr;
        for (const auto& [option, field] : texts)
            if (name == option) text = field;
        for (const auto& [option, field] : numbers)
            if (name == option) number = field;
        if (text)
            *text = testpreview::fromUnixPath(value);
        else if (number)
            *number = std::atoi(value);
        else
            return false;
    }
    options.runs = std::max(1, options.runs);
    options.idleSeconds = std::max(0, options.idleSeconds);
    if (options.module.empty() || options.companion.empty()) return false;
    return !options.against.empty() || (!options.refLaunch.empty() && !options.refPaint.empty() &&
                                        !options.refWindow.empty() && !options.pictures.empty());
}

// The install folder with the companion stand-in, named by "InstallPath"; the stand-in
// stamps its start and then waits for the release event.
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

}  // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: saver_bench --build LABEL --module SCR --companion RDS --ref-launch EXE --ref-paint EXE "
                     "--ref-window EXE --pictures DIR [--ref-launch-registry EXE] [--ref-paint-look EXE] [--runs N] "
                     "[--idle SECONDS] [--sizes] [--in-process]\n"
                     "       saver_bench --module SCR --against SCR --companion RDS [--runs N]\n");
        return 2;
    }
    if (!prepareSaverRun()) {
        std::fprintf(stderr, "saver_bench: could not prepare the install folder and its registry value\n");
        return 1;
    }
    if (!options.against.empty()) {
        compareBuilds();
        return 0;
    }
    const Paired start = measureSaverStart();
    if (!options.refLaunchRegistry.empty()) measureSaverStartAfterRegistryReads(start);
    measureCpuWhileWaiting();
    measurePreview();
    if (options.inProcess) notePaintBySize();
    return 0;
}
