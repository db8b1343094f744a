// SPDX-License-Identifier: GPL-2.0-or-later
// What the tray menu's dialogs ask of the window whose menu opened them (the
// monitor), beyond the settings fields they edit through a reference.
#pragma once

#include "platform/win32/Windows.h"

class DialogOpener {
public:
    // An always-on-top opener leaves the topmost band while a dialog is up,
    // so that the dialog can cover it, and comes back to it afterwards.
    virtual void SetTopMost() = 0;
    virtual void SetNoTopMost() = 0;

    // The dialog has closed, whichever way it ended: the menu command that
    // opened it may open it again.
    virtual void SettingClosed() = 0;
    virtual void AboutClosed() = 0;

    // The sampling period in milliseconds. A new period restarts the
    // sampling at once; the period running leaves it alone.
    virtual DWORD SamplingInterval() const = 0;
    virtual void SetSamplingInterval(DWORD milliseconds) = 0;

    // Whether the program starts at log-on. Setting it takes the choice and
    // then writes or removes the log-on entry, which may raise.
    virtual bool StartsAtLogOn() const = 0;
    virtual void SetStartsAtLogOn(bool enable) = 0;

    // "Ok" has stored the edited settings: the working values follow them,
    // the temperature adjustment when a processor type was chosen, then the
    // SMBus host.
    virtual void SettingsCommitted(bool cpuTypeChosen) = 0;

protected:
    ~DialogOpener() = default;
};
