// One paint by the module's own window procedure, in this process, by the parent's size.
#include <windows.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "entry/module.h"
#include "figures.h"
#include "outside_names.h"
#include "preview/picture_loader.h"
#include "preview/preview_window.h"
#include "preview_screen.h"

namespace bench {
namespace {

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

}  // namespace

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

}  // namespace bench
