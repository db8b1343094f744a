// SPDX-License-Identifier: GPL-2.0-or-later
#include "MilliDegreeFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Far more than any number of milli-degrees with blanks around it.
constexpr size_t kLongestReading = 63;

}  // namespace

std::optional<std::string> ReadMilliDegreeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buffer[kLongestReading + 1];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0 || n > static_cast<ssize_t>(kLongestReading)) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}
