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
//              the desktop's device context; the preview's parent is the desktop window,
//              since Wine shows nothing that a child draws over another process's window
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "entry/module.h"
#include "preview/picture_loader.h"
#include "preview/preview_window.h"
#include "preview_fixture.h"
#include "settings/settings.h"

// The module-wide instance handle lives beside the program entry, which is not linked
// here; the paints timed in this process use this program's own handle.
HINSTANCE moduleInstance = GetModuleHandleA(nullptr);

namespace {

using testpreview::Pixels;

const char kBenchFolder[] = "C:\\saver-bench";
const char kStampFile[] = "C:\\saver-bench\\stamp.txt";
const char kReleaseEvent[] = "SaverBenchRelease";
const char kModuleClass[] = "DidiSaverWindowClass";
const char kPaintClass[] = "BenchPaintWindow";
const char kWindowClass[] = "BenchOneWindow";
const DWORD kSlowStartMs = 180000;  // a 32-bit start on an emulated CPU on a busy machine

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

// --- numbers -------------------------------------------------------------------------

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

// One warm-up of each, then `runs` pairs, the reference first in each; a pair in which
// either run failed is dropped. The ratio is taken pair by pair, so that a drift of the
// machine's speed over the whole run does not enter it.
Paired interleave(int runs, const std::function<bool(double&)>& figure, const std::function<bool(double&)>& reference) {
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

void note(const std::string& text) {
    std::printf("  %s: %s\n", options.build.c_str(), text.c_str());
    std::fflush(stdout);
}

// --- processes -----------------------------------------------------------------------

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

LONGLONG cpuTime(HANDLE process) {  // kernel and user time, in 100 ns units
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    const auto value = [](const FILETIME& t) {
        return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return value(kernel) + value(user);
}

bool readStamp(LONGLONG& stamp) {
    const std::string text = testpreview::readFile(kStampFile);
    if (text.empty()) return false;
    stamp = std::strtoll(text.c_str(), nullptr, 10);
    return stamp > 0;
}

// --- the saver run -------------------------------------------------------------------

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

// CPU time the module takes while the companion runs for `idleSeconds`.
bool cpuWhileWaiting(double& cpuMs) {
    DeleteFileA(kStampFile);
    ResetEvent(releaseEvent);
    PROCESS_INFORMATION pi = {};
    LONGLONG started = 0;
    if (!startProgram(options.module, "/s", pi, started)) return false;
    LONGLONG stamp = 0;
    const DWORD begin = GetTickCount();
    while (!readStamp(stamp) && GetTickCount() - begin < kSlowStartMs) Sleep(20);
    Sleep(500);  // the module's last calls before its wait
    const LONGLONG before = cpuTime(pi.hProcess);
    Sleep(options.idleSeconds * 1000);
    const LONGLONG after = cpuTime(pi.hProcess);
    const bool stillWaiting = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    SetEvent(releaseEvent);
    endProgram(pi, nullptr);
    if (stamp == 0 || before < 0 || after < 0 || !stillWaiting) return false;
    cpuMs = (after - before) / 10000.0;
    return true;
}

// The start figures are a few tens of milliseconds on a shared machine whose other work comes
// in bursts: they get more pairs than the slower figures, which are cheap enough to allow it.
void measureSaverRun() {
    const Paired p = interleave(
        3 * options.runs, [](double& ms) { return launchToCompanion(options.module, "/s", ms); },
        [](double& ms) { return launchToCompanion(options.refLaunch, kBenchFolder, ms); });
    pairedRow("`/s`: module start to companion start", p, 1, " ms", 1.05);
    if (!options.refLaunchRegistry.empty()) {
        // The same launch after the registry reads that every saver run makes.
        const Paired r = interleave(
            2 * options.runs, [](double& ms) { return launchToCompanion(options.module, "/s", ms); },
            [](double& ms) { return launchToCompanion(options.refLaunchRegistry, kBenchFolder, ms); });
        note("`/s` beside a launcher that first makes the same registry reads: module " + spread(r.figure, 1, " ms") +
             ", launcher " + spread(r.reference, 1, " ms") + ", ratio " + spread(r.ratio, 3) +
             " (the plain launcher in the row above: " + spread(p.reference, 1, " ms") + ")");
    }

    double cpuMs = -1;
    const bool measured = cpuWhileWaiting(cpuMs);
    row("CPU of the module while `/s` waits " + std::to_string(options.idleSeconds) + " s",
        measured ? format(cpuMs, 1) + " ms" : "failed", "none (physical limit)", "-", "0 ticks",
        measured && cpuMs == 0);
}

// Two builds of the module, each started in turn with /s.
void compareBuilds() {
    const Paired p = interleave(
        options.runs, [](double& ms) { return launchToCompanion(options.module, "/s", ms); },
        [](double& ms) { return launchToCompanion(options.against, "/s", ms); });
    const auto faster = std::count_if(p.ratio.begin(), p.ratio.end(), [](double r) { return r < 1; });
    note("`/s`: module start to companion start, " + std::to_string(p.ratio.size()) + " pairs: this build " +
         spread(p.figure, 1, " ms") + ", the other " + spread(p.reference, 1, " ms") + ", ratio " +
         spread(p.ratio, 3) + "; this build faster in " + std::to_string(faster) + " pairs");
}

// --- the preview ---------------------------------------------------------------------

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT) DispatchMessageA(&message);
}


// Points of the screen and the colours they show once the picture is painted.
struct Probe {
    std::vector<POINT> at;
    std::vector<uint32_t> rgb;
    int tolerance = 0;
};

// A 4 x 4 grid over the expected screen; a point whose colour the unpainted screen may show
// (white, black, the grey of the desktop) is left out.
Probe probeOf(const Pixels& expected, int tolerance) {
    Probe probe;
    probe.tolerance = tolerance;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int x = (2 * i + 1) * expected.width / 8, y = (2 * j + 1) * expected.height / 8;
            const uint32_t rgb = expected.at(x, y);
            const bool plain = testpreview::similar(rgb, 0xFFFFFF, 24) || testpreview::similar(rgb, 0x000000, 24);
            if (plain) continue;
            probe.at.push_back({x, y});
            probe.rgb.push_back(rgb);
        }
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

RECT screenRect() {
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    return r;
}

std::string desktopNumber() { return std::to_string(reinterpret_cast<uintptr_t>(GetDesktopWindow())); }

struct Steady {
    int idleSeconds = 0;    // how long the painted preview is left idle
    double cpuMs = -1;      // CPU taken over that time
    double peakMb = -1;     // PeakWorkingSetSize
    double pagefileMb = -1; // PeakPagefileUsage
};

// Starts `program`, waits until the screen shows `probe`, and gives the milliseconds since
// the start; with `steady`, then reads the process's peak memory and the CPU it takes over
// the idle time. Ends the process through its window of `windowClass`.
bool firstPaint(const std::string& program, const std::string& arguments, const Probe& probe,
                const char* windowClass, double& ms, Steady* steady = nullptr) {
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
    if (shown && steady) {
        Sleep(500);
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        if (GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory)) {
            steady->peakMb = memory.PeakWorkingSetSize / 1048576.0;
            steady->pagefileMb = memory.PeakPagefileUsage / 1048576.0;
        }
        if (steady->idleSeconds > 0) {
            const LONGLONG before = cpuTime(pi.hProcess);
            Sleep(steady->idleSeconds * 1000);
            const LONGLONG after = cpuTime(pi.hProcess);
            if (before >= 0 && after >= 0) steady->cpuMs = (after - before) / 10000.0;
        }
    }
    return endProgram(pi, windowClass) && shown;
}

