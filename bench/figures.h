// The figures the benchmark prints, each measured in a file of its own, in the order main
// runs them.
#pragma once

#include "bench_common.h"
#include "preview_screen.h"

namespace bench {

// The saver run (saver_run.cpp).
// The install folder with the companion stand-in, named by "InstallPath"; the stand-in
// stamps its start and then waits for the release event.
bool prepareSaverRun();
Paired measureSaverStart();
// The same start beside a launcher that first makes the registry reads every saver run makes.
void measureSaverStartAfterRegistryReads(const Paired& plain);
// The CPU the module takes while the companion it started runs on, held by the release event.
void measureCpuWhileWaiting();
// Two builds of the module, each started in turn with /s.
void compareBuilds();

// The preview's first frame (first_frame.cpp).
// How long one look at the screen takes, which bounds the first-frame figures' resolution.
void noteScreenLook(const Probe& builtIn);
Paired measureBuiltInFirstFrame(const Probe& builtIn);
// The same first frame beside a painter that first makes the look for a tank picture that
// every preview makes.
void measureFirstFrameAfterLook(const Probe& builtIn, const Paired& plain);
// The first frame with a JPEG tank picture, beside the painter that reads the same file once:
// a table row for the main picture, a line for each; with --in-process the conversion's share.
void measureJpegFirstFrame(const std::string& path);

// The idle preview (idle_preview.cpp).
// A painted preview has nothing to do until it is asked to paint again.
void measureIdlePreviewCpu(const Probe& builtIn);

// The preview's peak memory (peak_memory.cpp).
// The preview's peak beside the program that makes one window of the same size and paints
// nothing but its background.
Paired measurePreviewPeak(const Probe& builtIn);
void notePainterPeak(const Probe& builtIn, double oneWindowMb);
// How the peak grows with the tank picture.
void notePeakByPicture(const std::string& path, double builtInMb);
// Over parents of this process of each size, beside a painter and the one-window program.
void notePeakOverParents();

// One paint in this process by the parent's size (paint_by_size.cpp).
// The paint's cost by the parent's size, for the built-in picture and the main JPEG.
void notePaintBySize();

}  // namespace bench
