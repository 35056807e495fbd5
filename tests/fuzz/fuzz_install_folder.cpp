// Any bytes as the "InstallPath" value, and as a program path: the folder is the value's
// text (never past the bytes returned) or the path before its last backslash, a failed rule
// leaves the caller's folder untouched, and the companion's command line always wraps the
// folder in the same fixed text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lead_bytes.h"
#include "outside_names.h"
#include "run/install_folder.h"

namespace {

const std::string kUntouched = "\x01untouched\x02";
const std::string kTail = std::string("\\") + outside::kCompanionFile + "\" " + outside::kCompanionSwitch;

void check(bool condition) {
    if (!condition) std::abort();
}

// Whether the byte at `end - 1` stands alone: a byte that is no lead byte always ends a
// character, so the lead bytes right before it pair up with what follows them, and an odd
// run of them makes the byte the second half of a pair.
bool endsACharacterOfItsOwn(const char* text, size_t end) {
    size_t leads = 0;
    while (leads + 1 < end && codePage932LeadByte(static_cast<unsigned char>(text[end - 2 - leads]))) ++leads;
    return leads % 2 == 0;
}

void checkCommandLine(const std::string& folder) {
    const std::string line = companionCommandLine(folder);
    check(line.size() == 1 + folder.size() + kTail.size());
    check(line[0] == '"');
    check(line.compare(1, folder.size(), folder) == 0);
    check(line.compare(1 + folder.size(), kTail.size(), kTail) == 0);
}

void checkValue(const uint8_t* data, size_t size) {
    const char* value = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(value, 0, size);
    const size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - value) : size;
    std::string folder = kUntouched;
    if (!installFolderFromValue(value, size, codePage932LeadByte, folder)) {
        check(folder == kUntouched);
        check(textLength == 0);
        return;
    }
    check(textLength > 0);
    check(folder.size() <= size);
    check(folder.find('\0') == std::string::npos);
    check(std::memcmp(folder.data(), value, folder.size()) == 0);
    // One trailing backslash goes, and only one, and only when it is a character of its own.
    const bool endsWithBackslash = value[textLength - 1] == '\\' && endsACharacterOfItsOwn(value, textLength);
    check(folder.size() == textLength - (endsWithBackslash ? 1 : 0));
    checkCommandLine(folder);
}

void checkProgramPath(const std::string& path) {
    std::string folder = kUntouched;
    const size_t last = path.rfind('\\');
    if (!installFolderFromProgramPath(path, folder)) {
        check(folder == kUntouched);
        check(last == std::string::npos);
        return;
    }
    check(last != std::string::npos);
    check(folder.size() == last);
    check(path.compare(0, last, folder) == 0);
    checkCommandLine(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer's buffer is exactly `size` bytes, so a read past the value is caught.
    checkValue(data, size);
    // The module hands over at most the 260 bytes of its buffer.
    if (size > 260) checkValue(data, 260);
    checkProgramPath(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
