#include "InstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

// The marker is a Unix socket bound to a name in the abstract namespace.
// Binding is one atomic step that fails with EADDRINUSE while anybody holds
// the name, whatever their home or settings folder; the kernel frees the
// name when the last descriptor of the socket closes, so a crash leaves
// nothing behind, and nothing is ever written to disk. The descriptor is
// close-on-exec, so no program started from here keeps the name alive.
//
// The abstract namespace belongs to the network namespace: every process of
// one (the whole desktop, normally) sees the same names.
namespace InstanceLock {

namespace {

int markerFd = -1;
pid_t markerOwner = 0;  // a forked child inherits markerFd but not the marker

// "calidor-instance/" keeps our names apart from other programs' abstract
// sockets; the name itself is the mutex's.
constexpr char kPrefix[] = "calidor-instance/";

// Said once: the start-up test and the marker's creation both come here.
void RunWithoutMarker(int error) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "calidor: no single-instance marker: %s\n", std::strerror(error));
}

// In a forked child the inherited descriptor keeps the parent's name bound:
// closing the child's copy leaves the parent's marker alone.
void ForgetInherited() {
    if (markerFd >= 0 && markerOwner != ::getpid()) {
        ::close(markerFd);
        markerFd = -1;
    }
}

}  // namespace

bool TryAcquire(const char* name) {
    ForgetInherited();
    if (markerFd >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string full = std::string(kPrefix) + name;
    // sun_path[0] stays 0: the abstract namespace. A longer name is cut,
    // as every process cuts it the same way.
    const size_t length = std::min(full.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, full.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Without a marker the program still runs, as it does when a mutex
        // cannot be created; only the second-instance test is lost.
        RunWithoutMarker(errno);
        return true;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) return false;
        RunWithoutMarker(error);
        return true;
    }
    markerFd = fd;
    markerOwner = ::getpid();
    return true;
}

bool HeldByThisProcess() {
    ForgetInherited();
    return markerFd >= 0;
}

void Release() {
    ForgetInherited();
    if (markerFd < 0) return;
    ::close(markerFd);
    markerFd = -1;
}

}  // namespace InstanceLock
