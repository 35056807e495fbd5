#include "picture_loader.h"

#include <ole2.h>
#include <olectl.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

namespace {

const wchar_t kTemporaryFileName[] = L"~123.bmp";

bool toWide(const char* text, std::vector<wchar_t>& wide) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length) == length;
}

// Only a bitmap is taken: an icon, a cursor or a metafile loads too, but its handle is no
// bitmap, and the preview could not paint it.
bool loadBitmapPicture(const wchar_t* path, IPicture*& picture) {
    IPicture* loaded = nullptr;
    if (OleLoadPicturePath(const_cast<LPOLESTR>(path), nullptr, 0, 0, IID_IPicture,
                           reinterpret_cast<void**>(&loaded)) != S_OK)
        return false;
    SHORT type = PICTYPE_NONE;
    if (loaded->get_Type(&type) != S_OK || type != PICTYPE_BITMAP) {
        loaded->Release();
        return false;
    }
    picture = loaded;
    return true;
}

}  // namespace

bool loadPictureAsBitmap(const char* path, HBITMAP& place) {
    std::vector<wchar_t> widePath;
    if (!toWide(path, widePath)) return false;

    // The temporary file's path stays in wide text from the folder's query to the reload: a
    // user's temporary folder may hold letters that the ANSI code page has no byte for (a
    // Cyrillic user name on a Western system), and its narrow form would name no folder.
    // The path is built in this buffer, so the folder must leave room for the file name and
    // its terminating zero.
    wchar_t temporaryPath[MAX_PATH] = {};
    const DWORD folderLength = GetTempPathW(MAX_PATH, temporaryPath);
    if (folderLength == 0 || folderLength + ARRAYSIZE(kTemporaryFileName) > MAX_PATH) return false;

    IPicture* original = nullptr;
    if (!loadBitmapPicture(widePath.data(), original)) return false;

    // Written out and read back, the picture comes back as one whose handle serves as a
    // bitmap, whatever file format (BMP, JPEG, GIF, ...) it was read from.
    std::memcpy(temporaryPath + folderLength, kTemporaryFileName, sizeof kTemporaryFileName);
    IStream* stream = nullptr;
    if (SHCreateStreamOnFileW(temporaryPath, STGM_CREATE | STGM_SHARE_DENY_NONE | STGM_WRITE, &stream) != S_OK) {
        original->Release();
        return false;
    }
    // A failed write leaves an empty or partial file, which the reload below refuses.
    LONG written = 0;
    original->SaveAsFile(stream, FALSE, &written);
    stream->Release();  // closes the file before it is read back
    original->Release();

    // Never released: it owns the bitmap handed out, which the preview paints until the
    // process ends.
    IPicture* reloaded = nullptr;
    if (!loadBitmapPicture(temporaryPath, reloaded)) return false;
    OLE_HANDLE handle = 0;
    reloaded->get_Handle(&handle);
    // OLE_HANDLE is 32 bits wide; a GDI handle widens with its sign.
    place = reinterpret_cast<HBITMAP>(LongToHandle(static_cast<LONG>(handle)));
    return true;
}
