// The Storage.xml scan, natively, beside grep -F -m1 of the same marker in the same file.
//
//   scan_bench make <folder> <megabytes>   write <folder>/Storage.xml: item lines with CRLF
//                                          ends, the tank-picture marker on the last line
//   scan_bench scan <folder>               the module's scan of <folder>/Storage.xml; prints
//                                          the name found
//   scan_bench compare <runs> <folder>...  times both as whole processes, in turn, and prints
//                                          one table row per file and how the time grows
//
// Whole processes on both sides: the figure is what a caller waits for, start-up included.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "preview/tank_picture.h"

extern char** environ;

namespace {

const char kMarker[] = "screensaver tank file";

bool makeStorage(const std::string& folder, long megabytes) {
    mkdir(folder.c_str(), 0755);
    FILE* f = std::fopen((folder + "/Storage.xml").c_str(), "wb");
    if (!f) return false;
    const long target = megabytes * 1024 * 1024;
    long written = std::fprintf(f, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<storage>\r\n");
    const char marker[] = "  <item name=\"screensaver tank file\" value=\"tank.jpg\"/>\r\n";
    for (long i = 0; written + static_cast<long>(sizeof marker) - 1 < target; ++i) {
        char line[160];
        const int n = std::snprintf(line, sizeof line,
                                    "  <item name=\"fish %07ld\" value=\"tank-%07ld.png\" depth=\"%ld\"/>\r\n", i, i,
                                    i % 97);
        const long room = target - (written + static_cast<long>(sizeof marker) - 1);
        if (n > room) {  // pad the last item so that the file has the exact size
            std::fprintf(f, "%*s\r\n", static_cast<int>(std::max(0L, room - 2)), "");
            written += std::max(2L, room);
            break;
        }
        std::fputs(line, f);
        written += n;
    }
    std::fputs(marker, f);
    return std::fclose(f) == 0;
}

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Runs a command with its output thrown away; gives the wall time, or -1.
double timeCommand(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const double start = nowMs();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double elapsed = nowMs() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string spread(const std::vector<double>& v, int decimals, const char* unit) {
    if (v.empty()) return "failed";
    char text[96];
    std::snprintf(text, sizeof text, "%.*f%s (%.*f-%.*f)", decimals, median(v), unit, decimals,
                  *std::min_element(v.begin(), v.end()), decimals, *std::max_element(v.begin(), v.end()));
    return text;
}

long fileMegabytes(const std::string& folder) {
    struct stat s;
    if (stat((folder + "/Storage.xml").c_str(), &s) != 0) return -1;
    return static_cast<long>(s.st_size / (1024 * 1024));
}

int compare(int runs, const std::vector<std::string>& folders, const std::string& self) {
    struct Figure {
        long megabytes;
        double scan, grep;
    };
    std::vector<Figure> figures;
    for (const std::string& folder : folders) {
        const std::vector<std::string> scan = {self, "scan", folder};
        const std::vector<std::string> grep = {"grep", "-F", "-m1", kMarker, folder + "/Storage.xml"};
        timeCommand(grep);  // warm-up, which also brings the file into the page cache
        timeCommand(scan);
        std::vector<double> scans, greps, ratios;
        for (int i = 0; i < runs; ++i) {
            const double g = timeCommand(grep);
            const double s = timeCommand(scan);
            if (g <= 0 || s <= 0) continue;
            greps.push_back(g);
            scans.push_back(s);
            ratios.push_back(s / g);
        }
        const long megabytes = fileMegabytes(folder);
        const bool met = !ratios.empty() && median(ratios) <= 1.5;
        std::printf("| `Storage.xml` scan, %ld MB, marker on the last line | native | %s | %s | %s | ratio <= 1.50 | %s |\n",
                    megabytes, spread(scans, 2, " ms").c_str(), spread(greps, 2, " ms").c_str(),
                    spread(ratios, 3, "").c_str(), met ? "yes" : "**no**");
        std::fflush(stdout);
        figures.push_back({megabytes, median(scans), median(greps)});
    }
    // Growth: the time per megabyte between successive sizes (the start-up cost drops out).
    for (size_t i = 1; i < figures.size(); ++i) {
        const Figure& a = figures[i - 1];
        const Figure& b = figures[i];
        const double mb = static_cast<double>(b.megabytes - a.megabytes);
        if (mb <= 0) continue;
        std::printf("  native: from %ld to %ld MB the scan adds %.3f ms per MB (grep %.3f ms per MB)\n", a.megabytes,
                    b.megabytes, (b.scan - a.scan) / mb, (b.grep - a.grep) / mb);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) return makeStorage(argv[2], std::atol(argv[3])) ? 0 : 1;
    if (command == "scan" && argc == 3) {
        const std::optional<std::string> name = findTankPictureName(std::string(argv[2]) + "/");
        if (!name) return 1;
        std::printf("%s\n", name->c_str());
        return 0;
    }
    if (command == "compare" && argc >= 4)
        return compare(std::max(1, std::atoi(argv[2])), std::vector<std::string>(argv + 3, argv + argc), argv[0]);
    std::fprintf(stderr, "usage: scan_bench make FOLDER MB | scan FOLDER | compare RUNS FOLDER...\n");
    return 2;
}
