// SPDX-License-Identifier: GPL-2.0-or-later
// The main() of the tests that need a display of their own (the tray tests):
// listing the tests needs none; otherwise the tests run on a private display
// (StartPrivateDisplay) under a QApplication, which `adjust` may set up
// first. Returns main's status.
#pragma once

#include <QApplication>
#include <functional>

int RunOnPrivateDisplay(int argc, char** argv, const std::function<void(QApplication&)>& adjust = nullptr);
