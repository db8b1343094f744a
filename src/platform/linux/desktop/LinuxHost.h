// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux host of the full program: the process and registry calls of
// LinuxRegistryHost plus the ones that need Qt or the desktop session: tray icons, window placement, the
// message box, the open-file dialog, sound (libcanberra), power actions
// (logind over the system bus) and the shell's default action (xdg-open).
#pragma once

#include <memory>

#include "platform/linux/LinuxRegistryHost.h"

class LinuxHost : public LinuxRegistryHost {
public:
    LinuxHost();
    // Opening "\\.\giveio" opens giveIO (not owned), the program's sensor.
    explicit LinuxHost(GiveIODriver& giveIO);
    ~LinuxHost() override;

    CALIDOR_WIN32_DESKTOP_CALLS(CALIDOR_WIN32_OVERRIDE)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
