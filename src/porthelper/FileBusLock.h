// SPDX-License-Identifier: GPL-2.0-or-later
// The bus lock between the port helpers of all users: flock on one file.
//
// The file is root's, made at boot (tmpfiles.d, and the udev rule's root step)
// in root's folder /run/calidor, readable by root and the group calidor-ports
// alone: only who may run the helper can hold the lock, and nobody can take
// its name first. The helper never makes it. Holding it can only make
// readings fail: a lock not had within the bound is a failed read ("N/A"),
// said on stderr once while it lasts and once when it is had again, never a
// wait without end and never a stale value.
#pragma once

#include <string>

#include "sensor/HelperSmbus.h"

constexpr const char* SMBUS_LOCK_FILE = "/run/calidor/smbus.lock";

class FileBusLock : public BusLock {
public:
    static constexpr int kWaitMs = 1000;  // well inside the program's 5 s per request

    explicit FileBusLock(int fd, std::string path, int waitMs = kWaitMs)
        : fd_(fd), path_(std::move(path)), waitMs_(waitMs) {}
    ~FileBusLock() override;
    FileBusLock(const FileBusLock&) = delete;
    FileBusLock& operator=(const FileBusLock&) = delete;

    bool Take() override;
    void Give() override;

private:
    int fd_;
    std::string path_;
    int waitMs_;
    bool missed_ = false;  // the last Take gave up
};

// Opens the lock file without following a link and without blocking on
// something that is no regular file; refuses one that is not root's or that
// others than root may write. -1 with the reason.
int OpenBusLockFile(const std::string& path, std::string* why);
