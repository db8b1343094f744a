// SPDX-License-Identifier: GPL-2.0-or-later
#include "SecondStarts.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux/InstanceLock.h"

namespace {

// Removed while it may be delivering its own signal, so deleted later; but
// disabled at once: its descriptor is closed right after, and an enabled
// notifier on a closed descriptor makes the event dispatcher complain.
void DeleteLater(QSocketNotifier* notifier) {
    notifier->setEnabled(false);
    notifier->deleteLater();
}

}  // namespace

SecondStarts::SecondStarts(int listeningSocket) : listening_(listeningSocket) {
    if (listening_ < 0) return;
    incoming_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, &SecondStarts::OnConnection);
}

SecondStarts::~SecondStarts() {
    while (!pending_.empty()) Forget(pending_.begin()->first);
}

void SecondStarts::OnConnection() {
    for (;;) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // The marker's name is open to every user of the machine: only the
        // same user's starts are heard.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        auto notifier = std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)>(
            new QSocketNotifier(fd, QSocketNotifier::Read), &DeleteLater);
        connect(notifier.get(), &QSocketNotifier::activated, this, &SecondStarts::OnRequest);
        pending_.emplace(fd, std::move(notifier));
    }
}

void SecondStarts::OnRequest(QSocketDescriptor connection) {
    const int fd = static_cast<int>(connection);
    char request[32];
    const ssize_t n = ::recv(fd, request, sizeof request, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Forget(fd);
    if (n == static_cast<ssize_t>(std::strlen(InstanceLock::kShowWindow)) &&
        std::memcmp(request, InstanceLock::kShowWindow, static_cast<size_t>(n)) == 0)
        emit ShowWindowRequested();
}

void SecondStarts::Forget(int connection) {
    pending_.erase(connection);
    ::close(connection);
}
