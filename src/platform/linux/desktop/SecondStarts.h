// SPDX-License-Identifier: GPL-2.0-or-later
// Requests of later starts of the program by the same user, taken on the
// single-instance marker while the program runs: a desktop without a tray
// leaves a second start as the only way back to a hidden window.
#pragma once

#include <QObject>
#include <QSocketDescriptor>
#include <QSocketNotifier>
#include <map>
#include <memory>

class SecondStarts : public QObject {
    Q_OBJECT
public:
    // listeningSocket: InstanceLock::RequestSocket(); -1 takes nothing.
    explicit SecondStarts(int listeningSocket);
    ~SecondStarts() override;

signals:
    void ShowWindowRequested();

private:
    void OnConnection();
    void OnRequest(QSocketDescriptor connection);
    void Forget(int connection);

    int listening_;
    std::unique_ptr<QSocketNotifier> incoming_;
    // A request may arrive after its connection is taken: each waits here.
    std::map<int, std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)>> pending_;
};
