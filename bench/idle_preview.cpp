// The CPU of a painted preview left alone.
#include <windows.h>

#include <string>

#include "bench_common.h"
#include "figures.h"
#include "outside_names.h"
#include "preview_screen.h"

namespace bench {

void measureIdlePreviewCpu(const Probe& builtIn) {
    placeTankPicture("");
    double ms = 0, cpu = -1;
    // The callback runs only once the first frame was seen, so cpu keeps its -1 when the preview
    // never painted, and cpuRow then prints the row as failed.
    firstPaint(options.module, moduleArguments(), builtIn, outside::kPreviewWindowClass, ms, [&cpu](HANDLE process) {
        Sleep(kSettleMs);
        cpu = cpuWhileIdle(process);
    });
    cpuRow("CPU of the module while a preview sits idle " + std::to_string(options.idleSeconds) + " s", cpu >= 0, cpu);
}

}  // namespace bench
