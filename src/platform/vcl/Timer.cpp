// SPDX-License-Identifier: GPL-2.0-or-later
// The periodic timer over QTimer, with the framework's interval rules.
#include <algorithm>
#include <climits>

#include "Controls.h"
#include "Forms.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
    // Precise, so a period is never cut short by Qt's coarse-timer slack.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Elapsed);
    Arm();
}

void TTimer::SetInterval(DWORD ms) {
    if (ms == interval_) return;  // the running period goes on undisturbed
    interval_ = ms;
    Arm();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Arm();
}

bool TTimer::Running() const { return enabled_ && interval_ != 0; }

void TTimer::Arm() {
    timer_.stop();
    if (!Running()) return;
    remaining_ = interval_;
    if (interval_ <= static_cast<DWORD>(INT_MAX)) {
        timer_.setSingleShot(false);
        timer_.start(static_cast<int>(interval_));
    } else {
        // QTimer takes an int: longer periods run as a chain of shorter ones.
        timer_.setSingleShot(true);
        timer_.start(INT_MAX);
    }
}

void TTimer::Elapsed() {
    if (timer_.isSingleShot()) {
        remaining_ -= std::min<quint64>(remaining_, static_cast<quint64>(timer_.interval()));
        if (remaining_ > 0) {
            timer_.start(static_cast<int>(std::min<quint64>(remaining_, INT_MAX)));
            return;
        }
        // The next period starts now, before the handler, as a periodic
        // timer's would; a handler that changes the interval restarts it.
        remaining_ = interval_;
        timer_.start(INT_MAX);
    }
    FireTimerHandler([this] { OnTimer(this); });
}
