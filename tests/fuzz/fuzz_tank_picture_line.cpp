// Any bytes as one marker line of Storage.xml: the name, when there is one, is a piece of
// the line that starts right after a quote at least two characters past the first "value",
// holds no quote of that opening kind, and ends at one or at the line's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "preview/tank_picture.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> name = extractTankPictureName(line);
    const size_t keyWord = line.find("value");
    if (keyWord == std::string::npos) {
        check(!name);
        return 0;
    }
    const size_t opening = line.find_first_of("\"'", keyWord + 6);
    if (opening == std::string::npos || keyWord + 6 > line.size()) {
        check(!name);
        return 0;
    }
    check(name.has_value());
    const size_t start = opening + 1;
    check(start + name->size() <= line.size());
    check(line.compare(start, name->size(), *name) == 0);
    const char quote = line[opening];
    check(name->find(quote) == std::string::npos);
    const size_t end = start + name->size();
    check(end == line.size() || line[end] == quote);
    // The same line with more after it gives the same name once the name was closed.
    if (end < line.size()) check(extractTankPictureName(line + "\"x\"") == name);
    return 0;
}
