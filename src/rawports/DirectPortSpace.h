// SPDX-License-Identifier: GPL-2.0-or-later
// The real I/O ports, through the in/out instructions.
//
// An in or out without the I/O privilege level faults, so none is executed
// without the port grant: on the NT family the driver gate obtains it before
// any port is used; on the Win9x family, where the program opens no driver, the
// space asks for it itself at its first access. Without it reads answer all
// ones and writes go nowhere, as with no hardware.
#pragma once

#include "sensor/PortIO.h"

class DirectPortSpace : public PortSpace {
public:
    BYTE InByte(WORD port) override;
    DWORD InDword(WORD port) override;
    void OutByte(WORD port, BYTE value) override;
    void OutDword(WORD port, DWORD value) override;
    std::string Describe() const override;
    bool IsDirectHardware() const override { return true; }
    // The port grant.
    bool Open(std::string* why) override;

private:
    bool MayUsePorts();
    bool askedForGrant_ = false;
};
