// SPDX-License-Identifier: GPL-2.0-or-later
#include "SessionEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "uMonitor.h"

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler only writes a byte, the message loop does the rest.
int signalPipe[2] = {-1, -1};

// What the exit path saves for, and the one thread that may touch the
// settings: an exit called from another thread could meet a handler halfway.
SessionEnd* watching = nullptr;
std::thread::id uiThread;

void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; the byte is not needed then.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(TMonitor& monitor) : monitor_(monitor) {
    static const bool exitHookSet = std::atexit(&SessionEnd::SaveOnExit) == 0;
    if (!exitHookSet) std::fprintf(stderr, "calidor: the settings cannot be saved if the display goes away\n");
    previous_ = watching;
    watching = this;
    uiThread = std::this_thread::get_id();
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("calidor: no handling of the end signals");
        signalPipe[0] = signalPipe[1] = -1;
    }
    if (signalPipe[0] >= 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::SignalArrived);
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : END_SIGNALS) ::sigaction(sig, &action, nullptr);
    }
#ifndef QT_NO_SESSIONMANAGER
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &SessionEnd::CommitDataRequested);
#endif
}

SessionEnd::~SessionEnd() {
    watching = previous_;
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : END_SIGNALS) ::sigaction(sig, &action, nullptr);
}

void SessionEnd::SignalArrived() {
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    End();
}

#ifndef QT_NO_SESSIONMANAGER
void SessionEnd::CommitDataRequested(QSessionManager&) { End(); }
#endif

void SessionEnd::SaveOnExit() {
    SessionEnd* self = watching;
    if (!self || self->ended_ || std::this_thread::get_id() != uiThread) return;
    self->ended_ = true;
    // Only the save: removing the tray icon would talk to the display.
    try {
        self->monitor_.SaveSettings();
        std::fprintf(stderr, "calidor: ending without a close request; the settings were saved\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calidor: ending without a close request; the settings were not saved: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "calidor: ending without a close request; the settings were not saved\n");
    }
}

void SessionEnd::End() {
    if (ended_) return;
    ended_ = true;
    bool canClose = true;
    try {
        monitor_.FormCloseQuery(&monitor_, canClose);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calidor: the settings were not saved: %s\n", e.what());
        exitCode_ = 1;
    } catch (...) {
        std::fprintf(stderr, "calidor: the settings were not saved\n");
        exitCode_ = 1;
    }
    // A box or dialog that is up would keep its own loop running.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    monitor_.Hide();
    Application->Terminate();
}
