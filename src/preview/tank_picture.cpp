#include "tank_picture.h"

#include <fstream>

const char* const productFolderName = "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";

namespace {

const char kMarker[] = "screensaver tank file";
const std::string kKeyWord = "value";
const char kQuotes[] = "\"'";
// A line is read into this many bytes, its terminating zero included.
constexpr std::streamsize kLineBufferSize = 1024;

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
    char buffer[kLineBufferSize];
    for (;;) {
        // getline fails on an empty read and on a line that does not fit; the end of the
        // file after some characters only sets eof, so a last line without a line feed is
        // still looked at.
        in.getline(buffer, kLineBufferSize);
        if (in.fail()) return std::nullopt;
        const std::string line(buffer);  // up to the first zero byte, as the file may hold one
        if (line.find(kMarker) != std::string::npos) return extractTankPictureName(line);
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
