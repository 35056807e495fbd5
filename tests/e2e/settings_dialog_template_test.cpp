// The settings dialog's template, read back from the built module and compared field by
// field with the layout the dialog is designed to have.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "outside_names.h"
#include "saver_process.h"
#include "scope_exit.h"
#include "settings/settings_dialog.h"

namespace {

// A field of a template that holds either a number (an ordinal or a predefined class atom)
// or a text.
struct NameOrNumber {
    // Tells which of the other two members counts: `number` when true, `text` when false. The
    // unused one keeps 0 or an empty string.
    bool isNumber = false;
    WORD number = 0;
    std::wstring text;
};

NameOrNumber number(WORD value) { return {true, value, L""}; }
NameOrNumber text(const wchar_t* value) { return {false, 0, value}; }

// Gives both kinds one printable form, so a mismatch reads clearly and the kinds can't be
// confused: number 130 becomes #130, while the text 130 comes out in quotes. Each wide character
// is narrowed to one char, which keeps the ASCII texts compared here intact.
std::string show(const NameOrNumber& field) {
    if (field.isNumber) return "#" + std::to_string(field.number);
    return "\"" + std::string(field.text.begin(), field.text.end()) + "\"";
}

// Walks the bytes of an extended dialog template; `ok` turns false when it runs off the end.
struct TemplateReader {
    // Held by reference, so the vector must outlive the reader.
    const std::vector<BYTE>& bytes;
    size_t at = 0;
    bool ok = true;

    template <typename T>
    T next() {
        T value{};
        // A read that doesn't fit returns zero and leaves `at` where it was. With 2 bytes left, a
        // DWORD read gives 0 and clears `ok`, which no later read sets again.
        if (at + sizeof(T) > bytes.size()) {
            ok = false;
            return value;
        }
        // Copied rather than read through a cast pointer, because a DWORD may start at an offset
        // that isn't a multiple of 4.
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    std::wstring string() {
        std::wstring s;
        // The terminating zero is consumed but not appended. Testing `ok` as well ends the loop
        // when the data stops short of a terminator.
        for (WCHAR c = next<WCHAR>(); ok && c != 0; c = next<WCHAR>()) s += c;
        return s;
    }
    // The first WORD decides: 0xFFFF announces a number in the next WORD, 0 is an empty text, and
    // any other value is already the first character of a text.
    NameOrNumber nameOrNumber() {
        const WORD first = next<WORD>();
        if (first == 0xFFFF) return number(next<WORD>());
        if (first == 0) return text(L"");
        // Steps back so that string() reads that first character again. A failed read can't get
        // here, since it returns 0 and leaves by the line above.
        at -= sizeof(WORD);
        return {false, 0, string()};
    }
    // Rounds up to a multiple of 4, counted from the template's start: 66 becomes 68, and 68
    // stays. The result may lie past the end, which the next read then catches.
    void alignToDword() { at = (at + 3) & ~size_t{3}; }
};

struct ExpectedControl {
    DWORD id;
    NameOrNumber windowClass;
    NameOrNumber title;
    DWORD style;
    short x, y, cx, cy;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;
constexpr DWORD kNoId = 0xFFFFFFFF;

// `param` carries the address of the caller's vector. Returning TRUE keeps the enumeration going,
// so a second language would be collected too.
BOOL CALLBACK collectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
    return TRUE;
}

TEST(Resources, SettingsDialogTemplateHasTheDesignedLayout) {
    const HMODULE module = LoadLibraryExA(testprocess::modulePath().c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const OnScopeExit freeModule([module] { FreeLibrary(module); });
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, RT_DIALOG, MAKEINTRESOURCEA(outside::kSettingsDialogResource), collectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // Expects exactly one entry, so a missing dialog, another language or an additional one fails
    // here.
    EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)});
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(outside::kSettingsDialogResource), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const std::vector<BYTE> bytes(data, data + SizeofResource(module, found));

