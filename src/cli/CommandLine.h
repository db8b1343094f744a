// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own command-line options (--version, --help), answered before
// anything reaches for a display, so that they work on a console, over ssh
// and in a package's tests.
#pragma once

#include <cstdio>
#include <optional>

// The exit status when argv asked for an answer (printed to out) or held an
// option neither Calidor nor Qt knows (said on err); nothing when the
// program is to start. Qt's own options (-platform, -display, -session, ...)
// pass through to QApplication.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err);
