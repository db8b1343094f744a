// SPDX-License-Identifier: GPL-2.0-or-later
// Small helpers shared by the sensor tests.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFiles.h"

// On a kernel with iopl, a root test process would really get the port grant
// (and drop its capabilities); the cases that show the refusal run only where
// the kernel offers none.
inline bool KernelHasIopl() { return ::syscall(SYS_iopl, 0) == 0; }

// Replaces a file's contents the way another process would: write and rename.
inline void WriteFileAtomically(const std::string& path, const std::string& contents) {
    const std::string temp = path + ".new";
    std::ofstream(temp, std::ios::trunc) << contents;
    std::filesystem::rename(temp, path);
}
