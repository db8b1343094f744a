// SPDX-License-Identifier: GPL-2.0-or-later
#include "DirectPortSpace.h"

#include <cstdio>

#include "platform/linux/PlatformFamily.h"
#include "PortGrant.h"

namespace {

inline BYTE inb(WORD port) {
    BYTE value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline DWORD inl(WORD port) {
    DWORD value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void outb(WORD port, BYTE value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

inline void outl(WORD port, DWORD value) { asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port)); }

}  // namespace

// Every in and out goes through this check and runs only when it returns true, because without the
// I/O privilege level the instruction faults. On the NT family it stays false until the driver
// gate has taken the grant.
bool DirectPortSpace::MayUsePorts() {
    if (PortGrantHeld()) return true;
    // Asked once: the family is read without going through GetVersionExA, so
    // the port traffic adds no call to the program's own record of calls.
    if (!askedForGrant_ && QueryPlatformId() == VER_PLATFORM_WIN32_WINDOWS) {
        // Set before asking, so a refused grant is asked for and reported once, not again at each
        // later port access.
        askedForGrant_ = true;
        std::string why;
        if (!AcquirePortGrant(&why))
            std::fprintf(stderr, "%s: no port access: %s; the I/O ports read as absent hardware\n",
                         program_invocation_short_name, why.c_str());
    }
    // The flag is read again because AcquirePortGrant can fail, and then the ports stay unusable.
    return PortGrantHeld();
}

// Without the grant, a read answers all ones, as absent hardware does.
BYTE DirectPortSpace::InByte(WORD port) { return MayUsePorts() ? inb(port) : 0xFF; }

DWORD DirectPortSpace::InDword(WORD port) { return MayUsePorts() ? inl(port) : 0xFFFFFFFFu; }

void DirectPortSpace::OutByte(WORD port, BYTE value) {
    if (MayUsePorts()) outb(port, value);
}

void DirectPortSpace::OutDword(WORD port, DWORD value) {
    if (MayUsePorts()) outl(port, value);
}

std::string DirectPortSpace::Describe() const { return "the real I/O ports"; }

// Takes iopl(3) and then drops every capability; a refusal's reason goes to *why.
bool DirectPortSpace::Open(std::string* why) { return AcquirePortGrant(why); }