    TemplateReader r{bytes};
    EXPECT_EQ(r.next<WORD>(), 1) << "version";
    EXPECT_EQ(r.next<WORD>(), 0xFFFF) << "extended template signature";
    EXPECT_EQ(r.next<DWORD>(), 0u) << "help ID";
    EXPECT_EQ(r.next<DWORD>(), 0u) << "extended style";
    EXPECT_EQ(r.next<DWORD>(), 0x90C808CCu) << "style";
    // Kept until the table below can be compared with it, but read now because the fields must be
    // taken in template order.
    const WORD count = r.next<WORD>();
    EXPECT_EQ(r.next<short>(), 0) << "x";
    EXPECT_EQ(r.next<short>(), 0) << "y";
    EXPECT_EQ(r.next<short>(), 290) << "width";
    EXPECT_EQ(r.next<short>(), 102) << "height";
    EXPECT_EQ(show(r.nameOrNumber()), "\"\"") << "menu";
    EXPECT_EQ(show(r.nameOrNumber()), "\"\"") << "window class";
    EXPECT_EQ(r.string(), L"Reefholm Frostide Screensaver Settings");
    EXPECT_EQ(r.next<WORD>(), 8) << "point size";
    EXPECT_EQ(r.next<WORD>(), 400) << "weight";
    EXPECT_EQ(r.next<BYTE>(), 0) << "italic";
    EXPECT_EQ(r.next<BYTE>(), 1) << "character set";
    EXPECT_EQ(r.string(), L"Ms Shell Dlg");
    // Past the end each read gives zero, which would match the fields expected to be 0, so the
    // test stops here if the header was cut short.
    ASSERT_TRUE(r.ok);

    // Each label right before the slider it names, for the screen readers that name a slider
    // from the text before it; the tab stops in the order Tab visits them.
    const ExpectedControl expected[] = {
        {kNoId, number(kStaticAtom), text(L"Music Volume"), 0x50020000, 17, 22, 45, 8},
        {kMusicVolumeSliderId, text(L"msctls_trackbar32"), text(L""), 0x50010018, 67, 19, 108, 15},
        {kNoId, number(kStaticAtom), text(L"Sound Volume"), 0x50020000, 17, 39, 47, 8},
        {kSoundVolumeSliderId, text(L"msctls_trackbar32"), text(L""), 0x50010018, 67, 36, 108, 15},
        {kShowCurrentTimeCheckBoxId, number(kButtonAtom), text(L"Show current time"), 0x50010003, 11, 66, 73, 8},
        {kRestoreDefaultsButtonId, number(kButtonAtom), text(L"Restore Defaults"), 0x50010000, 7, 81, 67, 14},
        {IDOK, number(kButtonAtom), text(L"OK"), 0x50010001, 178, 81, 50, 14},
        {IDCANCEL, number(kButtonAtom), text(L"Cancel"), 0x50010000, 233, 81, 50, 14},
        {kNoId, number(kButtonAtom), text(L"Sound Control"), 0x50000007, 11, 5, 166, 56},
        {kNoId, number(kStaticAtom), number(outside::kBuiltInPictureResource), 0x5000000E, 182, 7, 101, 69},
    };
    // Fatal, because the loop takes its number of controls from the table and not from the
    // template.
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const ExpectedControl& e = expected[i];
        // Texts vary in length, so padding may precede a control. The check box takes 24 bytes of
        // fixed fields, 4 of class, 36 of title and 2 of creation data size, 66 in all, so 2 bytes
        // are skipped after it.
        r.alignToDword();
        EXPECT_EQ(r.next<DWORD>(), 0u) << "help ID";
        EXPECT_EQ(r.next<DWORD>(), 0u) << "extended style";
        EXPECT_EQ(r.next<DWORD>(), e.style) << "style";
        EXPECT_EQ(r.next<short>(), e.x);
        EXPECT_EQ(r.next<short>(), e.y);
        EXPECT_EQ(r.next<short>(), e.cx);
        EXPECT_EQ(r.next<short>(), e.cy);
        EXPECT_EQ(r.next<DWORD>(), e.id);
        EXPECT_EQ(show(r.nameOrNumber()), show(e.windowClass)) << "window class";
        EXPECT_EQ(show(r.nameOrNumber()), show(e.title));
        // A size of zero means that no creation data follows, so the next control starts at the
        // next DWORD boundary.
        EXPECT_EQ(r.next<WORD>(), 0) << "creation data";
        ASSERT_TRUE(r.ok);
    }
    // Nothing may be left over after the last control, not even padding.
    EXPECT_EQ(r.at, bytes.size());
}

}  // namespace
