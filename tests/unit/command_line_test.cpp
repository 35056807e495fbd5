/*
 * Runs the switch parser and the command line cut over tables of literal inputs and compares the
 * answers with written-out ones. The number rule, the separate switch tests, the mode picked for a
 * whole tail and the cut that yields such a tail are checked apart, so a failure points at one
 * layer. The cut is given its lead byte test as an argument, which keeps its results independent
 * of the machine's code page.
 */
#include "entry/command_line.h"

#include <gtest/gtest.h>

#include "lead_bytes.h"
#include "printable.h"

namespace {

// Differs from the values the tables expect to be written, so an output that still holds it shows
// that nothing was stored.
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct ModeCase {
    // A string with its own length, because some tails hold a zero byte: the three bytes of "/s\0"
    // must not pass for "/s".
    std::string tail;
    SaverModeKind kind;
    uint32_t handle;  // expected for Configure and Preview
};

TEST(SelectSaverMode, EveryFormOfTheSwitchTable) {
    using K = SaverModeKind;
    // One separator, a colon or a blank, stands between letter and number, and the number runs to
    // the end of the tail. So "/c  123" fails on its second blank and "/c 123 " on its last. A
    // configure switch may go without a number, as may an empty tail, but "/p" and "/a" may not.
    const ModeCase cases[] = {
        {"", K::Configure, 0},
        {"/c", K::Configure, 0}, {"/C", K::Configure, 0}, {"-c", K::Configure, 0}, {"-C", K::Configure, 0},
        {"/c:123", K::Configure, 123}, {"/c 123", K::Configure, 123}, {"-C:7", K::Configure, 7},
        {"/c:", K::None, 0}, {"/c ", K::None, 0}, {"/c x", K::None, 0}, {"/c  123", K::None, 0},
        {"/c 123 ", K::None, 0}, {"/c=123", K::None, 0}, {"/c\t123", K::None, 0}, {"/cx", K::None, 0},
        {"/s", K::Run, 0}, {"/S", K::Run, 0}, {"-s", K::Run, 0}, {"-S", K::Run, 0},
        {"/s ", K::None, 0}, {"/s:123", K::None, 0}, {"/s 1", K::None, 0}, {"s", K::None, 0},
        {"/p 123", K::Preview, 123}, {"-P:123", K::Preview, 123}, {"/l 123", K::Preview, 123},
        {"/L 123", K::Preview, 123}, {"/p:0", K::Preview, 0}, {"/p 0", K::Preview, 0},
        {"/p 00", K::None, 0}, {"/p 012", K::None, 0}, {"/p 999999999", K::Preview, 999999999},
        {"/p 1000013892", K::Preview, 1000013892u}, {"/p 4294967295", K::Preview, 4294967295u},
        {"/c:1000013902", K::Configure, 1000013902u}, {"/c 4294967295", K::Configure, 4294967295u},
        {"/p 4294967296", K::None, 0}, {"/c:4294967296", K::None, 0},
        {"/p 9999999999", K::None, 0}, {"/p", K::None, 0}, {"/p ", K::None, 0},
        {"/p -1", K::None, 0}, {"/p +1", K::None, 0}, {"/p 0x10", K::None, 0}, {"/p=123", K::None, 0},
        {"/a 123", K::ChangePassword, 0}, {"-A:1", K::ChangePassword, 0}, {"/a", K::None, 0}, {"/a x", K::None, 0},
        {"/x", K::None, 0}, {"\\s", K::None, 0}, {" /s", K::None, 0}, {"/", K::None, 0}, {"/c1", K::None, 0},
        {"/\xe3 1", K::None, 0}, {"/p \xb9", K::None, 0}, {std::string("/s\0", 3), K::None, 0},
        {std::string("/p 1\0", 5), K::None, 0}, {"\"/s\"", K::None, 0},
    };
    for (const ModeCase& c : cases) {
        const SaverMode mode = selectSaverMode(c.tail);
        EXPECT_EQ(mode.kind, c.kind) << printable(c.tail);
        // Rows of other kinds carry a 0 that is not compared, even for "/a 123".
        if (c.kind == K::Configure || c.kind == K::Preview) {
            EXPECT_EQ(mode.windowHandle, c.handle) << printable(c.tail);
        }
    }
}

TEST(ParseWindowHandle, NumberRule) {
    // Overflow has to be caught while digits are added: 4294967300 would wrap to 4 in 32 bits, and
    // 18446744073709551617 is 2^64 + 1, which comes out as 1 even in a 64-bit sum.
    const struct {
        const char* text;
        bool accepted;
        uint32_t value;
    } cases[] = {
        {"0", true, 0}, {"7", true, 7}, {"10", true, 10}, {"123456789", true, 123456789},
        {"999999999", true, 999999999}, {"100000000", true, 100000000},
        {"1000000000", true, 1000000000u}, {"1000013892", true, 1000013892u},
        {"4294967289", true, 4294967289u}, {"4294967294", true, 4294967294u}, {"4294967295", true, 4294967295u},
        // Past 32 bits: each of these would wrap to a small value (0, 4, 1410065407, ...).
        {"4294967296", false, 0}, {"4294967300", false, 0}, {"4294967305", false, 0}, {"4294967390", false, 0},
        {"9999999999", false, 0}, {"10000000000", false, 0}, {"42949672950", false, 0},
        {"42949672961", false, 0}, {"18446744073709551617", false, 0},
        {"", false, 0}, {"00", false, 0}, {"01", false, 0}, {"0000000001", false, 0}, {"04294967295", false, 0},
        {"-1", false, 0}, {"+1", false, 0}, {" 1", false, 0},
        {"1 ", false, 0}, {"0x1", false, 0}, {"1a", false, 0}, {"4294967295a", false, 0}, {"\xb2", false, 0},
    };
    for (const auto& c : cases) {
        // Set anew for each row, so a number accepted earlier cannot hide a write by a rejected
        // one.
        uint32_t value = kUntouched;
        EXPECT_EQ(parseWindowHandle(c.text, value), c.accepted) << printable(c.text);
        EXPECT_EQ(value, c.accepted ? c.value : kUntouched) << printable(c.text);
    }
}

TEST(SwitchTests, FailedTestLeavesTheValueUntouchedAndConfigureWithoutNumberWritesZero) {
    const struct {
        std::string tail;
        uint32_t configureValue;  // what a matching configure test writes
    } cases[] = {{"", 0}, {"/c", 0}, {"/c 5", 5}, {"/s", 0}, {"/p 5", 0}, {"/a 5", 0},
                 {"/p", 0}, {"/c ", 0}, {"/x 5", 0}};
    for (const auto& [tail, configureValue] : cases) {
        uint32_t configure = kUntouched, preview = kUntouched, password = kUntouched;
        const bool c = matchConfigureSwitch(tail, configure);
        const bool p = matchPreviewSwitch(tail, preview);
        const bool a = matchPasswordSwitch(tail, password);
        // The expected value follows the answer just given; which tails match is settled by the
        // mode table above.
        EXPECT_EQ(configure, c ? configureValue : kUntouched) << tail;
        // The rows with a preview or password number all use 5, so one constant serves both
        // checks.
        EXPECT_EQ(preview, p ? 5u : kUntouched) << tail;
        EXPECT_EQ(password, a ? 5u : kUntouched) << tail;
        // The letters differ, so at most one test matches any tail.
        EXPECT_LE(int(c) + int(matchRunSwitch(tail)) + int(p) + int(a), 1) << tail;
    }
}

TEST(SwitchTests, SameAnswerWhenAskedAgainInAnyOrder) {
    const std::string tail = "/p 42";
    uint32_t first = 0, second = 0;
    EXPECT_TRUE(matchPreviewSwitch(tail, first));
    EXPECT_FALSE(matchRunSwitch(tail));
    EXPECT_TRUE(matchPreviewSwitch(tail, second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(tail, "/p 42");
}

TEST(CommandLineTail, CutAfterTheProgramNameAndTheBytesUpToTheBlank) {
    // Quotes only switch whether a blank ends the name; a closing quote does not end it, so in
    // "x.scr"/s the switch still belongs to the name and the tail is empty. The row with 0xC3 0xA9
    // needs bytes compared as unsigned: as negative chars they would count as below a blank and
    // cut the name short.
    const struct {
        const char* commandLine;
        const char* tail;
    } cases[] = {
        {"saver.scr /s", "/s"},
        {"C:\\x.scr", ""},
        {"\"C:\\My Savers\\x.scr\" /p 123", "/p 123"},
        {"\"C:\\My Savers\\x.scr\"/s", ""},
        {"C:\\My Savers\\x.scr /s", "Savers\\x.scr /s"},
        {"x.scr\t/s", "/s"},
        {"x.scr \t\x01\x1f /c:5", "/c:5"},
        {"x.scr /s ", "/s "},
        {"x.scr /s \"", "/s \""},
        {"x.scr \"/s\"", "\"/s\""},
        {"x.scr   ", ""},
        {" /s", "/s"},
        {"", ""},
        {"\"unclosed name /s", ""},
        {"a\"b c\"d /s", "/s"},
        {"\xc3\xa9.scr /s", "/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineTail(c.commandLine, noLeadBytes), c.tail) << printable(c.commandLine);
    EXPECT_EQ(commandLineTail(nullptr, noLeadBytes), "");
}

TEST(CommandLineTail, LeadByteTakesTheNextByteWithItButNeverTheEnd) {
    // 0x81 0x20 is one double-byte character: its blank does not end the name.
    EXPECT_EQ(commandLineTail("a\x81 b /s", codePage932LeadByte), "/s");
    // With no lead bytes 0x81 stands alone, so the blank after it ends the name and the tail
    // starts at b.
    EXPECT_EQ(commandLineTail("a\x81 b /s", noLeadBytes), "b /s");
    // Pairing 0x81 with the terminating zero would carry the reading past the end of the string.
    EXPECT_EQ(commandLineTail("a\x81", codePage932LeadByte), "");
    // Here 0x81 takes the closing quote with it, so the name stays open until the line ends.
    EXPECT_EQ(commandLineTail("\"a\x81\"", codePage932LeadByte), "");
}

}  // namespace
