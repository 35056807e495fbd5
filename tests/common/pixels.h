// Pixels read back from a device context or a bitmap, and compared with what a picture
// should show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testpreview {

// Pixels as 0xRRGGBB, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Copies (or stretches, with COLORONCOLOR) `width` x `height` pixels of `source` into a
// 32-bit DIB and reads them out.
inline Pixels readPixels(HDC source, int x, int y, int sourceWidth, int sourceHeight, int width, int height) {
    Pixels pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return pixels;
    const HDC memory = CreateCompatibleDC(source);
    const HGDIOBJ previous = SelectObject(memory, dib);
    SetStretchBltMode(memory, COLORONCOLOR);
    if (StretchBlt(memory, 0, 0, width, height, source, x, y, sourceWidth, sourceHeight, SRCCOPY)) {
        GdiFlush();
        pixels.width = width;
        pixels.height = height;
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        pixels.rgb.assign(p, p + static_cast<size_t>(width) * height);
        for (uint32_t& v : pixels.rgb) v &= 0xFFFFFF;
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(dib);
    return pixels;
}

inline Pixels capture(HDC source, int x, int y, int width, int height) {
    return readPixels(source, x, y, width, height, width, height);
}

// What a picture looks like stretched over `width` x `height` with COLORONCOLOR.
inline Pixels stretched(HBITMAP bitmap, int width, int height) {
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    Pixels pixels = readPixels(memory, 0, 0, info.bmWidth, info.bmHeight, width, height);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

inline bool similar(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

inline std::string hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb));
    return text;
}

const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Where the quadrant picture, stretched over the whole of `pixels`, puts its colours; with
// `edges`, also the corners and both sides of the middle lines, which pin the stretch to
// exactly that size. Returns the places that differ, or an empty text.
inline std::string quadrantMismatches(const Pixels& pixels, bool edges, int tolerance = 0) {
    const int w = pixels.width, h = pixels.height;
    if (w < 4 || h < 4) return "no pixels";
    struct Sample {
        int x, y;
        uint32_t rgb;
    };
    std::vector<Sample> samples = {
        {w / 4, h / 4, kRed}, {3 * w / 4, h / 4, kGreen}, {w / 4, 3 * h / 4, kBlue}, {3 * w / 4, 3 * h / 4, kYellow}};
    if (edges) {
        const std::vector<Sample> more = {
            {0, 0, kRed},           {w - 1, 0, kGreen},         {0, h - 1, kBlue},          {w - 1, h - 1, kYellow},
            {w / 2 - 1, h / 4, kRed}, {w / 2, h / 4, kGreen},   {w / 4, h / 2 - 1, kRed},   {w / 4, h / 2, kBlue},
            {w / 2 - 1, h - 1, kBlue}, {w / 2, h - 1, kYellow}, {w - 1, h / 2 - 1, kGreen}, {w - 1, h / 2, kYellow}};
        samples.insert(samples.end(), more.begin(), more.end());
    }
    std::string mismatches;
    for (const Sample& s : samples)
        if (!similar(pixels.at(s.x, s.y), s.rgb, tolerance))
            mismatches += "(" + std::to_string(s.x) + "," + std::to_string(s.y) + ") is " + hex(pixels.at(s.x, s.y)) +
                          ", not " + hex(s.rgb) + "; ";
    return mismatches;
}

// The number of pixels that differ between two pictures of one size by more than `tolerance`
// in some colour (all, when the sizes differ).
inline size_t differingPixels(const Pixels& a, const Pixels& b, int tolerance = 0) {
    if (a.width != b.width || a.height != b.height) return a.rgb.size() + b.rgb.size() + 1;
    size_t count = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) count += !similar(a.rgb[i], b.rgb[i], tolerance);
    return count;
}

}  // namespace testpreview
