// SPDX-License-Identifier: GPL-2.0-or-later
// The private session of the host tests: the configuration of a private
// D-Bus bus and a private X display (their processes are ChildProcesses).
#pragma once

#include <string>

#include "ChildProcess.h"
#include "TempFiles.h"

// The configuration of a test's private D-Bus bus of type ("system" or
// "session") listening on socket, from tests/fakes/private-bus.conf.in.
std::string PrivateBusConfig(const std::string& type, const std::string& socket);

// A private X display for the tests of this program: Xvfb on a free number,
// made DISPLAY, with Qt's xcb platform. False (said on stderr) when it did
// not start.
bool StartPrivateDisplay(ChildProcess& xvfb);
