// The preview's first frame: from the start of the module to the screen showing its picture,
// beside a program that paints the same picture once.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_common.h"
#include "figures.h"
#include "preview/picture_loader.h"
#include "preview/preview_window.h"
#include "preview_screen.h"

namespace bench {
namespace {

// The conversion alone, in this process: the whole of loadPictureAsBitmap, and the decoding
// that any loader of the file must do (OleLoadPicturePath), which the reference program does
// too. The first pass warms the loader up and is not counted.
struct Conversion {
    // Milliseconds, one entry in each for every counted pass, so both have the same length.
    std::vector<double> whole, decode;
};

// Times both loads back to back in each pass, so that a slow moment of the machine tends to touch
// both. A pass in which either load fails adds to neither list, and both stay empty if none
// succeeds.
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
            // Fetching the handle belongs to the timed span, so decoding is counted up to a usable
            // bitmap. The bitmap is the picture object's own and goes with Release.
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

// The trip is the difference of the two medians, not a median of differences. With 30 ms for the
// whole, 20 ms for decoding and a first frame of 200 ms, it reports a trip of 10 ms and shares of
// 15% and 5%.
std::string conversionShare(const std::string& path, int runs, double firstFrameMs) {
    const Conversion c = timeConversion(path, runs);
    const double whole = median(c.whole), decode = median(c.decode);
    return "; in this process the conversion takes " + spread(c.whole, 1, " ms") + ", of which decoding " +
           format(decode, 1) + " ms and the trip through ~123.bmp " + format(whole - decode, 1) + " ms: " +
           format(100 * whole / firstFrameMs, 0) + "% of the first frame (the trip alone " +
           format(100 * (whole - decode) / firstFrameMs, 0) + "%)";
}

}  // namespace

void noteScreenLook(const Probe& builtIn) {
    const RECT screen = screenRect();
    note("preview parent: the desktop window, " + std::to_string(screen.right) + " x " +
         std::to_string(screen.bottom) + "; first frame seen at " + std::to_string(builtIn.at.size()) +
         " points of a 4 x 4 grid");
    const LONGLONG t0 = counterNow();
    // screenShows stops at the first point that differs, so a look at an unpainted screen can cost
    // as little as one GetPixel. That is also what the loop in firstPaint pays while it waits.
    for (int i = 0; i < 20; ++i) screenShows(builtIn);
    note("one look at the screen (all points, while unpainted: the first) takes " +
         format(counterMs(counterNow() - t0) / 20, 2) + " ms; the loop looks again every ~1 ms");
}

// Clears the tank picture first, so that the module shows its built-in one, then takes twice the
// configured pairs: 14 for the default of 7. The result also serves measureFirstFrameAfterLook as
// its plain reference.
Paired measureBuiltInFirstFrame(const Probe& builtIn) {
    placeTankPicture("");
    const Paired p =
        interleave(2 * options.runs, modulePreview(builtIn), painterPreview(options.refPaint, "", builtIn));
    pairedRow("preview: start to first painted frame, built-in picture", p, 1, " ms", 1.10);
    return p;
}

void measureFirstFrameAfterLook(const Probe& builtIn, const Paired& plain) {
    placeTankPicture("");
    const Paired p = interleave(options.runs, modulePreview(builtIn), painterPreview(options.refPaintLook, "", builtIn));
    note("first frame of the built-in picture beside a painter that first looks for a tank picture as well: "
         "module " + spread(p.figure, 1, " ms") + ", painter " + spread(p.reference, 1, " ms") + ", ratio " +
         spread(p.ratio, 3) + " (the plain painter in the row above: " + spread(plain.reference, 1, " ms") + ")");
}

// The main picture gets the full number of pairs and a table row; the others get half, but at
// least three, and only a note: 10 runs become 5, and 7 become 3. The probe is made before the
// picture is placed, so a file that cannot be decoded leaves the data folder as it was.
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

}  // namespace bench
