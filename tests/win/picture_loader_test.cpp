// Turning picture files made by a real encoder into a bitmap, through "~123.bmp" in the
// temporary folder.
#include "preview/picture_loader.h"

#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "no_bitmap_pictures.h"
#include "outside_names.h"
#include "pixels.h"
#include "scope_exit.h"
#include "temporary_folder.h"
#include "test_files.h"

namespace {

using testpreview::convertedPictureFile;
using testpreview::temporaryFolder;
using testpreview::testPicture;

const HBITMAP kUntouched = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(0x5A5A));

// Each test starts and ends without "~123.bmp" (nor a read-only file or a folder of that
// name), so that what one test leaves there never meets another.
class PictureLoader : public ::testing::Test {
protected:
    void SetUp() override { testpreview::removeConvertedPicture(); }
    void TearDown() override { testpreview::removeConvertedPicture(); }
};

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

TEST_F(PictureLoader, RealPictureFilesBecomeBitmaps) {
    const PictureCase cases[] = {{"quad24.bmp", 24, 0}, {"quad8.bmp", 8, 0}, {"quad.jpg", 0, 24}, {"quad.gif", 0, 0}};
    for (const PictureCase& c : cases) {
        const std::string path = testPicture(c.file);
        const std::string bytes = testpreview::readFile(path);
        ASSERT_GT(bytes.size(), 30u) << c.file;
        if (c.fileBitCount) {
            EXPECT_EQ(*reinterpret_cast<const WORD*>(bytes.data() + 28), c.fileBitCount) << c.file;
        }
        DeleteFileA(convertedPictureFile().c_str());

        HBITMAP bitmap = nullptr;
        ASSERT_TRUE(loadPictureAsBitmap(path.c_str(), bitmap)) << c.file;
        ASSERT_NE(bitmap, nullptr) << c.file;
        EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP)) << c.file;
        const testpreview::Pixels pixels = bitmapPixels(bitmap);
        EXPECT_EQ(pixels.width, 40) << c.file;
        EXPECT_EQ(pixels.height, 20) << c.file;
        EXPECT_EQ(testpreview::quadrantMismatches(pixels, false, c.tolerance), "") << c.file;
        EXPECT_GT(testpreview::readFile(convertedPictureFile()).size(), 0u) << c.file << ": ~123.bmp stays";
    }
}

// The picture's bitmap is the one read back from the temporary file, so it outlives that
// file's next replacement and the first picture's release.
TEST_F(PictureLoader, BitmapStaysUsableAfterAnotherConversion) {
    HBITMAP first = nullptr, second = nullptr;
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), first));
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad.gif").c_str(), second));
    EXPECT_NE(first, second);
    EXPECT_EQ(testpreview::quadrantMismatches(bitmapPixels(first), true), "");
}

TEST_F(PictureLoader, UnreadablePictureLeavesPlaceAndTemporaryFileAlone) {
    const std::string earlier = "an earlier conversion's file";
    ASSERT_TRUE(testpreview::writeFile(convertedPictureFile(), earlier));
    const FILETIME written = lastWrite(convertedPictureFile());
    const std::string notAPicture = temporaryFolder() + "not-a-picture.bmp";
    const OnScopeExit removeNotAPicture([&] { DeleteFileA(notAPicture.c_str()); });
    ASSERT_TRUE(testpreview::writeFile(notAPicture, "plain text, no picture"));
    const std::string paths[] = {testPicture("missing.bmp"), "C:\\no such folder\\tank.jpg", notAPicture,
                                 testPicture(""), ""};
    Sleep(20);  // a rewrite would show in the time stamp
    for (const std::string& path : paths) {
        HBITMAP place = kUntouched;
        EXPECT_FALSE(loadPictureAsBitmap(path.c_str(), place)) << path;
        EXPECT_EQ(place, kUntouched) << path;
    }
    EXPECT_EQ(testpreview::readFile(convertedPictureFile()), earlier);
    const FILETIME after = lastWrite(convertedPictureFile());
    EXPECT_EQ(CompareFileTime(&written, &after), 0);
}

TEST_F(PictureLoader, EarlierTemporaryFileIsReplacedNotAppendedTo) {
    ASSERT_TRUE(testpreview::writeFile(convertedPictureFile(), std::string(200000, 'x')));
    HBITMAP bitmap = nullptr;
    ASSERT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), bitmap));
    const std::string replaced = testpreview::readFile(convertedPictureFile());
    ASSERT_GE(replaced.size(), 14u);
    EXPECT_EQ(replaced.substr(0, 2), "BM");
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(replaced.data() + 2), replaced.size()) << "the size in its header";
    EXPECT_EQ(replaced.find('x', 54), std::string::npos);
}

// The temporary file's path is built in 260 characters: a folder of 251 characters (with its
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
            DeleteFileA((folder + "\\" + outside::kConvertedPictureFile).c_str());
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

