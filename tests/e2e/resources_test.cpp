// The module file's form, read back from the built .scr: what kind of image it is, and its
// built-in picture, icon group and manifest; and the names other programs know it by.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry/module.h"
#include "outside_names.h"
#include "preview/preview_window.h"
#include "preview/tank_picture.h"
#include "saver_process.h"
#include "settings/settings.h"
#include "settings/settings_dialog.h"

namespace {

// Loaded as data, the module runs no code and resolves no imports; its resources can just be
// looked up. The constructor doesn't report failure, so a test checks `module` for null before
// calling `resource()`: FindResource given a null module searches the running test program
// instead.
struct ModuleFile {
    HMODULE module = nullptr;
    ModuleFile() {
        module = LoadLibraryExA(testprocess::modulePath().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~ModuleFile() {
        if (module) FreeLibrary(module);
    }
    // Copies the resource out, so the bytes stay valid after the module is freed. A resource that
    // isn't there comes back as an empty vector, which the callers' size or text checks then
    // catch.
    std::vector<BYTE> resource(LPCSTR type, int id) const {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (!found) return {};
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        return std::vector<BYTE>(data, data + SizeofResource(module, found));
    }
};

// Reads the file as it lies on disk, headers included. A file that can't be opened gives an empty
// vector, the same as an empty file.
std::vector<BYTE> fileBytes(const std::string& path) {
    std::vector<BYTE> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        BYTE buffer[4096];
        // The last block may be short, so the count fread returns is what gets appended. A file of
        // 10000 bytes arrives as 4096, 4096 and 1808, and the next read returns 0 and ends the
        // loop.
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Follows `e_lfanew` from the DOS header to the PE headers. The result points into `image`, so the
// vector must outlive it and must not be empty. Signature and FileHeader sit at the same place in
// 32-bit and 64-bit images; for the optional header, look at Machine first.
const IMAGE_NT_HEADERS32* ntHeaders(const std::vector<BYTE>& image) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
}

// The module's own constants for the names other programs rely on, against the tests' table,
// which writes each out by hand. The other names the module keeps to itself are held by the
// tests of the behaviour that uses them; the resource numbers also by the tests below, which
// look them up in the built file.
TEST(OutsideNames, ModuleConstantsAreTheNamesOtherProgramsUse) {
    // Both names are held as std::string, so the comparison is of characters and not of pointers.
    const struct {
        const char* what;
        std::string module, outside;
    } texts[] = {
        {"product registry key", productRegistryKey, outside::kProductKey},
        {"preview window class", kPreviewWindowClass, outside::kPreviewWindowClass},
        {"product data folder", productFolderName, outside::kProductDataFolder},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all the names that differ,
    // each labelled by `what`.
    for (const auto& t : texts) EXPECT_EQ(t.module, t.outside) << t.what;
    const struct {
        const char* what;
        int module, outside;
    } numbers[] = {
        {"settings dialog", kSettingsDialogId, outside::kSettingsDialogResource},
        {"built-in picture", kBuiltInPictureId, outside::kBuiltInPictureResource},
        {"icon group", kIconGroupId, outside::kIconGroupResource},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.module, n.outside) << n.what;
}

TEST(Resources, ImageIsAGuiProgramWithoutTimeStamp) {
    const auto image = fileBytes(testprocess::modulePath());
    // Must stop the test here when the file could not be read, because ntHeaders dereferences the
    // start of the buffer.
    ASSERT_GT(image.size(), 1024u);
    const auto* nt = ntHeaders(image);
    EXPECT_EQ(nt->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
    EXPECT_TRUE(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386 ||
                nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64);
    // Machine decides which optional header layout the Subsystem is read through.
    const WORD subsystem = nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386
                               ? nt->OptionalHeader.Subsystem
                               : reinterpret_cast<const IMAGE_NT_HEADERS64*>(nt)->OptionalHeader.Subsystem;
    EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(Resources, BuiltInPictureHasTheExactHeader) {
    ModuleFile file;
    ASSERT_NE(file.module, nullptr);
    const auto bitmap = file.resource(RT_BITMAP, outside::kBuiltInPictureResource);
    // A bitmap resource has no BITMAPFILEHEADER and starts straight at the 40-byte info header. A
    // row is 152 * 3 = 456 bytes, already a multiple of 4, so the pixels take 456 * 112 = 51072.
    // With two bytes more, biSizeImage is 51074 and the whole is 40 + 51074 = 51114. The size is
    // asserted because the header and the last two bytes are read without further checks.
    ASSERT_EQ(bitmap.size(), 51114u);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 152);
    EXPECT_EQ(h->biHeight, 112);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h->biSizeImage, 51074u);
    // 2834 pixels per metre is about 72 dots per inch.
    EXPECT_EQ(h->biXPelsPerMeter, 2834);
    EXPECT_EQ(h->biYPelsPerMeter, 2834);
    EXPECT_EQ(h->biClrUsed, 0u);
    // The pixels end at 40 + 51072 = 51112, so these are the two extra bytes counted in
    // biSizeImage.
    EXPECT_EQ(bitmap[51112], 0);
    EXPECT_EQ(bitmap[51113], 0);
}

#pragma pack(push, 2)
// An entry is 14 bytes in the resource. With default packing the DWORD would pad the struct to 16,
// and entries after the first would be read from the wrong place. `id` is the number of an RT_ICON
// resource, where an .ico file would have an offset.
struct GroupIconEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

TEST(Resources, IconGroupHoldsSixUncompressedImages) {
    ModuleFile file;
    ASSERT_NE(file.module, nullptr);
    const auto group = file.resource(RT_GROUP_ICON, outside::kIconGroupResource);
    // The group starts with three WORDs: reserved, type and count. Six bytes must be there before
    // the count is read at offset 4.
    ASSERT_GE(group.size(), 6u);
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(count, 6);
    // 6 + 6 * 14 = 90 bytes, so nothing follows the last entry and the loop below stays inside the
    // buffer.
    ASSERT_EQ(group.size(), 6u + 6 * sizeof(GroupIconEntry));
    // Order counts: entry i of the group is compared with row i here, the four 32-bit images first
    // and then the two 8-bit ones.
    const struct { int size, bits; } expected[] = {{64, 32}, {48, 32}, {32, 32}, {16, 32}, {64, 8}, {48, 8}};
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].width, expected[i].size) << i;
        EXPECT_EQ(entries[i].height, expected[i].size) << i;
        EXPECT_EQ(entries[i].bitCount, expected[i].bits) << i;
        const auto image = file.resource(RT_ICON, entries[i].id);
        // Stops before the header is read if the icon is missing or its length disagrees with the
        // group entry.
        ASSERT_EQ(image.size(), entries[i].bytesInResource) << i;
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
        // A PNG image would begin with its own signature bytes, so this field would not read as
        // 40.
        EXPECT_EQ(h->biSize, 40u) << "a DIB, not a PNG: " << i;
        EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB)) << i;
        EXPECT_EQ(h->biWidth, expected[i].size) << i;
        // An icon's DIB stores the colour image and the mask in one bitmap, so its height is
        // doubled: the 64-pixel icon says 128.
        EXPECT_EQ(h->biHeight, 2 * expected[i].size) << i;
        EXPECT_EQ(h->biBitCount, expected[i].bits) << i;
    }
}

