// Picture files that the OLE picture loader reads but that hold no bitmap: an icon, a cursor,
// a placeable Windows metafile and an enhanced metafile, each written as the platform's own
// tools would write it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

namespace testpreview {

namespace detail {

inline void putWord(std::string& bytes, uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }
inline void putLong(std::string& bytes, uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// One 16 x 16 image of 32 bits per pixel, as .ico and .cur files hold it: the header gives
// twice the height, for the colour rows and the mask rows that follow them.
inline std::string iconFile(uint16_t type) {
    const uint32_t colourBytes = 16 * 16 * 4, maskBytes = 16 * 4;
    std::string bytes;
    putWord(bytes, 0);
    putWord(bytes, type);  // 1: icon, 2: cursor
    putWord(bytes, 1);     // one image
    bytes += std::string{16, 16, 0, 0};
    putWord(bytes, type == 1 ? 1 : 8);   // icon: planes; cursor: the hot spot's x
    putWord(bytes, type == 1 ? 32 : 8);  // icon: bits per pixel; cursor: the hot spot's y
    putLong(bytes, 40 + colourBytes + maskBytes);
    putLong(bytes, 22);  // where the image starts
    const BITMAPINFOHEADER header = {40, 16, 32, 1, 32, BI_RGB, colourBytes + maskBytes, 0, 0, 0, 0};
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (uint32_t pixel = 0; pixel < 16 * 16; ++pixel) putLong(bytes, 0xFF2060C0);
    return bytes + std::string(maskBytes, '\0');
}

inline std::string placeableMetafile() {
    const HDC recorder = CreateMetaFileA(nullptr);
    if (!recorder) return "";
    Rectangle(recorder, 0, 0, 100, 80);
    const HMETAFILE metafile = CloseMetaFile(recorder);
    std::vector<char> records(GetMetaFileBitsEx(metafile, 0, nullptr));
    GetMetaFileBitsEx(metafile, static_cast<UINT>(records.size()), records.data());
    DeleteMetaFile(metafile);
    // The placeable header: key, no handle, the bounding box, units per inch, reserved, and
    // the exclusive or of the ten words before the checksum.
    std::string header;
    putLong(header, 0x9AC6CDD7);
    for (uint16_t word : {0, 0, 0, 100, 80, 1440}) putWord(header, word);
    putLong(header, 0);
    uint16_t checksum = 0;
    for (size_t at = 0; at < header.size(); at += 2) checksum ^= *reinterpret_cast<const uint16_t*>(header.data() + at);
    putWord(header, checksum);
    return records.empty() ? "" : header + std::string(records.begin(), records.end());
}

}  // namespace detail

inline bool writeEnhancedMetafile(const std::string& path) {
    const RECT frame = {0, 0, 2000, 1500};  // in hundredths of a millimetre
    const HDC recorder = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    if (!recorder) return false;
    Rectangle(recorder, 0, 0, 100, 80);
    const HENHMETAFILE metafile = CloseEnhMetaFile(recorder);
    return metafile && DeleteEnhMetaFile(metafile);
}

struct NoBitmapPicture {
    const char* file;
    bool (*write)(const std::string& path);
};

inline const NoBitmapPicture kNoBitmapPictures[] = {
    {"tank.ico", [](const std::string& path) { return writeFile(path, detail::iconFile(1)); }},
    {"tank.cur", [](const std::string& path) { return writeFile(path, detail::iconFile(2)); }},
    {"tank.wmf", [](const std::string& path) {
         const std::string bytes = detail::placeableMetafile();
         return !bytes.empty() && writeFile(path, bytes);
     }},
    {"tank.emf", writeEnhancedMetafile},
};

}  // namespace testpreview
