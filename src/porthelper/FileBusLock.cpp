// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileBusLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sensor/SmbusHostRecord.h"

namespace {

constexpr long kRetryNs = 5 * 1000 * 1000;  // 5 ms between tries

}  // namespace

int OpenBusLockFile(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open the SMBus lock " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    // fstat runs on the descriptor already opened, not stat on the path, so the checks apply to
    // the very file that will be locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = "the SMBus lock " + path + " is not a regular file";
        return -1;
    }
    if (!IsRootsAlone(fd, "the SMBus lock " + path, why)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lock owns fd_ and closes it; a negative descriptor is left alone.
FileBusLock::~FileBusLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileBusLock::Take() {
    const timespec retry{0, kRetryNs};
    // With waitMs_ 1000 and 5 ms steps, the bound is first reached at waitedNs 1,000,000,000,
    // which means 201 tries and 200 sleeps before giving up.
    for (long waitedNs = 0;; waitedNs += kRetryNs) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        // EINTR is tried again like a busy lock; any other error fails at once, without the stderr
        // message.
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waitedNs >= waitMs_ * 1000000L) {
            // missed_ limits the message to the first Take that gives up, until a later Take
            // succeeds again.
            if (!missed_)
                std::fprintf(stderr,
                             "calidor-ports: another process has held the SMBus lock %s for over %d ms; "
                             "until it lets go, readings fail (N/A) and a search finds no SMBus host\n",
                             path_.c_str(), waitMs_);
            missed_ = true;
            return false;
        }
        ::nanosleep(&retry, nullptr);
    }
    if (missed_) std::fprintf(stderr, "calidor-ports: the SMBus lock %s is free again\n", path_.c_str());
    missed_ = false;
    return true;
}

void FileBusLock::Give() { ::flock(fd_, LOCK_UN); }