TEST_F(LongTemporaryFolder, FoldersUpTo251CharactersStillHoldTheFile) {
    for (const size_t length : {250u, 251u}) {
        const std::string folder = makeFolder(length, true);
        ASSERT_EQ(folder.size(), length - 1);
        ASSERT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        useAsTemporaryFolder(folder);
        ASSERT_EQ(temporaryFolder().size(), length);
        HBITMAP bitmap = nullptr;
        EXPECT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), bitmap)) << length;
        EXPECT_NE(bitmap, nullptr) << length;
        EXPECT_GT(testpreview::readFile(folder + "\\" + outside::kConvertedPictureFile).size(), 0u) << length;
    }
}

// From 260 characters on (its backslash included) the platform refuses the folder
// altogether: GetTempPathA fails.
TEST_F(LongTemporaryFolder, LongerFolderOrFailedQueryGivesFalse) {
    const struct {
        size_t length;
        DWORD reported;  // by GetTempPathA with no room: the room needed, or 0 when it fails
    } cases[] = {{252, 253}, {259, 260}, {260, 0}, {261, 0}, {300, 0}};
    for (const auto& c : cases) {
        useAsTemporaryFolder(makeFolder(c.length, false));
        ASSERT_EQ(GetTempPathA(0, nullptr), c.reported) << c.length;
        HBITMAP place = kUntouched;
        EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place)) << c.length;
        EXPECT_EQ(place, kUntouched) << c.length;
    }
}

// A temporary folder whose name the ANSI code page cannot hold, beside one it can: either way
// "~123.bmp" is written in that very folder and read back from it.
TEST_F(PictureLoader, TemporaryFolderNamedInAnyLetters) {
    const std::string misfit = testpreview::codePageMisfitsTheCases();
    if (!misfit.empty()) GTEST_SKIP() << misfit;
    for (const testpreview::TemporaryFolderCase& c : testpreview::kTemporaryFolderCases) {
        const testpreview::TemporaryFolderNamed temporary(c.name);
        ASSERT_FALSE(temporary.folder().empty()) << c.what << ": the folder could not be made";
        HBITMAP bitmap = nullptr;
        EXPECT_TRUE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), bitmap)) << c.what;
        EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP)) << c.what;
        EXPECT_EQ(testpreview::readFile(temporary.convertedPicture()).substr(0, 2), "BM") << c.what;
    }
}

// Whether the platform's picture loader itself reads the file, asked directly.
bool platformLoads(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());
    IPicture* picture = nullptr;
    if (FAILED(OleLoadPicturePath(const_cast<LPOLESTR>(wide.c_str()), nullptr, 0, 0, IID_IPicture,
                                  reinterpret_cast<void**>(&picture))) || !picture)
        return false;
    picture->Release();
    return true;
}

// Files that are there but are no whole picture. What the platform's loader does not read
// gives false with the place untouched; what it does read, however little of it there is,
// gives a bitmap of the size the loader made of it. Under Wine a BMP whose pixels are cut
// off loads at its header's size in a fresh process. Where the file ends before what its
// header promises, Wine's loader reads on past the end, into whatever its memory holds, so
// from one call to the next it may make a picture or refuse one (seen on both Wines when the
// test repeats in one process): there either outcome is taken, but it must be whole.
TEST_F(PictureLoader, DamagedEmptyAndOddFiles) {
    const std::string bmp = testpreview::readFile(testPicture("quad24.bmp"));
    const std::string jpeg = testpreview::readFile(testPicture("quad.jpg"));
    const std::string gif = testpreview::readFile(testPicture("quad.gif"));
    ASSERT_GT(bmp.size(), 54u);
    std::string huge = bmp.substr(0, 54);  // its header claims 30000 x 30000 pixels
    const LONG side = 30000;
    std::memcpy(&huge[18], &side, 4);
    std::memcpy(&huge[22], &side, 4);
    huge += bmp.substr(54);
    const struct {
        const char* what;
        std::string bytes;  // written to a file of that name; "" with `folder`: a folder instead
        bool folder;
        int width, height;  // of the bitmap; 0: false; -1: any size
        bool pastTheEnd;    // Wine's loader reads past the file's end: false is taken too
    } cases[] = {
        {"empty file", "", false, 0, 0, false},
        {"a folder", "", true, 0, 0, false},
        {"BMP, two bytes", bmp.substr(0, 2), false, 0, 0, false},
        {"BMP, file header only", bmp.substr(0, 14), false, 0, 0, false},
        {"BMP, headers without pixels", bmp.substr(0, 54), false, 40, 20, true},
        {"BMP, half its pixels", bmp.substr(0, 54 + (bmp.size() - 54) / 2), false, 40, 20, true},
        {"BMP whose header claims 30000 x 30000 pixels", huge, false, 0, 0, false},
        {"JPEG, half of it", jpeg.substr(0, jpeg.size() / 2), false, 0, 0, false},
        {"JPEG, its first 4 bytes", jpeg.substr(0, 4), false, 0, 0, false},
        {"GIF, half of it", gif.substr(0, gif.size() / 2), false, 0, 0, false},
        {"GIF signature only", "GIF89a", false, 0, 0, false},
        {"text that starts like a BMP", "BM this is no picture", false, -1, -1, true},
    };
    const std::string path = temporaryFolder() + "damaged-picture";
    const auto removeDamaged = [&] {
        RemoveDirectoryA(path.c_str());
        DeleteFileA(path.c_str());
    };
    const OnScopeExit removeDamagedAtTheEnd(removeDamaged);
    for (const auto& c : cases) {
        removeDamaged();
        DeleteFileA(convertedPictureFile().c_str());
        if (c.folder) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << c.what;
        } else {
            ASSERT_TRUE(testpreview::writeFile(path, c.bytes)) << c.what;
        }
        HBITMAP place = kUntouched;
        const bool loaded = loadPictureAsBitmap(path.c_str(), place);
        if (!c.pastTheEnd) EXPECT_EQ(loaded, c.width != 0) << c.what;
        if (!loaded) {
            EXPECT_EQ(place, kUntouched) << c.what;
            continue;
        }
        EXPECT_EQ(GetObjectType(place), static_cast<DWORD>(OBJ_BITMAP)) << c.what;
        if (c.width < 0) continue;
        const testpreview::Pixels pixels = bitmapPixels(place);
        EXPECT_EQ(pixels.width, c.width) << c.what;
        EXPECT_EQ(pixels.height, c.height) << c.what;
    }
}

