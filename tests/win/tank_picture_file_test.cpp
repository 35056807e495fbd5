// The Storage.xml reader on the real platform: the common application data folder, and
// the file read in text mode.
#include "preview/tank_picture.h"

#include <fcntl.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "outside_names.h"
#include "test_files.h"

namespace {

class TankPictureFile : public ::testing::Test {
protected:
    void SetUp() override { testpreview::removeDataFolder(); }
    void TearDown() override { testpreview::removeDataFolder(); }
};

TEST_F(TankPictureFile, SharedDataFolderIsTheProductFolderUnderCommonAppData) {
    EXPECT_EQ(sharedDataFolder(), testpreview::productDataFolder());
    EXPECT_EQ(sharedDataFolder(), std::string("C:\\ProgramData\\") + outside::kProductDataFolder + "\\");
    EXPECT_EQ(GetFileAttributesA(sharedDataFolder().c_str()), INVALID_FILE_ATTRIBUTES) << "not created";
}

struct CrlfCase {
    const char* what;
    std::string file;
    std::optional<std::string> name;
};

TEST_F(TankPictureFile, CarriageReturnsNeverReachTheName) {
    const std::string marker = std::string("<item name=\"") + outside::kTankPictureMarker + "\" ";
    const std::string line1023 = "<!--" + std::string(1023 - 7, '-') + "-->";
    const CrlfCase cases[] = {
        {"as the product writes it", testpreview::storageNaming("reef.jpg"), "reef.jpg"},
        {"one quote: the rest of the line", "<storage>\r\n" + marker + "value=\"reef.jpg\r\n</storage>\r\n", "reef.jpg"},
        {"one quote on the last line", marker + "value='reef.jpg\r\n", "reef.jpg"},
        {"1023 characters and CRLF are read whole", line1023 + "\r\n" + marker + "value='a.gif'\r\n", "a.gif"},
        {"1024 characters and CRLF end the scan", line1023 + "-\r\n" + marker + "value='a.gif'\r\n", std::nullopt},
        {"1022 characters and CRLF are read whole", line1023.substr(1) + "\r\n" + marker + "value='a.gif'\r\n", "a.gif"},
        {"1025 characters and CRLF end the scan", line1023 + "--\r\n" + marker + "value='a.gif'\r\n", std::nullopt},
        {"marker line of 1023 characters and CRLF", (marker + "value='a.gif'" + line1023).substr(0, 1023) + "\r\n", "a.gif"},
        {"marker line of 1024 characters and CRLF", (marker + "value='a.gif'" + line1023).substr(0, 1024) + "\r\n", std::nullopt},
        {"empty CRLF lines first", "\r\n\r\n" + marker + "value=\"b.bmp\"/>\r\n", "b.bmp"},
        {"zero bytes", "", std::nullopt},
    };
    for (const CrlfCase& c : cases) {
        ASSERT_TRUE(testpreview::writeStorage(c.file)) << c.what;
        EXPECT_EQ(findTankPictureName(sharedDataFolder()), c.name) << c.what;
    }
}

// A program may set the run time's default file mode to binary; the reader asks for text
// mode itself, so a carriage return still never reaches a name.
TEST_F(TankPictureFile, TextModeWhenTheDefaultModeIsBinary) {
    const int saved = _fmode;
    _fmode = _O_BINARY;
    const std::string marker = std::string("<item name=\"") + outside::kTankPictureMarker + "\" ";
    const bool written = testpreview::writeStorage("<storage>\r\n" + marker + "value=\"reef.jpg\r\n</storage>\r\n");
    const std::optional<std::string> name = findTankPictureName(sharedDataFolder());
    _fmode = saved;
    ASSERT_TRUE(written);
    EXPECT_EQ(name, std::optional<std::string>("reef.jpg"));
}

TEST_F(TankPictureFile, MissingFileOrFolderGivesNoName) {
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::nullopt);
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("x.bmp")));
    DeleteFileA((sharedDataFolder() + outside::kStorageFile).c_str());
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::nullopt);
}

// Another program of the product may hold the file open for writing at the same time.
TEST_F(TankPictureFile, FileOpenElsewhereForWritingIsStillRead) {
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("open.bmp")));
    const HANDLE writer = CreateFileA((sharedDataFolder() + outside::kStorageFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::optional<std::string>("open.bmp"));
    CloseHandle(writer);
}

// Bytes that text mode treats specially, and bytes no text holds. The file is read in text
// mode, and the C runtime's text mode takes a 0x1A byte for the end of the file: nothing
// after it is read, a line it cuts short ends there, and a name it cuts short is the rest of
// that shortened line. A zero byte ends a line's text, but not the line.
TEST_F(TankPictureFile, BinaryZeroAndEndOfFileBytes) {
    const std::string marker = std::string("<item name=\"") + outside::kTankPictureMarker + "\" value=";
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    std::string allButEnd = allBytes;
    allButEnd.erase(0x1A, 1);
    const CrlfCase cases[] = {
        {"every byte value, then the marker line", allBytes + "\r\n" + marker + "\"a.bmp\"/>\r\n", std::nullopt},
        {"every byte value but 0x1A, then the marker line", allButEnd + "\r\n" + marker + "\"a.bmp\"/>\r\n", "a.bmp"},
        {"0x1A before the marker line", "<storage>\x1a\r\n" + marker + "\"a.bmp\"/>\r\n", std::nullopt},
        {"0x1A inside the name", marker + "\"a\x1a" "b.bmp\"/>\r\n", "a"},
        {"0x1A right after the closing quote", marker + "\"a.bmp\"\x1a/>\r\n", "a.bmp"},
        {"0x1A after the marker line", marker + "'a.bmp'/>\r\n\x1a" + marker + "'b.bmp'/>\r\n", "a.bmp"},
        {"0x1A alone", "\x1a", std::nullopt},
        {"zero byte inside the name", marker + "\"a" + std::string(1, '\0') + "b.bmp\"/>\r\n", "a"},
        {"zero bytes on the lines before", std::string(1, '\0') + "\r\n" + std::string(5, '\0') + "\r\n" + marker + "'c.gif'\r\n",
         "c.gif"},
        {"zero bytes only", std::string(2000, '\0'), std::nullopt},
        {"a lone carriage return stays in the name", marker + "\"d\r.bmp\"\r\n", "d\r.bmp"},
        {"carriage return twice before the line feed", marker + "\"e.bmp\r\r\n", "e.bmp\r"},
    };
    for (const CrlfCase& c : cases) {
        ASSERT_TRUE(testpreview::writeStorage(c.file)) << c.what;
        EXPECT_EQ(findTankPictureName(sharedDataFolder()), c.name) << c.what;
    }
}

}  // namespace
