// Lead-byte rules for the tests, in place of the system's code page: the rules under test
// take the rule as a parameter, so the tests choose one that shows what they look at.
#pragma once

// A single-byte code page: every byte stands alone.
inline bool noLeadBytes(unsigned char) { return false; }

// The lead bytes of code page 932 (Japanese). A character's second byte there is one of
// 0x40 to 0x7E or 0x80 to 0xFC, the backslash (0x5C) among them; the blank, the tab and the
// quote never are. The tests also put those three after a lead byte, to show that the rules
// under test take whatever byte follows a lead byte as its second byte.
inline bool codePage932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

// Every odd byte from 0x81 up: lead bytes next to bytes that are not, in any run of high
// bytes, for the fuzzers.
inline bool oddHighBytesLead(unsigned char byte) { return byte >= 0x81 && (byte & 1); }
