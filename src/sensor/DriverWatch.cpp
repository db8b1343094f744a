// SPDX-License-Identifier: GPL-2.0-or-later
#include "DriverWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

SysfsDriverWatch::SysfsDriverWatch(const std::string& sysfsRoot, std::string who) : who_(std::move(who)) {
    for (int device = 0; device < 32; ++device) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/bus/pci/devices/0000:00:%02x.3", device);
        // The devices' entries are links into /sys/devices: followed.
        folders_[static_cast<size_t>(device)] =
            ::open((sysfsRoot + folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
}

SysfsDriverWatch::~SysfsDriverWatch() {
    for (int fd : folders_)
        if (fd >= 0) ::close(fd);
}

bool SysfsDriverWatch::Bound(int device) {
    device &= 31;
    if (bound_.test(static_cast<size_t>(device))) return true;
    const int folder = folders_[static_cast<size_t>(device)];
    if (folder < 0) return false;  // no such function
    char target[256];
    const ssize_t n = ::readlinkat(folder, "driver", target, sizeof target - 1);
    // Anything in the link's place but nothing counts: the kernel puts a link
    // there, and a failure other than "no such entry" leaves the host unused.
    if (n < 0 && errno == ENOENT) return false;
    bound_.set(static_cast<size_t>(device));
    std::string driver = "a kernel driver";
    if (n > 0) {
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        driver = std::string("the kernel's driver ") + (slash ? slash + 1 : target);
    }
    std::fprintf(stderr, "%s: %s has taken the PIIX4 at 0000:00:%02x.3; its SMBus host is no longer used here\n",
                 who_.c_str(), driver.c_str(), device);
    return true;
}