// An icon, a cursor and the two metafile forms: the platform's loader reads each of them as a
// picture, but none holds a bitmap, so each is refused before "~123.bmp" is written.
TEST_F(PictureLoader, PicturesThatAreNoBitmapAreRefused) {
    const std::string earlier = "an earlier conversion's file";
    ASSERT_TRUE(testpreview::writeFile(convertedPictureFile(), earlier));
    for (const testpreview::NoBitmapPicture& picture : testpreview::kNoBitmapPictures) {
        const std::string path = temporaryFolder() + picture.file;
        const OnScopeExit removePicture([&] { DeleteFileA(path.c_str()); });
        ASSERT_TRUE(picture.write(path)) << picture.file;
        EXPECT_TRUE(platformLoads(path)) << picture.file << " is a picture to the platform";
        HBITMAP place = kUntouched;
        EXPECT_FALSE(loadPictureAsBitmap(path.c_str(), place)) << picture.file;
        EXPECT_EQ(place, kUntouched) << picture.file;
    }
    EXPECT_EQ(testpreview::readFile(convertedPictureFile()), earlier);
}

// "~123.bmp" cannot be written: a folder of that name, or a file that another program holds
// open and shares with nobody. The loader gives false and leaves the folder or file as it was.
TEST_F(PictureLoader, TemporaryFileThatCannotBeWrittenGivesFalse) {
    const std::string path = convertedPictureFile();
    const std::string earlier = "an earlier conversion's file";
    HBITMAP place = kUntouched;
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place)) << "a folder";
    EXPECT_EQ(place, kUntouched);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(RemoveDirectoryA(path.c_str())) << "still an empty folder";

    ASSERT_TRUE(testpreview::writeFile(path, earlier));
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place)) << "held and shared with nobody";
    EXPECT_EQ(place, kUntouched);
    CloseHandle(held);
    EXPECT_EQ(testpreview::readFile(path), earlier);
}

// A read-only "~123.bmp": the loader gives false and leaves the file as it was. Wine keeps the
// read-only attribute as the file's Unix permission bits, which a process with the right to
// override file permissions writes through; there the case cannot be shown.
TEST_F(PictureLoader, ReadOnlyTemporaryFileGivesFalse) {
    const std::string path = convertedPictureFile();
    const std::string earlier = "an earlier conversion's file";
    ASSERT_TRUE(testpreview::writeFile(path, earlier));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const HANDLE writable = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        CloseHandle(writable);
        GTEST_SKIP() << "this platform lets the tests write a read-only file";
    }
    HBITMAP place = kUntouched;
    EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place));
    EXPECT_EQ(place, kUntouched);
    EXPECT_EQ(testpreview::readFile(path), earlier);
}

// The file is written but cannot be read back: another program holds it open for writing,
// and the picture loader opens a file only where nobody else writes to it. The loader gives
// false.
TEST_F(PictureLoader, TemporaryFileThatCannotBeReadBackGivesFalse) {
    const std::string path = convertedPictureFile();
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HBITMAP place = kUntouched;
    EXPECT_FALSE(loadPictureAsBitmap(testPicture("quad24.bmp").c_str(), place));
    EXPECT_EQ(place, kUntouched);
    EXPECT_GT(GetFileSize(held, nullptr), 0u) << "the conversion was written";
    CloseHandle(held);
}

}  // namespace
