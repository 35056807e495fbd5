// Turning picture files made by a real encoder into a bitmap, through "~123.bmp" in the
// temporary folder.
#include "preview/picture_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "preview_fixture.h"

namespace {

using testpreview::testPicture;

const HBITMAP kUntouched = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(0x5A5A));

std::string temporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(sizeof folder, folder);
    return folder;
}

std::string temporaryFile() { return temporaryFolder() + "~123.bmp"; }

FILETIME lastWrite(const std::string& path) {
    FILETIME time = {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) time = data.ftLastWriteTime;
    return time;
}

testpreview::Pixels bitmapPixels(HBITMAP bitmap) {
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    return testpreview::stretched(bitmap, info.bmWidth, info.bmHeight);
}

struct PictureCase {
    const char* file;
    WORD fileBitCount;  // as the file's header gives it, 0: not a BMP
    int tolerance;      // JPEG is lossy
};

TEST(PictureLoader, RealPictureFilesBecomeBitmaps) {
    const PictureCase cases[] = {{"quad24.bmp", 24, 0}, {"quad8.bmp", 8, 0}, {"quad.jpg", 0, 24}, {"quad.gif", 0, 0}};
    for (const PictureCase& c : cases) {
        const std::string path = testPicture(c.file);
        const std::string bytes = testpreview::readFile(path);
        ASSERT_GT(bytes.size(), 30u) << c.file;
        if (c.fileBitCount) {
            EXPECT_EQ(*reinterpret_cast<const WORD*>(bytes.data() + 28), c.fileBitCount) << c.file;
        }
        DeleteFileA(temporaryFile().c_str());

        HBITMAP bitmap = nullptr;
        ASSERT_TRUE(loadPictureAsBitmap(path.c_str(), bitmap)) << c.file;
        ASSERT_NE(bitmap, nullptr) << c.file;
        EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP)) << c.file;
        const testpreview::Pixels pixels = bitmapPixels(bitmap);
        EXPECT_EQ(pixels.width, 40) << c.file;
        EXPECT_EQ(pixels.height, 20) << c.file;
        EXPECT_EQ(testpreview::quadrantMismatches(pixels, false, c.tolerance), "") << c.file;
        EXPECT_GT(testpreview::readFile(temporaryFile()).size(), 0u) << c.file << ": ~123.bmp stays";
    }
}

// The picture's bitmap is the one read back from the temporary file, so it outlives that
// file's next replacement and the first picture's release.
TEST(PictureLoader, BitmapStaysUsableAfterAnotherConversion) {
    HBITMAP first = nullptr, second = nullptr;
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), first));
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad.gif").c_str(), second));
    EXPECT_NE(first, second);
    EXPECT_EQ(testpreview::quadrantMismatches(bitmapPixels(first), true), "");
}

TEST(PictureLoader, UnreadablePictureLeavesPlaceAndTemporaryFileAlone) {
    const std::string earlier = "an earlier conversion's file";
    ASSERT_TRUE(testpreview::writeFile(temporaryFile(), earlier));
    const FILETIME written = lastWrite(temporaryFile());
    const std::string notAPicture = temporaryFolder() + "not-a-picture.bmp";
    ASSERT_TRUE(testpreview::writeFile(notAPicture, "plain text, no picture"));
    const std::string paths[] = {testPicture("missing.bmp"), "C:\\no such folder\\tank.jpg", notAPicture,
                                 testpreview::fromUnixPath(SAVER_TEST_PICTURES) + "\\", ""};
    Sleep(20);  // a rewrite would show in the time stamp
    for (const std::string& path : paths) {
        HBITMAP place = kUntouched;
        EXPECT_FALSE(loadPictureAsBitmap(path.c_str(), place)) << path;
        EXPECT_EQ(place, kUntouched) << path;
    }
    EXPECT_EQ(testpreview::readFile(temporaryFile()), earlier);
    const FILETIME after = lastWrite(temporaryFile());
    EXPECT_EQ(CompareFileTime(&written, &after), 0);
    DeleteFileA(notAPicture.c_str());
}

