#include "tank_picture.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

const char* const productFolderName = "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";

namespace {

const char kMarker[] = "screensaver tank file";
const std::string kKeyWord = "value";
const char kQuotes[] = "\"'";
// A line is read into this many bytes, its terminating zero included; a line longer than
// that ends the scan.
constexpr std::ptrdiff_t kLineBufferSize = 1024;
constexpr std::ptrdiff_t kLongestLine = kLineBufferSize - 1;

enum class LineScan { Name, NoName, NeedMore };

// The first marker in [from, end), or `end`.
const char* findMarker(const char* from, const char* end) {
    const std::string_view text(from, static_cast<size_t>(end - from));
    const size_t at = text.find(std::string_view(kMarker, sizeof kMarker - 1));
    return at == std::string_view::npos ? end : from + at;
}

// The line rule over the lines that start at `p`, up to `end`: each line must fit the line
// buffer; the first line whose text (up to a zero byte) holds the marker decides. A line
// that reaches `end` without a line feed is the last line of the file when `ended`, and is
// otherwise left for the next block, `p` pointing at its start.
LineScan scanLines(const char*& p, const char* end, bool ended, std::optional<std::string>& name) {
    const char* hit = findMarker(p, end);
    while (p < end) {
        const char* lineFeed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = lineFeed ? lineFeed : end;
        if (lineEnd - p > kLongestLine) return LineScan::NoName;
        if (!lineFeed && !ended) return LineScan::NeedMore;
        if (hit < lineEnd) {
            const char* zero = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(lineEnd - p)));
            const char* textEnd = zero ? zero : lineEnd;
            if (hit + sizeof kMarker - 1 <= textEnd) {
                name = extractTankPictureName(std::string(p, textEnd));
                return LineScan::Name;
            }
            hit = findMarker(lineEnd, end);  // a marker after a zero byte is not in the text
        }
        p = lineFeed ? lineFeed + 1 : end;
    }
    return ended ? LineScan::NoName : LineScan::NeedMore;
}

}  // namespace

std::optional<std::string> extractTankPictureName(const std::string& line) {
    const size_t keyWord = line.find(kKeyWord);
    if (keyWord == std::string::npos) return std::nullopt;
    // The character right after the key word is taken to be the equals sign and is passed
    // over unexamined.
    const size_t opening = line.find_first_of(kQuotes, keyWord + kKeyWord.size() + 1);
    if (opening == std::string::npos) return std::nullopt;
    const size_t closing = line.find_first_of(kQuotes, opening + 1);
    if (closing == std::string::npos) return line.substr(opening + 1);
    return line.substr(opening + 1, closing - opening - 1);
}

std::optional<std::string> readTankPictureName(std::istream& in) {
    // Read in large blocks and searched for the marker a block at a time, since a line at a
    // time costs the stream's bookkeeping on every line; the outcome is that of reading line
    // by line into the line buffer. A line cut by the block's end moves to the front and is
    // finished by the next block.
    std::vector<char> buffer(static_cast<size_t>(kLongestLine + kStorageReadBlock));
    std::ptrdiff_t held = 0;
    for (;;) {
        in.read(buffer.data() + held, kStorageReadBlock);
        // The end of the file, or a read error: a line cut off by an error is not looked at.
        const bool ended = !in;
        const char* p = buffer.data();
        const char* end = p + held + in.gcount();
        std::optional<std::string> name;
        const LineScan scan = scanLines(p, end, ended && !in.bad(), name);
        if (scan == LineScan::Name) return name;
        if (scan == LineScan::NoName || ended) return std::nullopt;
        held = end - p;
        std::memmove(buffer.data(), p, static_cast<size_t>(held));
    }
}

std::optional<std::string> findTankPictureName(const std::string& folder) {
    // Text mode: a carriage return before the line feed never reaches the line. The stream
    // opens the file with no sharing restriction, as other programs of the product may be
    // writing it.
    std::ifstream in(folder + "Storage.xml");
    if (!in.is_open()) return std::nullopt;
    return readTankPictureName(in);
}
