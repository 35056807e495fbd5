// The Storage.xml line rule: which line counts and which text on it is the picture's name.
#include "preview/tank_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ios>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const std::string kMarker = "screensaver tank file";
const std::optional<std::string> kNoName = std::nullopt;

std::string markerLine(const std::string& rest) { return "<item name=\"" + kMarker + "\" " + rest + "/>"; }

// A stream buffer that holds no bytes of its own: each character is handed out alone.
class UnbufferedText : public std::streambuf {
public:
    explicit UnbufferedText(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override { return at_ < text_.size() ? traits_type::to_int_type(text_[at_]) : traits_type::eof(); }
    int_type uflow() override { return at_ < text_.size() ? traits_type::to_int_type(text_[at_++]) : traits_type::eof(); }

private:
    std::string text_;
    size_t at_ = 0;
};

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
        std::istringstream in(c.file);
        EXPECT_EQ(readTankPictureName(in), c.name) << c.what;
        UnbufferedText unbuffered(c.file);
        std::istream unbufferedIn(&unbuffered);
        EXPECT_EQ(readTankPictureName(unbufferedIn), c.name) << c.what << ", through a buffer that holds nothing";
    }
}

// The file is read in blocks: a line cut by a block's end must give what it gives whole.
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
    const size_t block = static_cast<size_t>(kStorageReadBlock);
    for (const auto& c : cases) {
        for (size_t boundary : {block, 2 * block}) {
            for (size_t cut : {size_t{0}, size_t{1}, size_t{5}, size_t{25}, c.line.size() / 2, c.line.size() - 1,
                               c.line.size(), c.line.size() + 1}) {
                std::istringstream in(fileWithLineAt(boundary - cut, c.line, c.after));
                EXPECT_EQ(readTankPictureName(in), c.name) << c.what << ", cut " << cut << " before " << boundary;
            }
        }
    }
}

// How the file buffer fails once a read is refused: the C++ run time's file buffer throws from
// inside the read (the stream catches it and sets badbit); other buffers report the end of the
// file.
enum class ReadError { Thrown, ReportedAsEnd };

// A file buffer over `file` that refills itself `size` bytes at a time, and whose refills
// succeed only below `readable`: a refill that reaches past it fails whole, as a read over a
// range that another program has locked fails.
class LockedFileBuffer : public std::streambuf {
public:
    LockedFileBuffer(std::string file, size_t readable, size_t size, ReadError error)
        : file_(std::move(file)), readable_(readable), buffer_(size), error_(error) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const size_t want = std::min(buffer_.size(), file_.size() - position_);
        if (want == 0) return traits_type::eof();
        if (position_ + want > readable_) {
            if (error_ == ReadError::Thrown) throw std::ios_base::failure("read error");
            return traits_type::eof();
        }
        std::memcpy(buffer_.data(), file_.data() + position_, want);
        position_ += want;
        setg(buffer_.data(), buffer_.data(), buffer_.data() + want);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::string file_;
    size_t readable_;
    std::vector<char> buffer_;
    ReadError error_;
    size_t position_ = 0;
};

// Every line read whole before a read error is looked at; the line the error cuts is not,
// unless the buffer reports the error as the end of the file, which makes it the last line.
// The failure points are multiples of 4096, so refills of 512 and of 4096 bytes stop at the
// same byte; 60000 and 150000 fall inside a refill, whose bytes before them are never seen.
TEST(TankPictureName, ReadErrorKeepsTheLinesReadBeforeIt) {
    const std::string marker = markerLine("value=\"tank.bmp\"");
    const size_t cutInName = marker.find("tank.bmp") + 2;
    const struct {
        const char* what;
        size_t readable;
        size_t markerAt;  // where the marker line starts
        std::optional<std::string> thrown, reportedAsEnd;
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
            for (ReadError error : {ReadError::Thrown, ReadError::ReportedAsEnd}) {
                LockedFileBuffer buffer(file, c.readable, size, error);
                std::istream in(&buffer);
                EXPECT_EQ(readTankPictureName(in), error == ReadError::Thrown ? c.thrown : c.reportedAsEnd)
                    << c.what << ", refills of " << size << (error == ReadError::Thrown ? ", thrown" : ", as the end");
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
        {"a double quote is closed by an apostrophe", "value=\"it's.bmp\"", "it"},
        {"an apostrophe is closed by a double quote", "value='say \"hi\".bmp'", "say "},
        {"no closing quote: the rest of the line", "value=\"open ended.bmp  ", "open ended.bmp  "},
        {"adjacent quotes give the empty name", "value=\"\" x=\"y\"", ""},
        {"blanks and references are kept", "value=\" a&amp;b \"", " a&amp;b "},
        {"value may come before the marker", "value=\"k.bmp\" name=\"screensaver tank file\"", "k.bmp"},
        {"the first value counts, inside an earlier word", "<item valueless=\"1\" value=\"x.bmp\"/>", "1"},
        {"the character after value is never examined", "value\"ab\"cd\"", "cd"},
        {"the scan starts at the second character after value", "value=x'y'", "y"},
        {"key word in other letter case is not found", "Value=\"a.bmp\" VALUE=\"b.bmp\"", kNoName},
        {"no value on the line", "name=\"screensaver tank file\" file=\"a.bmp\"", kNoName},
        {"no quote after value", "name=\"screensaver tank file\" value=a.bmp", kNoName},
        {"line ends with value", "name=\"screensaver tank file\" value", kNoName},
        {"line ends one character after value", "name='screensaver tank file' value=", kNoName},
        {"a quote right after value is passed over", "screensaver tank file value\"", kNoName},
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
        std::ofstream out(folder + "Storage.xml", std::ios::binary);
        out << "<storage>\n" << markerLine("value=\"reef.jpg\"") << "\n";
    }
    EXPECT_EQ(findTankPictureName(folder), std::optional<std::string>("reef.jpg"));
    std::remove((folder + "Storage.xml").c_str());
    std::remove(folderTemplate);
}

TEST(TankPictureName, ProductFolderName) {
    EXPECT_STREQ(productFolderName, "Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver");
}

}  // namespace
