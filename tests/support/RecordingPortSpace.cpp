// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecordingPortSpace.h"

#include <cstdio>

namespace {

// The value is passed every time; a format with only a port conversion ignores it. 48 bytes hold
// the longest record, "outl 0xffff 0xffffffff".
std::string Format(const char* format, unsigned port, unsigned value = 0) {
    char text[48];
    std::snprintf(text, sizeof text, format, port, value);
    return text;
}

}  // namespace

// Each access is recorded before it is forwarded, and the inner space's result is returned
// unchanged, so the record holds accesses in the order made.
BYTE RecordingPortSpace::InByte(WORD port) {
    accesses_.push_back(Format("inb 0x%x", port));
    return inner_.InByte(port);
}

DWORD RecordingPortSpace::InDword(WORD port) {
    accesses_.push_back(Format("inl 0x%x", port));
    return inner_.InDword(port);
}

void RecordingPortSpace::OutByte(WORD port, BYTE value) {
    accesses_.push_back(Format("outb 0x%x 0x%02x", port, value));
    inner_.OutByte(port, value);
}

void RecordingPortSpace::OutDword(WORD port, DWORD value) {
    accesses_.push_back(Format("outl 0x%x 0x%08x", port, value));
    inner_.OutDword(port, value);
}
