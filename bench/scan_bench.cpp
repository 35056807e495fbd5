// How the time of findTankPictureName grows with the size of Storage.xml, natively.
//
//   scan_bench <folder> [runs]
//
// Writes <folder>/10MB/Storage.xml and <folder>/100MB/Storage.xml, item lines with CRLF ends
// and the tank-picture marker on the last line, so that every line is read. Each file is
// read once to bring it into the page cache, then timed `runs` times (default 7) in this
// process. It prints one table row per size with the time per MB: about the same figure at
// both sizes shows that the time grows linearly with the file. No reference and no target.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "outside_names.h"
#include "preview/tank_picture.h"

namespace {

const char kPictureName[] = "tank.jpg";

// Writes item lines until the file holds `megabytes` MiB, then the marker line. The size of
// the file in bytes, or -1.
long writeStorage(const std::string& path, long megabytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    const long target = megabytes * 1024 * 1024;
    long written = std::fprintf(f, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<storage>\r\n");
    for (long i = 0; written < target; ++i)
        written += std::fprintf(f, "  <item name=\"fish %07ld\" value=\"tank-%07ld.png\" depth=\"%ld\"/>\r\n", i, i,
                                i % 97);
    written += std::fprintf(f, "  <item name=\"%s\" value=\"%s\"/>\r\n</storage>\r\n", outside::kTankPictureMarker,
                            kPictureName);
    return std::fclose(f) == 0 ? written : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The milliseconds of each call that found the marker's name; none when a call missed it.
std::vector<double> timeFind(const std::string& folder, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<std::string> name = findTankPictureName(folder);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        if (name != kPictureName) return {};
        times.push_back(elapsed.count());
    }
    return times;
}

// One table row: the time per MB, median (min-max), and the median time for the whole file.
bool measureSize(const std::string& root, long megabytes, int runs) {
    const std::string folder = root + "/" + std::to_string(megabytes) + "MB/";
    mkdir(folder.c_str(), 0755);
    const long bytes = writeStorage(folder + outside::kStorageFile, megabytes);
    std::vector<double> times;
    if (bytes > 0) {
        timeFind(folder, 1);
        times = timeFind(folder, runs);
    }
    std::string measured = "failed";
    if (!times.empty()) {
        const double mb = bytes / 1048576.0;
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        char text[160];
        std::snprintf(text, sizeof text, "%.3f ms per MB (%.3f-%.3f); %.1f ms for the file", median(times) / mb,
                      *low / mb, *high / mb, median(times));
        measured = text;
    }
    std::printf("| `Storage.xml` read by `findTankPictureName`, %ld MB, marker on the last line | native | %s | - | - "
                "| figures only | - |\n",
                megabytes, measured.c_str());
    std::fflush(stdout);
    return !times.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [RUNS]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;
    mkdir(root.c_str(), 0755);
    const bool small = measureSize(root, 10, runs);
    const bool large = measureSize(root, 100, runs);
    return small && large ? 0 : 1;
}
