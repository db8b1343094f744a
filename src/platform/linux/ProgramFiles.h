// SPDX-License-Identifier: GPL-2.0-or-later
// Program files of the running process: its own, and the ones it starts.
#pragma once

#include <string>

// The running program's file (/proc/self/exe); empty when it cannot be told.
std::string OwnProgramPath();

// Whether path is a regular file this process may execute.
bool IsExecutableFile(const std::string& path);
