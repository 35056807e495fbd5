// Any bytes as the process command line that the program path is cut from. The path is
// taken from the front of the line with quotes dropped, never reaches past the line's end,
// and, read back in quotes, gives itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lead_bytes.h"
#include "run/install_folder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every byte of `part` stands in `whole` in the same order.
bool isSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the platform gives it: up to the first zero, in an allocation of exactly that size.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string commandLine(bytes.c_str());

    const std::string plain = programPathFromCommandLine(commandLine.c_str(), noLeadBytes);
    check(plain.size() <= commandLine.size());
    check(isSubsequence(plain, commandLine));
    check(plain.find('"') == std::string::npos);
    check(plain.find('\0') == std::string::npos);
    if (!commandLine.empty() && (commandLine[0] == ' ' || commandLine[0] == '\t')) check(plain.empty());
    // With no quote at all the path is the line up to its first blank or tab.
    if (commandLine.find('"') == std::string::npos)
        check(plain == commandLine.substr(0, commandLine.find_first_of(" \t")));
    // A path in quotes is read back whole, blanks and tabs included, and what follows the
    // closing quote and a blank is not part of it.
    check(programPathFromCommandLine(("\"" + plain + "\" /s").c_str(), noLeadBytes) == plain);

    // A lead byte may take a quote, a blank or a tab with it, but never the terminating zero.
    const std::string paired = programPathFromCommandLine(commandLine.c_str(), oddHighBytesLead);
    check(paired.size() <= commandLine.size());
    check(isSubsequence(paired, commandLine));
    check(paired.find('\0') == std::string::npos);

    check(programPathFromCommandLine(nullptr, noLeadBytes).empty());
    return 0;
}
