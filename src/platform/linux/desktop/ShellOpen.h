// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's default action for an address (a web page, a "mailto:" link):
// the desktop's opener, xdg-open, started with the address as its one
// argument. No shell ever sees the address, so nothing in it is interpreted.
//
// CALIDOR_OPENER names another opener program (tests point it at a script
// that records what it was given); unset, it is xdg-open, found on PATH.
#pragma once

#include <string>

#include "platform/win32/Win32.h"

// ShellExecuteA's error for a program that cannot be found.
constexpr HINSTANCE SE_ERR_FNF{2};
// Any value above 32 tells ShellExecuteA's caller that the program started.
constexpr HINSTANCE SE_STARTED{33};

// Starts the opener on address without waiting for it; the opener is a
// grandchild of ours that init adopts, so no zombie is ever left behind.
// Returns SE_STARTED once the opener's program has been exec'ed, SE_ERR_FNF
// when it cannot be found or executed.
HINSTANCE ShellOpenAddress(const std::string& address);

// The opener's program path: CALIDOR_OPENER when set, else xdg-open; a bare
// name is looked up on PATH. Empty when it cannot be found.
std::string ShellOpenerPath();
