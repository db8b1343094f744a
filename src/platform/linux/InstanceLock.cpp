// SPDX-License-Identifier: GPL-2.0-or-later
#include "InstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// The marker is a Unix socket bound to a name in the abstract namespace.
// Binding is one atomic step that fails with EADDRINUSE while anybody holds
// the name, whatever their home or settings folder; the kernel frees the
// name when the last descriptor of the socket closes, so a crash leaves
// nothing behind, and nothing is ever written to disk. The descriptor is
// close-on-exec, so no program started from here keeps the name alive.
//
// The abstract namespace belongs to the network namespace: every process of
// one (the whole desktop, normally) sees the same names, of every user, and
// any process may bind any free name. The name carries the user id, so two
// users' instances run side by side; and since another user may still bind
// this user's name first, a held name counts as a running instance only when
// its holder answers on it with this user's id (SO_PEERCRED). The holder
// listens on the marker; a later start of the same user connects, and its
// one message (a request to show the window) waits in the socket until the
// holder takes it, so the later start never waits for the holder.
namespace InstanceLock {

namespace {

int markerFd = -1;
pid_t markerOwner = 0;  // a forked child inherits markerFd but not the marker

// "calidor-instance/" keeps our names apart from other programs' abstract
// sockets; the name itself is the mutex's.
constexpr char kPrefix[] = "calidor-instance/";

constexpr int kListenWaits = 20;
constexpr std::chrono::milliseconds kListenWait{5};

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

sockaddr_un MarkerAddress(const char* name, socklen_t* size) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string full = std::string(kPrefix) + std::to_string(::geteuid()) + "/" + name;
    // sun_path[0] stays 0: the abstract namespace. A longer name is cut,
    // as every process cuts it the same way.
    const size_t length = std::min(full.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, full.data(), length);
    *size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return address;
}

// A connection to the holder of the marker when the holder is a process of
// this user; -1 when nobody answers on the name with this user's id.
int ConnectToOwnHolder(const char* name) {
    socklen_t size = 0;
    const sockaddr_un address = MarkerAddress(name, &size);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // A holder that has bound the name but not yet listens refuses: an
    // instance started at the same moment is given a moment to listen.
    int refused = 0;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (errno != ECONNREFUSED || ++refused > kListenWaits) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(kListenWait);
    }
    ucred holder{};
    socklen_t length = sizeof holder;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &length) != 0 || holder.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Said once: another user's process sits on this user's name.
void NameTakenByAnother(const char* name) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr,
                 "calidor: the single-instance name \"%s\" of this user is held by a process that is not this "
                 "user's; running without the single-instance marker\n",
                 name);
}

}  // namespace

bool TryAcquire(const char* name) {
    ForgetInherited();
    if (markerFd >= 0) return true;
    socklen_t size = 0;
    const sockaddr_un address = MarkerAddress(name, &size);

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        // Without a marker the program still runs, as it does when a mutex
        // cannot be created; only the second-instance test is lost.
        RunWithoutMarker(errno);
        return true;
    }
    // The backlog is large: connections of later starts wait there while
    // the holder is stuck, and one that found it full could not tell the
    // holder from a stranger.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) {
            RunWithoutMarker(error);
            return true;
        }
        const int holder = ConnectToOwnHolder(name);
        if (holder >= 0) {
            ::close(holder);
            return false;
        }
        NameTakenByAnother(name);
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

int RequestSocket() {
    ForgetInherited();
    return markerFd;
}

bool AskHolder(const char* name, const char* request) {
    const int fd = ConnectToOwnHolder(name);
    if (fd < 0) return false;
    // One message into the connection's queue; a full queue drops it, as
    // the holder has not read the ones before either.
    const bool sent = ::send(fd, request, std::strlen(request), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
    ::close(fd);
    return sent;
}

void Release() {
    ForgetInherited();
    if (markerFd < 0) return;
    ::close(markerFd);
    markerFd = -1;
}

}  // namespace InstanceLock
