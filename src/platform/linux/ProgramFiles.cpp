// SPDX-License-Identifier: GPL-2.0-or-later
#include "ProgramFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

std::string OwnProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink writes no terminator, so the length comes from n. A result that fills the whole
    // buffer may be cut short, so it is refused as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
    return std::string(path, static_cast<size_t>(n));
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to such a file counts too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
