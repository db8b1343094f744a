// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux host of the process-level calls: version, driver gate,
// single-instance lock, process token and module path. It keeps no settings
// and needs no widgets, so a small static tool links this host alone; the
// registry is LinuxRegistryHost's, the desktop session LinuxHost's.
#pragma once

#include <map>

#include "GiveIO.h"
#include "Win32Host.h"

class LinuxCoreHost : public Win32Host {
public:
    // Without a driver "\\.\giveio" is never found: a tool that reads no
    // sensor.
    LinuxCoreHost();
    // Opening "\\.\giveio" opens giveIO (not owned), the program's sensor.
    explicit LinuxCoreHost(GiveIODriver& giveIO);
    ~LinuxCoreHost() override;

    CALIDOR_WIN32_PROCESS_CALLS(CALIDOR_WIN32_OVERRIDE)

    // Without a display the box becomes a line on stderr.
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;

private:
    enum class HandleKind { Driver, Mutex, Token };
    HANDLE NewHandle(HandleKind kind);

    GiveIODriver* giveIO_ = nullptr;
    std::map<HANDLE, HandleKind> handles_;
    std::uint32_t nextHandle_ = 0x100;
};
