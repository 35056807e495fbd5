#include "run/install_folder.h"

#include <gtest/gtest.h>

#include <vector>

#include "lead_bytes.h"
#include "outside_names.h"
#include "printable.h"

namespace {

const std::string kUntouched = "<untouched>";

TEST(InstallFolderFromValue, TextUpToTheFirstZeroWithOneBackslashDropped) {
    const struct {
        std::string bytes;
        bool found;
        std::string folder;
    } cases[] = {
        {std::string("D:\\Apps\\Saver\\\0", 15), true, "D:\\Apps\\Saver"},
        {std::string("D:\\Apps\\Saver\0", 14), true, "D:\\Apps\\Saver"},
        {"D:\\Apps\\Saver", true, "D:\\Apps\\Saver"},  // no zero at all: every returned byte
        {std::string("D:\\Apps\\Saver\\\\\0", 16), true, "D:\\Apps\\Saver\\"},
        {std::string("D:\\x\\\\\\\0", 8), true, "D:\\x\\\\"},
        {std::string("C:\\\0", 4), true, "C:"},
        {std::string("\\\0", 2), true, ""},
        {std::string("%ProgramFiles%\\Saver\0", 21), true, "%ProgramFiles%\\Saver"},
        {std::string("C:\0Z", 4), true, "C:"},  // a REG_DWORD's four bytes
        {std::string("C:\\A\0C:\\B\0\0", 11), true, "C:\\A"},  // a REG_MULTI_SZ's first string
        {std::string("D:\\\xe9t\xe9\0", 7), true, "D:\\\xe9t\xe9"},
        {std::string("D:\\trail\\\0junk\\", 15), true, "D:\\trail"},
        {"", false, kUntouched},
        {std::string("\0", 1), false, kUntouched},
        {std::string("\0D:\\Apps", 8), false, kUntouched},
    };
    for (const auto& c : cases) {
        // An allocation of exactly the returned size, so that reading past it is caught.
        const std::vector<char> value(c.bytes.begin(), c.bytes.end());
        std::string folder = kUntouched;
        EXPECT_EQ(installFolderFromValue(value.data(), value.size(), noLeadBytes, folder), c.found) << printable(c.bytes);
        EXPECT_EQ(folder, c.folder) << printable(c.bytes);
    }
}

TEST(InstallFolderFromValue, FullBufferWithoutZeroIsTakenWhole) {
    std::vector<char> value(260, 'a');
    value[0] = 'C';
    value[1] = ':';
    value[2] = '\\';
    std::string folder;
    ASSERT_TRUE(installFolderFromValue(value.data(), value.size(), noLeadBytes, folder));
    EXPECT_EQ(folder, std::string(value.begin(), value.end()));

    value.back() = '\\';
    ASSERT_TRUE(installFolderFromValue(value.data(), value.size(), noLeadBytes, folder));
    EXPECT_EQ(folder, std::string(value.begin(), value.end() - 1));
}

// In a double-byte code page 0x5C is also the second byte of characters such as 0x95 0x5C
// and 0x83 0x5C: such a character at the end is no trailing backslash.
TEST(InstallFolderFromValue, BackslashThatEndsADoubleByteCharacterStays) {
    const struct {
        std::string bytes;
        std::string withLeadBytes, withoutLeadBytes;
    } cases[] = {
        {"D:\\Apps\\\x95\x5c", "D:\\Apps\\\x95\x5c", "D:\\Apps\\\x95"},
        {"D:\\Apps\\\x83\x5c", "D:\\Apps\\\x83\x5c", "D:\\Apps\\\x83"},
        {"D:\\Apps\\\x95\x5c\\", "D:\\Apps\\\x95\x5c", "D:\\Apps\\\x95\x5c"},
        {"D:\\Apps\\\x95\x5c\\\\", "D:\\Apps\\\x95\x5c\\", "D:\\Apps\\\x95\x5c\\"},
        {"D:\\Apps\\\x83\x5c\x95\x5c", "D:\\Apps\\\x83\x5c\x95\x5c", "D:\\Apps\\\x83\x5c\x95"},
        {"D:\\\x95", "D:\\\x95", "D:\\\x95"},  // a lead byte with nothing after it
        {"\x95\x5c", "\x95\x5c", "\x95"},
    };
    for (const auto& c : cases) {
        const std::vector<char> value(c.bytes.begin(), c.bytes.end());
        std::string folder;
        ASSERT_TRUE(installFolderFromValue(value.data(), value.size(), codePage932LeadByte, folder)) << printable(c.bytes);
        EXPECT_EQ(folder, c.withLeadBytes) << printable(c.bytes);
        ASSERT_TRUE(installFolderFromValue(value.data(), value.size(), noLeadBytes, folder)) << printable(c.bytes);
        EXPECT_EQ(folder, c.withoutLeadBytes) << printable(c.bytes);
    }
}

TEST(ProgramPathFromCommandLine, FirstArgumentWithQuotesDropped) {
    const struct {
        std::string commandLine;
        std::string path;
    } cases[] = {
        {"\"C:\\Windows\\System32\\x.scr\" /s", "C:\\Windows\\System32\\x.scr"},
        {"C:\\My Savers\\x.scr /s", "C:\\My"},
        {"C:\\a\\x.scr\t/s", "C:\\a\\x.scr"},
        {"C:\\a\\x.scr", "C:\\a\\x.scr"},
        {"x.scr /s", "x.scr"},
        {" C:\\a\\x.scr /s", ""},
        {"\tC:\\a\\x.scr /s", ""},
        {"", ""},
        {"\"\" /s", ""},
        {"C:\\a\"b c\"\\x.scr /s", "C:\\ab c\\x.scr"},
        {"\"C:\\no end /s", "C:\\no end /s"},
        {"\"C:\\Program Files\\My\tSavers\\x.scr\" /s", "C:\\Program Files\\My\tSavers\\x.scr"},
        // Only a blank or a tab ends the path; other control bytes belong to it.
        {"\"C:\\a b\\x.scr\"\x01\x1f/s", "C:\\a b\\x.scr\x01\x1f/s"},
        {"C:\\x.scr\n/s", "C:\\x.scr\n/s"},
        // The byte after a lead byte is taken with it, even a blank, a tab or a quote.
        {"C:\\\x81 dir\\x.scr /s", "C:\\\x81 dir\\x.scr"},
        {"C:\\\x81\tdir\\x.scr /s", "C:\\\x81\tdir\\x.scr"},
        {"C:\\\x81\"x y\" /s", "C:\\\x81\"x"},
        {"\"C:\\\x81\" x\" /s", "C:\\\x81\" x"},
        {"C:\\\x81\\x.scr /s", "C:\\\x81\\x.scr"},
        {"C:\\\x81", "C:\\\x81"},  // a lead byte just before the end takes nothing
    };
    for (const auto& c : cases) {
        // Zero-terminated in an allocation of exactly that size, so that reading past the end is caught.
        std::vector<char> commandLine(c.commandLine.begin(), c.commandLine.end());
        commandLine.push_back('\0');
        EXPECT_EQ(programPathFromCommandLine(commandLine.data(), codePage932LeadByte), c.path) << printable(c.commandLine);
    }
    EXPECT_EQ(programPathFromCommandLine(nullptr, codePage932LeadByte), "");
}

TEST(ProgramPathFromCommandLine, WithoutLeadBytesEveryByteStandsAlone) {
    EXPECT_EQ(programPathFromCommandLine("C:\\\x81 dir\\x.scr /s", noLeadBytes), "C:\\\x81");
    EXPECT_EQ(programPathFromCommandLine("C:\\\x81\"x y\" /s", noLeadBytes), "C:\\\x81x y");
}

TEST(InstallFolderFromProgramPath, EverythingBeforeTheLastBackslash) {
    const struct {
        std::string path;
        bool found;
        std::string folder;
    } cases[] = {
        {"C:\\Windows\\System32\\x.scr", true, "C:\\Windows\\System32"},
        {"C:\\My", true, "C:"},
        {"C:\\x.scr", true, "C:"},
        {"C:\\dir\\", true, "C:\\dir"},
        {"C:\\dir\\\\x.scr", true, "C:\\dir\\"},
        {"\\x.scr", true, ""},
        {"C:\\Program Files\\My\tSavers\\x.scr", true, "C:\\Program Files\\My\tSavers"},
        // Searched byte by byte: a second byte of value 0x5c counts as a backslash.
        {"C:\\\x81\\x.scr", true, "C:\\\x81"},
        {"x.scr", false, kUntouched},
        {"C:x.scr", false, kUntouched},
        {"", false, kUntouched},
    };
    for (const auto& c : cases) {
        std::string folder = kUntouched;
        EXPECT_EQ(installFolderFromProgramPath(c.path, folder), c.found) << printable(c.path);
        EXPECT_EQ(folder, c.folder) << printable(c.path);
    }
}

TEST(CompanionCommandLine, QuotedProgramInTheFolderWithTheSaverSwitch) {
    // The command line is the quoted start, the companion's file name, a quote, a blank and
    // the switch.
    const std::string end = std::string(outside::kCompanionFile) + "\" " + outside::kCompanionSwitch;
    const struct {
        std::string folder;
        std::string start;
    } cases[] = {
        {"D:\\Apps\\Saver", "\"D:\\Apps\\Saver\\"},
        {"C:", "\"C:\\"},
        {"D:\\Apps\\Saver\\", "\"D:\\Apps\\Saver\\\\"},
        {"%ProgramFiles%", "\"%ProgramFiles%\\"},
        {"", "\"\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(companionCommandLine(c.folder), c.start + end) << c.folder;
}

// "C:" alone names the current folder on drive C: the companion starts in the root instead.
TEST(CompanionWorkingFolder, ADriveAloneBecomesItsRootAndEveryOtherFolderStays) {
    const struct {
        std::string folder;
        std::string workingFolder;
    } cases[] = {
        {"C:", "C:\\"},
        {"z:", "z:\\"},
        {"D:\\Apps\\Saver", "D:\\Apps\\Saver"},
        {"C:\\", "C:\\"},  // from an "InstallPath" of C: and two backslashes: already a root
        {"C:x", "C:x"},
        {"@:", "@:"},  // the characters either side of the letters
        {"[:", "[:"},
        {"`:", "`:"},
        {"{:", "{:"},
        {":", ":"},
        {"C", "C"},
        {"\x95:", "\x95:"},  // a lead byte of code page 932, no drive letter
        {"\\\\server\\share", "\\\\server\\share"},
        {"%ProgramFiles%", "%ProgramFiles%"},
        {"", ""},  // from a lone backslash: the start refuses it
    };
    for (const auto& c : cases) EXPECT_EQ(companionWorkingFolder(c.folder), c.workingFolder) << printable(c.folder);
}

}  // namespace