std::string moduleArguments() { return "/p " + desktopNumber(); }

// The peak memory of `program` started with `switchText` and the number of a parent window
// of this process of `size`. Nothing it paints there reaches the screen under Wine, so its
// first paint is known to be over when its visible child has nothing left to update.
bool peakOverParent(const std::string& program, const std::string& switchText, const char* windowClass,
                    const SIZE& size, double& peakMb) {
    static const bool registered = [] {
        WNDCLASSA host = {};
        host.lpfnWndProc = DefWindowProcA;
        host.hInstance = GetModuleHandleA(nullptr);
        host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        host.lpszClassName = "BenchHost";
        return RegisterClassA(&host) != 0;
    }();
    if (!registered) return false;
    const HWND parent = CreateWindowExA(0, "BenchHost", "", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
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
    pumpFor(500, [] { return false; });
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    const bool read = painted && GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);
    DestroyWindow(parent);
    pumpFor(30000, [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
    endProgram(pi, nullptr);
    peakMb = memory.PeakWorkingSetSize / 1048576.0;
    return read;
}

// The picture as the screen shows it, stretched over the desktop with COLORONCOLOR.
Pixels expectedScreen(HBITMAP picture) {
    const RECT screen = screenRect();
    return testpreview::stretched(picture, screen.right, screen.bottom);
}

HBITMAP builtInPicture() {
    static const HBITMAP picture = [] {
        const HMODULE file = LoadLibraryExA(options.module.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        return file ? LoadBitmapA(file, MAKEINTRESOURCEA(kBuiltInPictureId)) : nullptr;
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

// The tank picture: Storage.xml in the product's data folder names a copy of `picture`;
// an empty `picture` leaves no Storage.xml, so the module falls back to the built-in one.
bool placeTankPicture(const std::string& picture) {
    testpreview::removeDataFolder();
    if (picture.empty()) return true;
    const std::string name = picture.substr(picture.find_last_of('\\') + 1);
    return testpreview::writeStorage(testpreview::storageNaming(name)) &&
           CopyFileA(picture.c_str(), (testpreview::productDataFolder() + name).c_str(), FALSE);
}

struct PreviewCase {
    std::string label;
    std::string picture;  // empty: the built-in picture
};

Paired timePreview(const PreviewCase& c, const Probe& probe, int runs) {
    placeTankPicture(c.picture);
    const std::string referenceArguments = desktopNumber() + (c.picture.empty() ? "" : " " + c.picture);
    return interleave(
        runs, [&](double& ms) { return firstPaint(options.module, moduleArguments(), probe, kModuleClass, ms); },
        [&](double& ms) { return firstPaint(options.refPaint, referenceArguments, probe, kPaintClass, ms); });
}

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

// Times of the conversion alone, in this process: the whole of loadPictureAsBitmap, and the
// decoding that any loader of the file must do (OleLoadPicturePath), which the reference
// program does too.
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
        if (i == 0 || !converted || !decoded) continue;  // the first pass warms the loader up
        c.whole.push_back(counterMs(t1 - t0));
        c.decode.push_back(counterMs(t2 - t1));
    }
    return c;
}

void measurePreview() {
    const HBITMAP builtIn = builtInPicture();
    if (!builtIn) {
        note("the built-in picture could not be read from the module");
        return;
    }
    const Probe builtInProbe = probeOf(expectedScreen(builtIn), 0);
    const RECT screen = screenRect();
    note("preview parent: the desktop window, " + std::to_string(screen.right) + " x " +
         std::to_string(screen.bottom) + "; first frame seen at " + std::to_string(builtInProbe.at.size()) +
         " points of a 4 x 4 grid");
    {
        const LONGLONG t0 = counterNow();
        for (int i = 0; i < 20; ++i) screenShows(builtInProbe);
        note("one look at the screen (all points, while unpainted: the first) takes " +
             format(counterMs(counterNow() - t0) / 20, 2) + " ms; the loop looks again every ~1 ms");
    }
    const Paired builtInTimes = timePreview({"built-in", ""}, builtInProbe, 2 * options.runs);
    pairedRow("preview: start to first painted frame, built-in picture", builtInTimes, 1, " ms", 1.10);
    if (!options.refPaintLook.empty()) {
        // The same paint after the look for a tank picture that every preview makes.
        placeTankPicture("");
        const Paired look = interleave(
            options.runs,
            [&](double& ms) { return firstPaint(options.module, moduleArguments(), builtInProbe, kModuleClass, ms); },
            [&](double& ms) {
                return firstPaint(options.refPaintLook, desktopNumber(), builtInProbe, kPaintClass, ms);
            });
        note("first frame of the built-in picture beside a painter that first looks for a tank picture as well: "
             "module " + spread(look.figure, 1, " ms") + ", painter " + spread(look.reference, 1, " ms") + ", ratio " +
             spread(look.ratio, 3) + " (the plain painter in the row above: " +
             spread(builtInTimes.reference, 1, " ms") + ")");
    }

    // The JPEG tank pictures: the 1920 x 1080 one in the table, the others for the growth.
    const std::vector<std::string> pictures = jpegPictures();
    for (const std::string& path : pictures) {
        const std::string label = pictureLabel(path);
        const bool main = label == "1920x1080";
        if (!main && !options.sizes) continue;
        IPicture* decoded = nullptr;
        if (!decodePicture(path, decoded)) {
            note("could not decode " + path);
            continue;
        }
        const Probe probe = probeOf(expectedScreen(handleOf(decoded)), 8);
        decoded->Release();
        const Paired times = timePreview({label, path}, probe, main ? options.runs : std::max(3, options.runs / 2));
        std::string conversionShare;
        if (options.inProcess) {
            const Conversion c = timeConversion(path, main ? 5 : 3);
            const double whole = median(c.whole), decode = median(c.decode), paint = median(times.figure);
            conversionShare = "; in this process the conversion takes " + spread(c.whole, 1, " ms") +
                              ", of which decoding " + format(decode, 1) + " ms and the trip through ~123.bmp " +
                              format(whole - decode, 1) + " ms: " + format(100 * whole / paint, 0) +
                              "% of the first frame (the trip alone " + format(100 * (whole - decode) / paint, 0) +
                              "%)";
        }
        if (main) {
            row("preview: start to first painted frame, " + label + " JPEG tank picture",
                spread(times.figure, 1, " ms"), spread(times.reference, 1, " ms"), spread(times.ratio, 3),
                "reported with the conversion's share", !times.ratio.empty());
        }
        note("first frame, " + label + " JPEG: module " + spread(times.figure, 1, " ms") + ", reference " +
             spread(times.reference, 1, " ms") + ", ratio " + spread(times.ratio, 3) + conversionShare);
    }
    placeTankPicture("");

    // The painted preview sitting idle, and its peak memory beside a program with one window.
    Probe white;
    white.tolerance = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            white.at.push_back({(2 * i + 1) * screen.right / 4, (2 * j + 1) * screen.bottom / 4});
            white.rgb.push_back(0xFFFFFF);
        }
    const int idle = options.idleSeconds;
    Steady moduleSteady;
    moduleSteady.idleSeconds = idle;
    double ms = 0;
    const bool idleMeasured = firstPaint(options.module, moduleArguments(), builtInProbe, kModuleClass, ms, &moduleSteady) &&
                              moduleSteady.cpuMs >= 0;
    row("CPU of the module while a preview sits idle " + std::to_string(idle) + " s",
        idleMeasured ? format(moduleSteady.cpuMs, 1) + " ms" : "failed", "none (physical limit)", "-", "0 ticks",
        idleMeasured && moduleSteady.cpuMs == 0);

    std::vector<double> modulePeak, referencePeak, ratio;
    const int memoryRuns = std::max(3, options.runs / 2);
    for (int i = 0; i < memoryRuns; ++i) {
        Steady a, b;
        const bool referenceDone = firstPaint(options.refWindow, desktopNumber(), white, kWindowClass, ms, &b);
        if (firstPaint(options.module, moduleArguments(), builtInProbe, kModuleClass, ms, &a) && referenceDone &&
            a.peakMb > 0 && b.peakMb > 0) {
            modulePeak.push_back(a.peakMb);
            referencePeak.push_back(b.peakMb);
            ratio.push_back(a.peakMb / b.peakMb);
        }
    }
    row("peak memory of a preview (peak working set), built-in picture", spread(modulePeak, 1, " MB"),
        spread(referencePeak, 1, " MB"), spread(ratio, 3), "ratio <= 1.20", !ratio.empty() && median(ratio) <= 1.2);

    {
        Steady a;
        if (firstPaint(options.refPaint, desktopNumber(), builtInProbe, kPaintClass, ms, &a))
            note("peak memory of the program that paints the same picture once: " + format(a.peakMb, 1) +
                 " MB (the one-window program: " + format(median(referencePeak), 1) + " MB)");
    }
    if (options.sizes) {
        const SIZE parents[] = {{152, 112}, {640, 480}, {screen.right, screen.bottom}};
        for (const SIZE& size : parents) {
            double module = 0, painter = 0, window = 0;
            const bool measured =
                peakOverParent(options.module, "/p ", kModuleClass, size, module) &&
                peakOverParent(options.refPaint, "", kPaintClass, size, painter) &&
                peakOverParent(options.refWindow, "", kWindowClass, size, window);
            note("peak memory over a parent of " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
                 " in this process: " +
                 (measured ? "module " + format(module, 1) + " MB, painting once " + format(painter, 1) +
                                 " MB, one window " + format(window, 1) + " MB"
                           : std::string("failed")));
        }
    }

    // How the peak grows with the picture.
    for (const std::string& path : pictures) {
        if (!options.sizes && pictureLabel(path) != "1920x1080") continue;
        IPicture* decoded = nullptr;
        if (!decodePicture(path, decoded)) continue;
        const Probe probe = probeOf(expectedScreen(handleOf(decoded)), 8);
        decoded->Release();
        placeTankPicture(path);
        Steady a;
        if (firstPaint(options.module, moduleArguments(), probe, kModuleClass, ms, &a))
            note("peak memory with the " + pictureLabel(path) + " JPEG: " + format(a.peakMb, 1) +
                 " MB working set, " + format(a.pagefileMb, 1) + " MB committed (built-in picture: " +
                 format(median(modulePeak), 1) + " MB)");
    }
    placeTankPicture("");
}

// --- paint cost by parent size, in this process --------------------------------------

// The module's own window procedure paints over parents of this process of several sizes;
// each paint is forced with RedrawWindow and timed on its own.
void measurePaintBySize() {
    WNDCLASSA preview = {};
    preview.style = CS_HREDRAW | CS_VREDRAW;
    preview.lpfnWndProc = previewWindowProc;
    preview.hInstance = moduleInstance;
    preview.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    preview.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    preview.lpszClassName = kPreviewWindowClass;
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = DefWindowProcA;
    parentClass.hInstance = moduleInstance;
    parentClass.lpszClassName = "BenchParent";
    if (!RegisterClassA(&preview) || !RegisterClassA(&parentClass)) return;

    struct Source {
        std::string label;
        HBITMAP bitmap;
    };
    std::vector<Source> sources = {{"built-in 152x112", builtInPicture()}};
    for (const std::string& path : jpegPictures()) {
        HBITMAP converted = nullptr;
        if (pictureLabel(path) == "1920x1080" && loadPictureAsBitmap(path.c_str(), converted))
            sources.push_back({"1920x1080 JPEG", converted});
    }
    const RECT screen = screenRect();
    const SIZE parents[] = {{152, 112}, {640, 480}, {screen.right, screen.bottom}};
    for (const Source& source : sources) {
        std::string line = "one paint of the " + source.label + " picture over a parent of ";
        for (const SIZE& size : parents) {
            previewBitmap = source.bitmap;
            paintFailed = false;
            const HWND parent = CreateWindowExA(0, "BenchParent", "", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy,
                                                nullptr, nullptr, moduleInstance, nullptr);
            const HWND child = CreateWindowExA(0, kPreviewWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, size.cx,
                                               size.cy, parent, nullptr, moduleInstance, nullptr);
            pumpMessages();
            std::vector<double> times;
            for (int i = 0; i < 21 && child; ++i) {
                const LONGLONG t0 = counterNow();
                RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                GdiFlush();
                times.push_back(counterMs(counterNow() - t0));
            }
            if (!times.empty()) times.erase(times.begin());
            DestroyWindow(parent);
            pumpMessages();
            line += std::to_string(size.cx) + "x" + std::to_string(size.cy) + ": " +
                    (paintFailed ? std::string("failed") : spread(times, 2, " ms")) + "; ";
        }
        note(line);
    }
}

// --- set-up --------------------------------------------------------------------------

bool parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = testpreview::fromUnixPath(argv[++i]);
            return true;
        };
        std::string number;
        if (name == "--build") {
            if (!value(options.build)) return false;
        } else if (name == "--module") {
            if (!value(options.module)) return false;
        } else if (name == "--against") {
            if (!value(options.against)) return false;
        } else if (name == "--companion") {
            if (!value(options.companion)) return false;
        } else if (name == "--ref-launch") {
            if (!value(options.refLaunch)) return false;
        } else if (name == "--ref-launch-registry") {
            if (!value(options.refLaunchRegistry)) return false;
        } else if (name == "--ref-paint") {
            if (!value(options.refPaint)) return false;
        } else if (name == "--ref-paint-look") {
            if (!value(options.refPaintLook)) return false;
        } else if (name == "--ref-window") {
            if (!value(options.refWindow)) return false;
        } else if (name == "--pictures") {
            if (!value(options.pictures)) return false;
        } else if (name == "--runs") {
            if (!value(number)) return false;
            options.runs = std::max(1, std::atoi(number.c_str()));
        } else if (name == "--idle") {
            if (!value(number)) return false;
            options.idleSeconds = std::max(0, std::atoi(number.c_str()));
        } else if (name == "--sizes") {
            options.sizes = true;
        } else if (name == "--in-process") {
            options.inProcess = true;
        } else {
            return false;
        }
    }
    if (options.module.empty() || options.companion.empty()) return false;
    return !options.against.empty() || (!options.refLaunch.empty() && !options.refPaint.empty() &&
                                        !options.refWindow.empty() && !options.pictures.empty());
}

// The install folder with the companion stand-in, named by "InstallPath"; the stand-in
// stamps its start and then waits for the release event.
bool prepareSaverRun() {
    CreateDirectoryA(kBenchFolder, nullptr);
    if (!CopyFileA(options.companion.c_str(), (std::string(kBenchFolder) + "\\rds.dat").c_str(), FALSE)) return false;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, productRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG set = RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBenchFolder),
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
    measureSaverRun();
    measurePreview();
    if (options.inProcess) measurePaintBySize();
    return 0;
}
