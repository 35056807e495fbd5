// Any bytes as a process command line: the tail cut and the switch grammar must give a
// defined answer, and a failed switch test must leave the caller's value untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "entry/command_line.h"
#include "lead_bytes.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The decimal value of the tail from `start` on, counted wide enough that a number past
// 32 bits cannot wrap into range; a bare switch ("/c") counts as 0.
uint64_t numberAt(const std::string& tail, size_t start) {
    uint64_t value = 0;
    for (size_t i = start; i < tail.size(); ++i) {
        check(tail[i] >= '0' && tail[i] <= '9');
        value = value * 10 + static_cast<uint64_t>(tail[i] - '0');
        check(value <= UINT32_MAX);
    }
    return value;
}

void checkTests(const std::string& tail) {
    constexpr uint32_t untouched = 0xA5A5A5A5u;
    uint32_t configure = untouched, preview = untouched, password = untouched;
    const bool c = matchConfigureSwitch(tail, configure);
    const bool r = matchRunSwitch(tail);
    const bool p = matchPreviewSwitch(tail, preview);
    const bool a = matchPasswordSwitch(tail, password);
    check(c || configure == untouched);
    check(p || preview == untouched);
    check(a || password == untouched);
    if (c) check(configure == numberAt(tail, 3));
    if (p) check(preview == numberAt(tail, 3));
    check(int(c) + int(r) + int(p) + int(a) <= 1);
    const SaverMode mode = selectSaverMode(tail);
    const SaverModeKind expected = c   ? SaverModeKind::Configure
                                   : r ? SaverModeKind::Run
                                   : p ? SaverModeKind::Preview
                                   : a ? SaverModeKind::ChangePassword
                                       : SaverModeKind::None;
    check(mode.kind == expected);
    if (c) check(mode.windowHandle == configure);
    if (p) check(mode.windowHandle == preview);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkTests(bytes);

    const std::string commandLine(bytes.c_str());  // as the platform gives it: up to the first NUL
    for (LeadByteTest lead : {noLeadBytes, oddHighBytesLead}) {
        const std::string tail = commandLineTail(commandLine.c_str(), lead);
        check(tail.size() <= commandLine.size());
        check(commandLine.compare(commandLine.size() - tail.size(), tail.size(), tail) == 0);
        check(tail.empty() || static_cast<unsigned char>(tail[0]) > ' ');
        checkTests(tail);
    }
    return 0;
}
