// SPDX-License-Identifier: GPL-2.0-or-later
#include "SysRoot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace {

std::string Root() {
    const char* root = std::getenv(SYSROOT_SETTING);
    std::string text = root ? root : "";
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string SysPath(const std::string& relative) { return Root() + "/sys/" + relative; }

std::string DevPath(const std::string& relative) { return Root() + "/dev/" + relative; }

std::optional<std::string> ReadAttribute(const std::string& path) {
    // O_NONBLOCK: a fake tree may hold a fifo where the attribute should be.
    // O_NOFOLLOW: a sysfs attribute is never a link; one in its place points
    // at something that is not the kernel's.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
    std::string text(buffer, static_cast<size_t>(n));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::vector<std::pair<unsigned long, std::filesystem::path>> NumberedEntries(const std::filesystem::path& folder,
                                                                             std::string_view prefix) {
    std::vector<std::pair<unsigned long, std::filesystem::path>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        // Digits only: no sign, no blanks, nothing after them.
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        unsigned long number = 0;
        const auto [end, failed] = std::from_chars(first, last, number, 10);
        if (failed == std::errc() && end == last) found.emplace_back(number, entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}
