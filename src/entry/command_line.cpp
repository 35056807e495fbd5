/*
 * Turns the raw process command line into a saver mode and a window number. commandLineTail cuts
 * off the program name, and selectSaverMode offers the rest to the four matchers, where the first
 * match decides. The numbered forms, such as "/p 1234", share one parser that must consume the
 * whole tail, so trailing text makes the match fail.
 */
#include "command_line.h"

namespace {

bool isIntroducer(char c) { return c == '-' || c == '/'; }
bool isSeparator(char c) { return c == ' ' || c == ':'; }

// The shared shape of the forms that carry a number: introducer, one of `letters`,
// separator, then the number as the whole rest of the tail.
bool matchNumberedSwitch(const std::string& tail, const char* letters, uint32_t& windowHandle) {
    // Four characters is the shortest numbered form, as in "/p:5", and it keeps the indexing below
    // in range.
    if (tail.size() < 4) return false;
    if (!isIntroducer(tail[0])) return false;
    bool letterMatches = false;
    for (const char* l = letters; *l; ++l) letterMatches = letterMatches || tail[1] == *l;
    if (!letterMatches) return false;
    if (!isSeparator(tail[2])) return false;
    return parseWindowHandle(tail.substr(3), windowHandle);
}

}  // namespace

bool parseWindowHandle(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    // A lone "0" passes, while "007" is refused.
    if (text.size() > 1 && text[0] == '0') return false;
    uint32_t parsed = 0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < '0' || c > '9') return false;
        const uint32_t digit = c - '0';
        // Checked before the step, so a number past 32 bits fails instead of wrapping.
        if (parsed > (UINT32_MAX - digit) / 10) return false;
        // After 429496729 a 5 still fits, giving 4294967295; for a 6 the limit drops to 429496728
        // and the number is refused.
        parsed = parsed * 10 + digit;
    }
    value = parsed;
    return true;
}

bool matchConfigureSwitch(const std::string& tail, uint32_t& windowHandle) {
    if (tail.empty()) {
        windowHandle = 0;
        return true;
    }
    // "/c" alone matches with no owner window; "/c:" is too short for the numbered form and fails.
    if (tail.size() == 2) {
        if (!isIntroducer(tail[0])) return false;
        if (tail[1] != 'c' && tail[1] != 'C') return false;
        windowHandle = 0;
        return true;
    }
    return matchNumberedSwitch(tail, "cC", windowHandle);
}

bool matchRunSwitch(const std::string& tail) {
    return tail.size() == 2 && isIntroducer(tail[0]) && (tail[1] == 's' || tail[1] == 'S');
}

bool matchPreviewSwitch(const std::string& tail, uint32_t& windowHandle) {
    return matchNumberedSwitch(tail, "pPlL", windowHandle);
}

bool matchPasswordSwitch(const std::string& tail, uint32_t& windowHandle) {
    return matchNumberedSwitch(tail, "aA", windowHandle);
}

SaverMode selectSaverMode(const std::string& tail) {
    uint32_t handle = 0;
    // A failed matcher leaves the handle untouched, so it needs no reset between tests.
    if (matchConfigureSwitch(tail, handle)) return {SaverModeKind::Configure, handle};
    if (matchRunSwitch(tail)) return {SaverModeKind::Run, 0};
    if (matchPreviewSwitch(tail, handle)) return {SaverModeKind::Preview, handle};
    if (matchPasswordSwitch(tail, handle)) return {SaverModeKind::ChangePassword, handle};
    return {SaverModeKind::None, 0};
}

std::string commandLineTail(const char* commandLine, LeadByteTest isLeadByte) {
    if (commandLine == nullptr) return std::string();
    // Unsigned, so that bytes above 127 compare as greater than the blank and stay in the program
    // name.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
    bool quoted = false;
    // The program name: bytes above the blank, or anything but the end inside quotes.
    while (*p > ' ' || (*p != 0 && quoted)) {
        if (*p == '"') quoted = !quoted;
        // Steps over the trail byte too, so it is not tested as a quote or blank; the zero check
        // keeps the terminator from being skipped.
        if (isLeadByte(*p) && p[1] != 0) ++p;
        ++p;
    }
    while (*p != 0 && *p <= ' ') ++p;
    return std::string(reinterpret_cast<const char*>(p));
}
