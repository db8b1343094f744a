// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux host of a program that keeps settings: the process-level calls
// of LinuxCoreHost plus the registry calls, which go to the user's registry
// store (RegistryStore.h).
#pragma once

#include "LinuxCoreHost.h"
#include "RegistryStore.h"

class LinuxRegistryHost : public LinuxCoreHost {
public:
    using LinuxCoreHost::LinuxCoreHost;

    CALIDOR_WIN32_REGISTRY_CALLS(CALIDOR_WIN32_OVERRIDE)

private:
    RegistryStore registry_;
};
