// SPDX-License-Identifier: GPL-2.0-or-later
// The process-wide object that carries out the Win32 calls.
//
// The program makes every call as written against Win32.h; which host is
// installed decides what happens: LinuxCoreHost (the process),
// LinuxRegistryHost (+ the user's registry) and LinuxHost (+ the desktop
// session, Qt) do the real thing; the tests' RecordingHost records each call
// and returns scripted results.
#pragma once

#include "platform/win32/Win32.h"

class Win32Host {
public:
    virtual ~Win32Host() = default;

    // Installs host as the process-wide host (not owned); nullptr restores the
    // default, a LinuxCoreHost: a program that keeps settings installs a host
    // with the registry.
    static void Install(Win32Host* host);
    static Win32Host& Current();

    // One method per call of Win32.h, of the same name. A host realises the
    // calls it can carry out; the others answer as the call does when it
    // fails on Windows (the list's last column).
#define CALIDOR_WIN32_HOST_METHOD(result, name, parameters, arguments, unavailable) virtual result name parameters;
    CALIDOR_WIN32_CALLS(CALIDOR_WIN32_HOST_METHOD)
#undef CALIDOR_WIN32_HOST_METHOD
};

// Installs a host for the lifetime of a scope and restores the previous one.
class ScopedWin32Host {
public:
    explicit ScopedWin32Host(Win32Host& host);
    ~ScopedWin32Host();
    ScopedWin32Host(const ScopedWin32Host&) = delete;
    ScopedWin32Host& operator=(const ScopedWin32Host&) = delete;

private:
    Win32Host* previous_;
};

// Declares, inside a host class, the overrides of a group of calls, e.g.
//   CALIDOR_WIN32_DESKTOP_CALLS(CALIDOR_WIN32_OVERRIDE)
// Each is then defined in the host's .cpp under the call's own name.
#define CALIDOR_WIN32_OVERRIDE(result, name, parameters, arguments, unavailable) result name parameters override;
