// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortIO.h"

#include <cstdlib>
#include <memory>

#include "PortSpaceSetting.h"

namespace {

// A space set by InstallPortSpace or ScopedPortSpace takes precedence over the one chosen from the
// environment; null means none is set.
PortSpace* installed = nullptr;

PortSpace& SelectedPortSpace() {
    // The environment is read once, on the first call that finds nothing installed. The space it
    // chose is kept for the life of the process.
    static const std::unique_ptr<PortSpace> selected = PortSpaceFromEnvironment();
    return *selected;
}

}  // namespace

PortSpace& CurrentPortSpace() { return installed ? *installed : SelectedPortSpace(); }

void InstallPortSpace(PortSpace* space) { installed = space; }

bool PortSpaceInstalled() { return installed != nullptr; }

// Restoring the previous pointer lets nested scopes unwind in reverse order.
ScopedPortSpace::ScopedPortSpace(PortSpace& space) : previous_(installed) { installed = &space; }

ScopedPortSpace::~ScopedPortSpace() { installed = previous_; }

void OutPortDword(WORD port, DWORD value) { CurrentPortSpace().OutDword(port, value); }
DWORD InPortDword(WORD port) { return CurrentPortSpace().InDword(port); }
void OutPortByte(WORD port, BYTE value) { CurrentPortSpace().OutByte(port, value); }
BYTE InPortByte(WORD port) { return CurrentPortSpace().InByte(port); }

// The value written has no meaning; the write itself is the delay.
void PortDelay() { CurrentPortSpace().OutByte(PORT_DELAY_PORT, 0x00); }
