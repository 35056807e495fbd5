#include "failure_keeper.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace failurekeeper {
namespace {

bool makeFolders(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 3); at != std::string::npos; at = path.find_first_of("\\/", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// "Suite.Name", with the characters a file name cannot hold (parameterised names have '/') as '_'.
std::string folderName(const ::testing::TestInfo& test) {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name)
        if (std::string("\\/:*?\"<>|").find(c) != std::string::npos) c = '_';
    return name;
}

// The whole screen as a 24-bit bottom-up BMP file.
bool saveScreen(const std::string& file) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return false;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = (width * 3 + 3) & ~3u;
    header.biSizeImage = stride * height;

    bool copied = false;
    std::vector<char> pixels(header.biSizeImage);
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    void* bits = nullptr;
    HBITMAP picture = memory ? CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                                nullptr, 0)
                             : nullptr;
    if (picture) {
        HGDIOBJ old = SelectObject(memory, picture);
        copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        if (copied) std::copy_n(static_cast<const char*>(bits), pixels.size(), pixels.begin());
        SelectObject(memory, old);
        DeleteObject(picture);
    }
    if (memory) DeleteDC(memory);
    if (screen) ReleaseDC(nullptr, screen);
    if (!copied) return false;

    BITMAPFILEHEADER fileHeader = {};
    fileHeader.bfType = 0x4D42;  // "BM"
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + header.biSizeImage;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

std::string readText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// gtest's own printer comes first in the list of listeners, so its "[ RUN ]" line is printed
// before the output is turned aside, its failure messages go into the test's output, and its
// "[ OK ]" or "[ FAILED ]" line follows after the output has been passed on.
class Keeper : public ::testing::EmptyTestEventListener {
public:
    explicit Keeper(std::string folder) : folder_(std::move(folder)) {}

    void OnTestStart(const ::testing::TestInfo& test) override {
        testFolder_ = folder_ + "\\" + folderName(test);
        output_ = testFolder_ + "\\output.txt";
        savedStdout_ = -1;
        screenSaved_ = false;
        if (!makeFolders(testFolder_)) return;
        std::fflush(stdout);
        const int file = _open(output_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (file < 0) return;
        savedStdout_ = _dup(_fileno(stdout));
        if (savedStdout_ >= 0) _dup2(file, _fileno(stdout));
        _close(file);
    }

    // The picture is taken at the first failure, while the windows that the test looks at are
    // still up; a test usually closes them before it ends.
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || screenSaved_) return;
        screenSaved_ = makeFolders(testFolder_) && saveScreen(testFolder_ + "\\screen.bmp");
    }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (savedStdout_ >= 0) {
            std::fflush(stdout);
            _dup2(savedStdout_, _fileno(stdout));
            _close(savedStdout_);
            savedStdout_ = -1;
            const std::string text = readText(output_);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        if (test.result()->Failed()) return;
        DeleteFileA(output_.c_str());
        RemoveDirectoryA(testFolder_.c_str());
    }

private:
    std::string folder_;
    std::string testFolder_;
    std::string output_;
    int savedStdout_ = -1;
    bool screenSaved_ = false;
};

}  // namespace

void install(const std::string& folder) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Keeper(folder));
}

}  // namespace failurekeeper
