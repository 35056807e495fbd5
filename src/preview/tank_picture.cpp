#include "tank_picture.h"

#include <cstring>

const char* const productFolderName = "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver";

namespace {

constexpr char kMarker[] = "screensaver tank file";
const std::string kKeyWord = "value";
const char kQuotes[] = "\"'";
// A line is read into this many bytes, its terminating zero included; a line longer than
// that ends the scan.
constexpr size_t kLineBufferSize = 1024;

}  // namespace

std::optional<std::string> extractTankPictureName(const std::string& line) {
    const size_t keyWord = line.find(kKeyWord);
    if (keyWord == std::string::npos) return std::nullopt;
    // The character right after the key word is taken to be the equals sign and is passed
    // over unexamined.
    const size_t opening = line.find_first_of(kQuotes, keyWord + kKeyWord.size() + 1);
    if (opening == std::string::npos) return std::nullopt;
    // Only a quote of the opening kind closes the name: an XML writer leaves an apostrophe
    // unescaped inside double quotes (and a double quote inside apostrophes), so the other
    // kind is part of the name.
    const size_t closing = line.find(line[opening], opening + 1);
    if (closing == std::string::npos) return line.substr(opening + 1);
    return line.substr(opening + 1, closing - opening - 1);
}

std::optional<std::string> readTankPictureName(std::FILE* in) {
    char line[kLineBufferSize];
    for (;;) {
        size_t length = 0;
        int c;
        while ((c = std::getc(in)) != EOF && c != '\n') {
            if (length == kLineBufferSize - 1) return std::nullopt;  // the line does not fit
            line[length++] = static_cast<char>(c);
        }
        // The end of the file with nothing read, or a read error, which cuts the line.
        if (c == EOF && (length == 0 || std::ferror(in))) return std::nullopt;
        line[length] = '\0';
        // The line's text ends at its first zero byte; the marker must stand within it.
        if (std::strstr(line, kMarker)) return extractTankPictureName(line);
        if (c == EOF) return std::nullopt;
    }
}

std::optional<std::string> findTankPictureName(const std::string& folder) {
    // Text mode, asked for by "t" rather than left to the run time's default mode: a carriage
    // return before the line feed never reaches the line. The run time opens the file with no
    // sharing restriction, as other programs of the product may be writing it.
    std::FILE* in = std::fopen((folder + "Storage.xml").c_str(), "rt");
    if (!in) return std::nullopt;
    std::optional<std::string> name = readTankPictureName(in);
    std::fclose(in);
    return name;
}
