// SPDX-License-Identifier: GPL-2.0-or-later
// Ending when the system asks: SIGTERM, SIGINT, SIGHUP and the end of the
// desktop session run the monitor's close query, as "Exit" does, so the
// settings are saved, and then end the message loop.
//
// Nobody is there to answer a box at such an end: a save that fails is
// reported on stderr and makes the exit status 1.
//
// The process can also be ended under the program: Qt's X11 platform calls
// exit(1) from inside the message loop when the connection to the X server
// breaks (a session without a session manager, XWayland ending). The exit
// path then saves the settings from memory as the close query would, without
// touching the display, which is gone.
#pragma once

#include <QObject>

class QSessionManager;
class QSocketNotifier;
class TMonitor;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; until the message loop runs they wait.
    explicit SessionEnd(TMonitor& monitor);
    // Gives the signals back their default handling.
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // 0, or 1 when the system asked and the settings could not be saved.
    int ExitCode() const { return exitCode_; }

    // Runs the close query without a box and ends the message loop. Runs
    // once; later requests find the program ending already.
    void End();

private:
    void SignalArrived();
    // From the exit path, while this object still watches the program.
    static void SaveOnExit();
#ifndef QT_NO_SESSIONMANAGER
    void CommitDataRequested(QSessionManager& manager);
#endif

    TMonitor& monitor_;
    QSocketNotifier* notifier_ = nullptr;
    int exitCode_ = 0;
    bool ended_ = false;
    SessionEnd* previous_ = nullptr;
};
