// Any bytes as the whole of Storage.xml, read as the preview reads it. A simple model of the
// file's lines says which line must decide: the first that holds the marker before any zero
// byte, unless a line too long for the 1024-byte buffer comes first. The name comes from
// that line alone: it is a piece of it and never holds a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "outside_names.h"
#include "preview/tank_picture.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The line that decides, as text up to its first zero byte; nothing when no line does.
std::optional<std::string> decidingLine(const std::string& file) {
    size_t start = 0;
    while (start < file.size()) {
        const size_t feed = file.find('\n', start);
        const size_t end = feed == std::string::npos ? file.size() : feed;
        if (end - start > 1023) return std::nullopt;
        const std::string line = file.substr(start, end - start);
        const std::string text = line.substr(0, line.find('\0'));
        if (text.find(outside::kTankPictureMarker) != std::string::npos) return text;
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!in) return 0;
    const std::optional<std::string> name = readTankPictureName(in);
    std::fclose(in);
    const std::optional<std::string> line = decidingLine(file);
    if (!line) {
        check(!name);
        return 0;
    }
    check(name == extractTankPictureName(*line));
    if (name) {
        check(name->find('\n') == std::string::npos);
        check(line->find(*name) != std::string::npos);
    }
    return 0;
}
