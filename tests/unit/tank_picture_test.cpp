// The Storage.xml line rule: which line counts and which text on it is the picture's name.
#include "preview/tank_picture.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside_names.h"

namespace {

const std::string kMarker = outside::kTankPictureMarker;
const std::optional<std::string> kNoName = std::nullopt;

std::string markerLine(const std::string& rest) { return "<item name=\"" + kMarker + "\" " + rest + "/>"; }

// How a refused read shows: as a read error, or as the end of the file.
enum class ReadError { Error, ReportedAsEnd };

// The bytes of a file whose reads succeed only below `readable`: a refill of the run time's
// buffer that reaches past it fails whole, as a read over a range that another program has
// locked fails.
struct LockedText {
    std::string text;
    size_t readable;
    ReadError error;
    size_t position = 0;
    std::vector<char> buffer;  // the run time's buffer for the file
};

ssize_t readLockedText(void* cookie, char* buffer, size_t size) {
    LockedText& file = *static_cast<LockedText*>(cookie);
    const size_t want = std::min(size, file.text.size() - file.position);
    if (want == 0) return 0;
    if (file.position + want > file.readable) return file.error == ReadError::Error ? -1 : 0;
    std::memcpy(buffer, file.text.data() + file.position, want);
    file.position += want;
    return static_cast<ssize_t>(want);
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `file` opened through the C run time with a buffer of `bufferSize` bytes, or none when it
// is 0 (each character is then read alone).
File openLocked(LockedText& file, size_t bufferSize) {
    std::FILE* stream = fopencookie(&file, "r", cookie_io_functions_t{readLockedText, nullptr, nullptr, nullptr});
    // glibc takes the size only together with the room itself.
    file.buffer.resize(bufferSize);
    if (stream) setvbuf(stream, file.buffer.data(), bufferSize ? _IOFBF : _IONBF, bufferSize);
    return File(stream, std::fclose);
}

std::optional<std::string> scan(const std::string& text, size_t bufferSize = 4096, size_t readable = SIZE_MAX,
                                 ReadError error = ReadError::Error) {
    LockedText file{text, readable, error};
    const File stream = openLocked(file, bufferSize);
    if (!stream) return "(no stream)";
    return readTankPictureName(stream.get());
}

struct ScanCase {
    const char* what;
    std::string file;
    std::optional<std::string> name;
};

TEST(TankPictureName, FileScan) {
    const std::string padding1023 = "<!--" + std::string(1023 - 4 - 3, '-') + "-->";
    const std::string marker1023 = markerLine("value=\"a.bmp\"") + std::string(1023 - markerLine("value=\"a.bmp\"").size(), ' ');
    const ScanCase cases[] = {
        {"double quotes", markerLine("value=\"tank1.jpg\"") + "\n", "tank1.jpg"},
        {"apostrophes", markerLine("value='tank1.jpg'") + "\n", "tank1.jpg"},
        {"first marker line only", markerLine("value=\"a.bmp\"") + "\n" + markerLine("value=\"b.bmp\"") + "\n", "a.bmp"},
        {"first marker line only, even with the empty name",
         markerLine("value=\"\"") + "\n" + markerLine("value=\"b.bmp\"") + "\n", ""},
        {"lines without the marker and empty lines come first",
         "<?xml version=\"1.0\"?>\n\n<storage>\n\n  <item name=\"music\" value=\"x\"/>\n" + markerLine("value=\"c.gif\"") + "\n</storage>\n",
         "c.gif"},
        {"last line without a line feed", "<storage>\n" + markerLine("value=\"d.bmp\""), "d.bmp"},
        {"bare marker and name on the last line", "\n\n" + kMarker + " value='e'", "e"},
        {"zero-byte file", "", kNoName},
        {"only line feeds", "\n\n\n", kNoName},
        {"no marker line", "<storage>\n  <item name=\"screensaver tank\" value=\"x.bmp\"/>\n</storage>\n", kNoName},
        {"marker in other letter case", "<item name=\"Screensaver Tank File\" value=\"x.bmp\"/>\n", kNoName},
        {"line of 1023 characters before the marker is read whole", padding1023 + "\n" + markerLine("value=\"f.bmp\"") + "\n", "f.bmp"},
        {"marker line of 1023 characters is examined", marker1023 + "\nrest\n", "a.bmp"},
        {"marker line of 1023 characters at the end without a line feed", marker1023, "a.bmp"},
        {"line of 1024 characters ends the scan", padding1023 + "x\n" + markerLine("value=\"f.bmp\"") + "\n", kNoName},
        {"line of 1022 characters before the marker is read whole", padding1023.substr(1) + "\n" + markerLine("value=\"f.bmp\"") + "\n", "f.bmp"},
        {"line of 1025 characters ends the scan", padding1023 + "xy\n" + markerLine("value=\"f.bmp\"") + "\n", kNoName},
        {"marker line of 1024 characters is not examined", marker1023 + "x\n" + markerLine("value=\"g.bmp\"") + "\n", kNoName},
        {"a zero byte ends the line's text", "<a/>" + std::string(1, '\0') + markerLine("value=\"h.bmp\"") + "\n", kNoName},
        {"reading stops at a marker line without a name",
         markerLine("data=\"x.bmp\"") + "\n" + markerLine("value=\"i.bmp\"") + "\n", kNoName},
        {"carriage returns are left to text mode", kMarker + " value=\"j.bmp\r\n", "j.bmp\r"},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(c.file), c.name) << c.what;
        EXPECT_EQ(scan(c.file, 0), c.name) << c.what << ", read without a buffer";
    }
}

// The run time reads the file in blocks: a line cut by a block's end must give what it gives
// whole.
// Each line is placed so that the block's end falls at several places inside it.
std::string fileWithLineAt(size_t start, const std::string& line, const std::string& after) {
    std::string file;
    while (file.size() + 100 <= start) file += std::string(99, '.') + "\n";
    if (file.size() < start) file += std::string(start - file.size() - 1, '.') + "\n";
    return file + line + after;
}

TEST(TankPictureName, LinesAcrossReadingBlocks) {
    const std::string named = markerLine("value=\"n.bmp\"");
    const std::string next = "\n" + markerLine("value=\"z.bmp\"") + "\n";
    const struct {
        const char* what;
        std::string line;
        std::string after;
        std::optional<std::string> name;
    } cases[] = {
        {"marker line", named, "\n", "n.bmp"},
        {"marker line at the end without a line feed", named, "", "n.bmp"},
        {"line of 1023 characters", std::string(1023, '-'), next, "z.bmp"},
        {"line of 1024 characters", std::string(1024, '-'), next, kNoName},
        {"marker after a zero byte", "<a/>" + std::string(1, '\0') + named, next, "z.bmp"},
    };
    const size_t block = 4096;
    for (const auto& c : cases) {
        for (size_t boundary : {block, 2 * block}) {
            for (size_t cut : {size_t{0}, size_t{1}, size_t{5}, size_t{25}, c.line.size() / 2, c.line.size() - 1,
                               c.line.size(), c.line.size() + 1}) {
                EXPECT_EQ(scan(fileWithLineAt(boundary - cut, c.line, c.after), block), c.name)
                    << c.what << ", cut " << cut << " before " << boundary;
            }
        }
    }
}

// Every line read whole before a read error is looked at; the line the error cuts is not,
// unless the failed read is reported as the end of the file, which makes it the last line.
// The failure points are multiples of 4096, so refills of 512 and of 4096 bytes stop at the
// same byte; 60000 and 150000 fall inside a refill, whose bytes before them are never seen.
TEST(TankPictureName, ReadErrorKeepsTheLinesReadBeforeIt) {
    const std::string marker = markerLine("value=\"tank.bmp\"");
    const size_t cutInName = marker.find("tank.bmp") + 2;
    const struct {
        const char* what;
        size_t readable;
        size_t markerAt;  // where the marker line starts
        std::optional<std::string> error, reportedAsEnd;
    } cases[] = {
        {"marker on the second line, failure at 4096", 4096, 100, "tank.bmp", "tank.bmp"},
        {"marker on the second line, failure at 16384", 16384, 100, "tank.bmp", "tank.bmp"},
        {"marker on the second line, failure at 60000", 60000, 100, "tank.bmp", "tank.bmp"},
        {"marker line ends right before the failure", 16384, 16384 - marker.size() - 1, "tank.bmp", "tank.bmp"},
        {"failure inside the marker line's name", 16384, 16384 - cutInName, kNoName, "ta"},
        {"marker line starts at the failure", 16384, 16384, kNoName, kNoName},
        {"marker line after the failure", 16384, 20000, kNoName, kNoName},
        {"marker before a failure in a later block", 150000, 140000, "tank.bmp", "tank.bmp"},
        {"marker ends right before a failure in a later block", 139264, 139264 - marker.size() - 1, "tank.bmp",
         "tank.bmp"},
        {"failure inside the marker line in a later block", 139264, 139264 - cutInName, kNoName, "ta"},
        {"marker after a failure in a later block", 139264, 140000, kNoName, kNoName},
    };
    for (const auto& c : cases) {
        std::string file = fileWithLineAt(c.markerAt, marker, "\n");
        while (file.size() < 200000) file += std::string(99, '.') + "\n";
        for (size_t size : {512, 4096}) {
            for (ReadError error : {ReadError::Error, ReadError::ReportedAsEnd}) {
                EXPECT_EQ(scan(file, size, c.readable, error), error == ReadError::Error ? c.error : c.reportedAsEnd)
                    << c.what << ", refills of " << size << (error == ReadError::Error ? ", an error" : ", as the end");
            }
        }
    }
}

struct LineCase {
    const char* what;
    std::string line;
    std::optional<std::string> name;
};

TEST(TankPictureName, LineRule) {
    const LineCase cases[] = {
        {"double quotes", "value=\"fish.bmp\"", "fish.bmp"},
        {"apostrophes", "value='fish.bmp'", "fish.bmp"},
        {"an apostrophe inside double quotes is part of the name", "value=\"Nemo's reef.bmp\" x='y'", "Nemo's reef.bmp"},
        {"a double quote inside apostrophes is part of the name", "value='say \"hi\".bmp' x=\"y\"", "say \"hi\".bmp"},
        {"no closing quote: the rest of the line", "value=\"open ended.bmp  ", "open ended.bmp  "},
        {"no closing quote of the opening kind: the rest of the line", "value=\"it's.bmp", "it's.bmp"},
        {"adjacent quotes give the empty name", "value=\"\" x=\"y\"", ""},
        {"blanks and references are kept", "value=\" a&amp;b \"", " a&amp;b "},
        {"value may come before the marker", "value=\"k.bmp\" name=\"" + kMarker + "\"", "k.bmp"},
        {"the first value counts, inside an earlier word", "<item valueless=\"1\" value=\"x.bmp\"/>", "1"},
        {"the character after value is never examined", "value\"ab\"cd\"", "cd"},
        {"the scan starts at the second character after value", "value=x'y'", "y"},
        {"key word in other letter case is not found", "Value=\"a.bmp\" VALUE=\"b.bmp\"", kNoName},
        {"no value on the line", "name=\"" + kMarker + "\" file=\"a.bmp\"", kNoName},
        {"no quote after value", "name=\"" + kMarker + "\" value=a.bmp", kNoName},
        {"line ends with value", "name=\"" + kMarker + "\" value", kNoName},
        {"line ends one character after value", "name='" + kMarker + "' value=", kNoName},
        {"a quote right after value is passed over", kMarker + " value\"", kNoName},
    };
    for (const LineCase& c : cases) EXPECT_EQ(extractTankPictureName(c.line), c.name) << c.what;
}

// The file itself, opened by name from a folder path that ends with a separator.
TEST(TankPictureName, FileInFolder) {
    char folderTemplate[] = "/tmp/tankpicXXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = std::string(folderTemplate) + "/";
    EXPECT_EQ(findTankPictureName(folder), kNoName) << "no Storage.xml";
    {
        std::ofstream out(folder + outside::kStorageFile, std::ios::binary);
        out << "<storage>\n" << markerLine("value=\"reef.jpg\"") << "\n";
    }
    EXPECT_EQ(findTankPictureName(folder), std::optional<std::string>("reef.jpg"));
    std::remove((folder + outside::kStorageFile).c_str());
    std::remove(folderTemplate);
}

TEST(TankPictureName, ProductFolderName) {
    EXPECT_STREQ(productFolderName, outside::kProductDataFolder);
}

}  // namespace