TEST(Resources, ManifestDeclaresOnlyTheCommonControlsDependency) {
    ModuleFile file;
    ASSERT_NE(file.module, nullptr);
    const auto bytes = file.resource(RT_MANIFEST, 1);
    // The resource has no terminating zero, so the string is built from the byte range. A missing
    // manifest becomes an empty string, and the search for the identity fails.
    const std::string manifest(bytes.begin(), bytes.end());
    const auto image = fileBytes(testprocess::modulePath());
    // The manifest names a processor architecture, which has to match the built file, so the
    // expected text is chosen from the file's own header.
    const bool x86 = ntHeaders(image)->FileHeader.Machine == IMAGE_FILE_MACHINE_I386;
    // Compared as literal text: attribute order, spacing and letter case all count, so a manifest
    // that means the same but is written differently fails.
    const std::string identity =
        "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
        "processorArchitecture=\"" + std::string(x86 ? "X86" : "amd64") +
        "\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>";
    EXPECT_NE(manifest.find(identity), std::string::npos) << manifest;
    // First and last match at the same position means there is no second dependency. With no match
    // at all both are npos and also equal, so the identity check above must stay.
    EXPECT_EQ(manifest.find("<dependency>"), manifest.rfind("<dependency>"));
    // These are plain substring searches, so the words may not appear anywhere in the manifest,
    // even in an XML comment.
    for (const char* absent : {"requestedExecutionLevel", "compatibility", "trustInfo"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

}  // namespace
