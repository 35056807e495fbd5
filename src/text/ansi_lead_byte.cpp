/*
 * Wraps the system's lead-byte check to fit the LeadByteTest signature.
 */
#include "lead_byte.h"

#include <windows.h>

bool isAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }
