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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench_common.h"
#include "figures.h"
#include "preview_screen.h"

namespace bench {
namespace {

// A path given in Unix form (/...) becomes the path Wine shows for it on drive Z:; the
// benchmark's command line takes Unix paths as well as Windows ones.
std::string fromUnixPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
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
            *text = fromUnixPath(value);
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

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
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
