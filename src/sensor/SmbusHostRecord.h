// SPDX-License-Identifier: GPL-2.0-or-later
// What root found on the PIIX4s' SMBus hosts, for the port helper: read once
// at boot through the kernel's own configuration access (sysfs `config`), by
// the udev rule's root step (calidor-smbus-record), and kept in a file of
// root's under /run. The helper takes its hosts from that file alone: it
// never selects a configuration register through ports 0xCF8/0xCFC, which
// the kernel drives under a lock no process can take.
//
// The file, one line each, ASCII:
//   calidor smbus-hosts 1
//   boot <the kernel's boot id>
//   host <device> <base hhhh>           a host the helper may use
//   refused <device> <why>              a PIIX4 the kernel's driver would refuse
//   end
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/win32/Windows.h"

// Root's folder for the record and the bus lock; made by the root step and by
// tmpfiles.d, owned by root and writable by nobody else.
constexpr const char* SMBUS_RUN_DIR = "/run/calidor";
constexpr const char* SMBUS_HOST_RECORD_NAME = "smbus-hosts";
constexpr const char* SMBUS_LOCK_NAME = "smbus.lock";
constexpr size_t SMBUS_HOST_RECORD_MAX = 4096;

struct SmbusHostEntry {
    int device = 0;       // 0..31: function 3 at 0000:00:<device>.3
    WORD base = 0;        // the host's base, when usable
    std::string refusal;  // empty: usable; else why not, as the kernel's driver would say
    bool operator==(const SmbusHostEntry&) const = default;
};

struct SmbusHostRecord {
    std::string bootId;
    std::vector<SmbusHostEntry> hosts;
};

std::string FormatSmbusHostRecord(const SmbusHostRecord& record);

// The record as FormatSmbusHostRecord writes it, whole (a truncated one lacks
// its end), and of this boot: false with why otherwise.
bool ParseSmbusHostRecord(std::string_view text, std::string_view bootId, SmbusHostRecord* record, std::string* why);

// Reads `name` in the folder `dir`, both root's and writable by nobody else,
// neither a link; the file a regular one. False with why, touching nothing
// that is not so.
bool ReadSmbusHostRecord(const std::string& dir, const std::string& name, std::string_view bootId,
                         SmbusHostRecord* record, std::string* why);

// The kernel's id of this boot (/proc/sys/kernel/random/boot_id); empty when
// it cannot be read.
std::string CurrentBootId();

// The usable host's base at a device number, or SMBUS_NO_HOST.
WORD RecordedBase(const SmbusHostRecord& record, int device);

// Whether a descriptor's file (or folder) is root's and writable by root
// alone; why not otherwise. `what` names it in the reason.
bool IsRootsAlone(int fd, const std::string& what, std::string* why);
