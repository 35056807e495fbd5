// Which bytes open a double-byte character. The rules over command lines and registry text
// take the test as a parameter, so that they stay pure and are tested with any code page.
#pragma once

// Tells whether a byte opens a double-byte character.
using LeadByteTest = bool (*)(unsigned char byte);

// The test of the system's ANSI code page (IsDBCSLeadByte); Windows builds only, in
// ansi_lead_byte.cpp.
bool isAnsiLeadByte(unsigned char byte);