TEST(PictureLoader, EarlierTemporaryFileIsReplacedNotAppendedTo) {
    ASSERT_TRUE(testpreview::writeFile(temporaryFile(), std::string(200000, 'x')));
    HBITMAP bitmap = nullptr;
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), bitmap));
    const std::string replaced = testpreview::readFile(temporaryFile());
    ASSERT_GE(replaced.size(), 14u);
    EXPECT_EQ(replaced.substr(0, 2), "BM");
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(replaced.data() + 2), replaced.size()) << "the size in its header";
    EXPECT_EQ(replaced.find('x', 54), std::string::npos);
}

// The temporary file's path is built in 260 bytes: a folder of 251 characters (with its
// backslash) leaves room for "~123.bmp" and the zero; one more character does not.
class LongTemporaryFolder : public ::testing::Test {
protected:
    std::string savedTmp, savedTemp, base;
    void SetUp() override {
        savedTmp = variable("TMP");
        savedTemp = variable("TEMP");
        base = temporaryFolder() + "deep";
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", savedTmp.empty() ? nullptr : savedTmp.c_str());
        SetEnvironmentVariableA("TEMP", savedTemp.empty() ? nullptr : savedTemp.c_str());
        for (const std::string& folder : made) {
            DeleteFileA((folder + "\\~123.bmp").c_str());
        }
        for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
    }
    static std::string variable(const char* name) {
        char value[32768] = {};
        return GetEnvironmentVariableA(name, value, sizeof value) ? value : "";
    }
    // A folder whose path, with the backslash GetTempPathA adds, has `length` characters:
    // "deep" in the temporary folder, then folders of up to 100 characters.
    std::string makeFolder(size_t length, bool create) {
        std::string path = base;
        if (create) makeOne(path);
        while (path.size() + 1 < length) {
            const size_t room = length - 1 - path.size();
            size_t step = std::min<size_t>(100, room);
            if (room - step == 1) --step;  // a backslash alone cannot end the path
            path += "\\" + std::string(step - 1, 'd');
            if (create) makeOne(path);
        }
        return path;
    }
    void useAsTemporaryFolder(const std::string& folder) {
        SetEnvironmentVariableA("TMP", folder.c_str());
        SetEnvironmentVariableA("TEMP", folder.c_str());
    }
    std::vector<std::string> made;

private:
    void makeOne(const std::string& path) {
        if (CreateDirectoryA(path.c_str(), nullptr)) made.push_back(path);
    }
};

TEST_F(LongTemporaryFolder, FolderOf251CharactersStillHoldsTheFile) {
    const std::string folder = makeFolder(251, true);
    ASSERT_EQ(folder.size(), 250u);
    ASSERT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    useAsTemporaryFolder(folder);
    ASSERT_EQ(temporaryFolder().size(), 251u);
    HBITMAP bitmap = nullptr;
    EXPECT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), bitmap));
    EXPECT_NE(bitmap, nullptr);
    EXPECT_GT(testpreview::readFile(folder + "\\~123.bmp").size(), 0u);
}

// Past 260 characters the platform refuses the folder altogether: GetTempPathA fails.
TEST_F(LongTemporaryFolder, LongerFolderOrFailedQueryGivesFalse) {
    const struct {
        size_t length;
        DWORD reported;  // by GetTempPathA with no room: the room needed, or 0 when it fails
    } cases[] = {{252, 253}, {259, 260}, {300, 0}};
    for (const auto& c : cases) {
        useAsTemporaryFolder(makeFolder(c.length, false));
        ASSERT_EQ(GetTempPathA(0, nullptr), c.reported) << c.length;
        HBITMAP place = kUntouched;
        EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place)) << c.length;
        EXPECT_EQ(place, kUntouched) << c.length;
    }
}

}  // namespace
