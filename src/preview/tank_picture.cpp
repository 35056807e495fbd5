#include "tank_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

const char* const productFolderName = "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";

namespace {

constexpr char kMarker[] = "screensaver tank file";
const std::string kKeyWord = "value";
const char kQuotes[] = "\"'";
// A line is read into this many bytes, its terminating zero included; a line longer than
// that ends the scan.
constexpr std::ptrdiff_t kLineBufferSize = 1024;
constexpr std::ptrdiff_t kLongestLine = kLineBufferSize - 1;

enum class LineScan { Name, NoName, NeedMore };

constexpr std::ptrdiff_t kMarkerLength = sizeof kMarker - 1;

// The marker is searched with Horspool's rule over pairs of bytes: the pair under the end of
// the place tried says how far the marker can move on. Most pairs in a file do not occur in
// the marker, and then it moves on by nearly its whole length.
constexpr std::ptrdiff_t kFarShift = kMarkerLength - 1;

constexpr unsigned pairSlot(const char* pair) {
    return (static_cast<unsigned char>(pair[0]) * 8u + static_cast<unsigned char>(pair[1])) % 256u;
}

// For each slot, the shortest move that brings a pair of the marker in that slot under the
// end of the place tried; pairs that share a slot share the shorter move.
constexpr std::array<unsigned char, 256> markerPairShifts() {
    std::array<unsigned char, 256> shifts{};
    for (unsigned char& shift : shifts) shift = kFarShift;
    for (std::ptrdiff_t second = 1; second < kMarkerLength; ++second) {
        unsigned char& shift = shifts[pairSlot(kMarker + second - 1)];
        shift = std::min(shift, static_cast<unsigned char>(kMarkerLength - 1 - second));
    }
    return shifts;
}

constexpr std::array<unsigned char, 256> kPairShifts = markerPairShifts();

// The first marker in [from, end), or `end`.
const char* findMarker(const char* from, const char* end) {
    const char* p = from;
    while (end - p >= kMarkerLength) {
        const std::ptrdiff_t shift = kPairShifts[pairSlot(p + kMarkerLength - 2)];
        // The common move is taken apart from the others, so that the next place does not
        // wait for this place's table entry.
        if (shift == kFarShift) {
            p += kFarShift;
        } else if (shift > 0) {
            p += shift;
        } else {
            if (std::memcmp(p, kMarker, static_cast<size_t>(kMarkerLength)) == 0) return p;
            ++p;
        }
    }
    return end;
}

// The start of the last line that begins in [from, to): just after its last line feed, or
// `from`.
const char* lastLineStart(const char* from, const char* to) {
    while (to > from && to[-1] != '\n') --to;
    return to;
}

// Whether every line in [from, to) fits the line buffer. A line that fits has its line feed
// within the 1024 bytes from its start; looking back from the end of those bytes finds the
// last line feed there, so most bytes are passed over.
bool linesFit(const char* from, const char* to) {
    while (to - from > kLongestLine) {
        const char* next = lastLineStart(from, from + kLongestLine + 1);
        if (next == from) return false;
        from = next;
    }
    return true;
}

// The line rule over the lines that start at `p`, up to `end`: each line must fit the line
// buffer; the first line whose text (up to a zero byte) holds the marker decides, and its
// text is then [p, textEnd). A line that reaches `end` without a line feed is the last line
// of the file when `ended`, and is otherwise left for the next block, `p` pointing at its
// start.
LineScan scanLines(const char*& p, const char* end, bool ended, const char*& textEnd) {
    for (;;) {
        const char* hit = findMarker(p, end);
        if (hit == end) {
            if (!linesFit(p, end)) return LineScan::NoName;
            if (ended) return LineScan::NoName;
            p = lastLineStart(p, end);
            return LineScan::NeedMore;
        }
        const char* lineStart = lastLineStart(p, hit);
        if (!linesFit(p, lineStart)) return LineScan::NoName;
        const char* lineFeed = static_cast<const char*>(std::memchr(hit, '\n', static_cast<size_t>(end - hit)));
        const char* lineEnd = lineFeed ? lineFeed : end;
        if (lineEnd - lineStart > kLongestLine) return LineScan::NoName;
        if (!lineFeed && !ended) {
            p = lineStart;
            return LineScan::NeedMore;
        }
        const char* zero = static_cast<const char*>(std::memchr(lineStart, '\0', static_cast<size_t>(lineEnd - lineStart)));
        textEnd = zero ? zero : lineEnd;
        if (hit + kMarkerLength <= textEnd) {
            p = lineStart;
            return LineScan::Name;
        }
        p = lineFeed ? lineFeed + 1 : end;  // a marker after a zero byte is not in the text
    }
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
    // Searched for the marker a block at a time, since a line at a time costs the stream's
    // bookkeeping on every line; the outcome is that of reading line by line into the line
    // buffer. A block is what the stream's buffer holds: peek() refills that buffer when it is
    // empty (a read error there sets badbit), and readsome() takes only what it already holds.
    // So a read error costs only the refill it hit, as it does line by line; one large read()
    // would lose every byte of its request.
    // A line cut by a block's end is carried over to stand right before the next block, which
    // always lands at the same place (a copy to a place that moved with the carried line ran
    // far slower on the test machine).
    std::vector<char> buffer(static_cast<size_t>(kLineBufferSize + kStorageReadBlock));
    char* const block = buffer.data() + kLineBufferSize;
    const char* carried = block;
    for (;;) {
        // The end of the file, or a read error, which sets badbit: a line cut off by an error
        // is not looked at.
        const bool ended = in.peek() == std::istream::traits_type::eof();
        std::streamsize got = 0;
        if (!ended) {
            got = in.readsome(block, kStorageReadBlock);
            if (got == 0) got = in.read(block, 1).gcount();  // a stream buffer that holds nothing
        }
        const char* p = carried;
        const char* end = block + got;
        const char* textEnd = nullptr;
        const LineScan scan = scanLines(p, end, ended && !in.bad(), textEnd);
        if (scan == LineScan::Name) return extractTankPictureName(std::string(p, textEnd));
        if (scan == LineScan::NoName || ended) return std::nullopt;
        const std::ptrdiff_t carry = end - p;  // at most a line, which fits the room before the block
        std::memmove(block - carry, p, static_cast<size_t>(carry));
        carried = block - carry;
    }
}

std::optional<std::string> findTankPictureName(const std::string& folder) {
    // Text mode: a carriage return before the line feed never reaches the line. The stream
    // opens the file with no sharing restriction, as other programs of the product may be
    // writing it. The stream keeps the buffer it comes with: a larger one would ask for more
    // bytes at a time, and a read error would lose more of the lines before it.
    std::ifstream in(folder + "Storage.xml");
    if (!in.is_open()) return std::nullopt;
    return readTankPictureName(in);
}
