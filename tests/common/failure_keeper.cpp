/*
 * Keeps a picture of the primary screen when a test fails, in a folder named after that test. A
 * listener added to GoogleTest receives the test results; the first failure in a test triggers the
 * capture, which is encoded as a BMP and written out. The listener must be added before the tests
 * run.
 */
#include "failure_keeper.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "pixels.h"
#include "test_files.h"

namespace testfailures {
namespace {

// "Suite.Name", with the characters a file name cannot hold (parameterised names have '/') as '_'.
std::string folderName(const ::testing::TestInfo& test) {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name)
        if (std::string("\\/:*?\"<>|").find(c) != std::string::npos) c = '_';
    return name;
}

// A 24-bit top-down BMP file.
bool saveBitmap(const std::string& file, const testpreview::Pixels& pixels) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const DWORD stride = (pixels.width * 3 + 3) & ~3u;
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = pixels.width;
    // A negative height marks the top row as first, so row y lands at y * stride without flipping.
    info.biHeight = -pixels.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = stride * pixels.height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + info.biSizeImage;

    // Filled with zeros, so the padding at the end of each row needs no writing.
    std::string rows(info.biSizeImage, '\0');
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t rgb = pixels.at(x, y);
            char* blueGreenRed = &rows[y * stride + x * 3];
            // The lowest byte goes first: 0x112233 is written as 33 22 11.
            blueGreenRed[0] = static_cast<char>(rgb & 0xFF);
            blueGreenRed[1] = static_cast<char>(rgb >> 8 & 0xFF);
            blueGreenRed[2] = static_cast<char>(rgb >> 16 & 0xFF);
        }
    }
    return testpreview::writeFile(file, std::string(reinterpret_cast<const char*>(&header), sizeof header) +
                                             std::string(reinterpret_cast<const char*>(&info), sizeof info) + rows);
}

bool saveScreen(const std::string& file) {
    const HDC screen = GetDC(nullptr);
    if (!screen) return false;
    const testpreview::Pixels pixels =
        testpreview::capture(screen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ReleaseDC(nullptr, screen);
    // An empty capture counts as a failure and writes no file.
    return pixels.width > 0 && saveBitmap(file, pixels);
}

class ScreenKeeper : public ::testing::EmptyTestEventListener {
public:
    explicit ScreenKeeper(std::string folder) : folder_(std::move(folder)) {}

    // Cleared for each test, so every failing test can get its own picture.
    void OnTestStart(const ::testing::TestInfo&) override { saved_ = false; }

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Outside a running test, such as in a suite's set-up, there is no current test to name
        // the folder after.
        if (!result.failed() || saved_ || !test) return;
        // Set before the attempt, so a picture that cannot be saved is not tried again at the
        // test's next failure.
        saved_ = true;
        const std::string testFolder = folder_ + "\\" + folderName(*test);
        // Creates missing parent folders too; a folder left by an earlier run is accepted.
        const int made = SHCreateDirectoryExA(nullptr, testFolder.c_str(), nullptr);
        if ((made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) || !saveScreen(testFolder + "\\screen.bmp"))
            std::printf("[ failure  ] no picture of the screen could be kept in %s\n", testFolder.c_str());
    }

private:
    std::string folder_;
    bool saved_ = false;
};

}  // namespace

// The listener list takes ownership of the object and deletes it.
void keepScreenOfFailedTests(const std::string& folder) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenKeeper(folder));
}

}  // namespace testfailures
