// The Storage.xml reader on the real platform: the common application data folder, and
// the file read in text mode.
#include "preview/tank_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "preview_fixture.h"

namespace {

class TankPictureFile : public ::testing::Test {
protected:
    void SetUp() override { testpreview::removeDataFolder(); }
    void TearDown() override { testpreview::removeDataFolder(); }
};

TEST_F(TankPictureFile, SharedDataFolderIsTheProductFolderUnderCommonAppData) {
    EXPECT_EQ(sharedDataFolder(), testpreview::productDataFolder());
    EXPECT_EQ(sharedDataFolder(), "C:\\ProgramData\\Corvane Entertainment\\Reefholm Duskorn Rippen Screensaver\\");
    EXPECT_EQ(GetFileAttributesA(sharedDataFolder().c_str()), INVALID_FILE_ATTRIBUTES) << "not created";
}

struct CrlfCase {
    const char* what;
    std::string file;
    std::optional<std::string> name;
};

TEST_F(TankPictureFile, CarriageReturnsNeverReachTheName) {
    const std::string marker = "<item name=\"screensaver tank file\" ";
    const std::string line1023 = "<!--" + std::string(1023 - 7, '-') + "-->";
    const CrlfCase cases[] = {
        {"as the product writes it", testpreview::storageNaming("reef.jpg"), "reef.jpg"},
        {"one quote: the rest of the line", "<storage>\r\n" + marker + "value=\"reef.jpg\r\n</storage>\r\n", "reef.jpg"},
        {"one quote on the last line", marker + "value='reef.jpg\r\n", "reef.jpg"},
        {"1023 characters and CRLF are read whole", line1023 + "\r\n" + marker + "value='a.gif'\r\n", "a.gif"},
        {"1024 characters and CRLF end the scan", line1023 + "-\r\n" + marker + "value='a.gif'\r\n", std::nullopt},
        {"empty CRLF lines first", "\r\n\r\n" + marker + "value=\"b.bmp\"/>\r\n", "b.bmp"},
        {"zero bytes", "", std::nullopt},
    };
    for (const CrlfCase& c : cases) {
        ASSERT_TRUE(testpreview::writeStorage(c.file)) << c.what;
        EXPECT_EQ(findTankPictureName(sharedDataFolder()), c.name) << c.what;
    }
}

TEST_F(TankPictureFile, MissingFileOrFolderGivesNoName) {
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::nullopt);
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("x.bmp")));
    DeleteFileA((sharedDataFolder() + "Storage.xml").c_str());
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::nullopt);
}

// Another program of the product may hold the file open for writing at the same time.
TEST_F(TankPictureFile, FileOpenElsewhereForWritingIsStillRead) {
    ASSERT_TRUE(testpreview::writeStorage(testpreview::storageNaming("open.bmp")));
    const HANDLE writer = CreateFileA((sharedDataFolder() + "Storage.xml").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(findTankPictureName(sharedDataFolder()), std::optional<std::string>("open.bmp"));
    CloseHandle(writer);
}

}  // namespace
