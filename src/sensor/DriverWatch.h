// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a kernel driver has taken a PIIX4's function 3, asked before every
// use of its SMBus host: i2c-piix4 may be loaded (or bound by hand) long after
// the port helper started, and from then on the host is the kernel's.
#pragma once

#include <array>
#include <bitset>
#include <string>

class KernelDrivers {
public:
    virtual ~KernelDrivers() = default;
    // True once a driver is bound to the function 3 at the device number;
    // stays true.
    virtual bool Bound(int device) = 0;
};

// For a port space no kernel drives (the simulated board, QEMU's qtest).
class NoKernelDrivers : public KernelDrivers {
public:
    bool Bound(int) override { return false; }
};

// The sysfs folders of the functions are opened at construction, while the
// process may still open files; each question is then one readlinkat of the
// folder's `driver` link, which the helper's system call filter lets through.
class SysfsDriverWatch : public KernelDrivers {
public:
    // `who` names the program in the line said on stderr when a driver is
    // first seen.
    SysfsDriverWatch(const std::string& sysfsRoot, std::string who);
    ~SysfsDriverWatch() override;
    SysfsDriverWatch(const SysfsDriverWatch&) = delete;
    SysfsDriverWatch& operator=(const SysfsDriverWatch&) = delete;

    bool Bound(int device) override;

private:
    std::array<int, 32> folders_;
    std::bitset<32> bound_;
    std::string who_;
};
