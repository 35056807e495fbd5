// Lead-byte rules for the tests, in place of the system's code page: the rules under test
// take the rule as a parameter, so the tests choose one that shows what they look at.
#pragma once

// A single-byte code page: every byte stands alone.
inline bool noLeadBytes(unsigned char) { return false; }

// The lead bytes of code page 932 (Japanese), whose second bytes include the blank, the tab,
// the quote and the backslash.
inline bool codePage932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

// Every odd byte from 0x81 up: lead bytes next to bytes that are not, in any run of high
// bytes, for the fuzzers.
inline bool oddHighBytesLead(unsigned char byte) { return byte >= 0x81 && (byte & 1); }
