#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "AtomicFile.h"

// The marker is an flock on $XDG_CONFIG_HOME/calidor/<name>.lock. The kernel
// drops the lock when the process ends, however it ends, and the descriptor
// is close-on-exec, so no program started from here keeps it alive. The file
// itself stays: removing it would let a starter that opened it just before
// lock a file nobody else sees.
namespace InstanceLock {

namespace {

int lockFd = -1;
pid_t lockOwner = 0;  // a forked child inherits lockFd but not the marker

std::string LockPath(const std::string& folder, const char* name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    return folder + "/" + file + ".lock";
}

// Said once: the start-up test and the marker's creation both come here.
void RunWithoutMarker(const std::string& where, int error) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "calidor: no single-instance marker: %s: %s\n", where.c_str(), std::strerror(error));
}

// In a forked child the inherited descriptor shares the parent's lock:
// closing it leaves the parent's marker alone, unlocking it would not.
void ForgetInherited() {
    if (lockFd >= 0 && lockOwner != ::getpid()) {
        ::close(lockFd);
        lockFd = -1;
    }
}

}  // namespace

bool TryAcquire(const char* name) {
    ForgetInherited();
    if (lockFd >= 0) return true;
    const std::string folder = AtomicFile::ConfigHome() + "/calidor";
    // Without a place for the marker the program still runs, as it would
    // when a marker cannot be created; only the second-instance test is lost.
    if (const int rc = AtomicFile::MakeDirs(folder, 0700)) {
        RunWithoutMarker(folder, rc);
        return true;
    }
    const std::string path = LockPath(folder, name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        RunWithoutMarker(path, errno);
        return true;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        RunWithoutMarker(path, error);
        return true;
    }
    lockFd = fd;
    lockOwner = ::getpid();
    return true;
}

bool HeldByThisProcess() {
    ForgetInherited();
    return lockFd >= 0;
}

void Release() {
    ForgetInherited();
    if (lockFd < 0) return;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    lockFd = -1;
}

}  // namespace InstanceLock
