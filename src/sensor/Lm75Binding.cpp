// SPDX-License-Identifier: GPL-2.0-or-later
#include "Lm75Binding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLm75Driver = "lm75";
// The driver binds within the write when its module is loaded; the bound
// covers a slow machine.
constexpr int kDriverPolls = 20;
constexpr std::chrono::milliseconds kDriverPollInterval{50};

// O_NOFOLLOW: the adapter's own attribute, never a file a link points at;
// O_NONBLOCK: a fake tree's fifo in its place does not hang the probe.
int OpenForWriting(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

bool WriteLine(int fd, const std::string& line) {
    return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string Hex(BYTE client) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", client);
    return text;
}

}  // namespace

bool ClientAt(const KernelAdapter& adapter, BYTE client) {
    std::error_code error;
    return fs::exists(ClientFolderOf(adapter, client), error);
}

Lm75Binder::Lm75Binder(const KernelAdapter& adapter)
    : adapter_(adapter),
      newDevice_(OpenForWriting(fs::path(adapter.folder) / "new_device")),
      deleteDevice_(OpenForWriting(fs::path(adapter.folder) / "delete_device")) {}

Lm75Binder::~Lm75Binder() {
    if (newDevice_ >= 0) ::close(newDevice_);
    if (deleteDevice_ >= 0) ::close(deleteDevice_);
}

Lm75BindResult Lm75Binder::Bind(BYTE client, std::string* why) {
    if (!WriteLine(newDevice_, std::string(kLm75Driver) + " " + Hex(client) + "\n")) {
        *why = "the kernel refused a new lm75 device at " + Hex(client) + ": " + std::strerror(errno);
        return Lm75BindResult::Refused;
    }
    const std::string folder = ClientFolderOf(adapter_, client);
    for (int poll = 0; poll < kDriverPolls; ++poll) {
        if (DriverOf(folder) == kLm75Driver) return Lm75BindResult::Bound;
        std::this_thread::sleep_for(kDriverPollInterval);
    }
    // A device no driver takes would keep the address busy for i2c-dev.
    *why = "no driver took the new lm75 device at " + Hex(client) + " (is the lm75 module loaded? modprobe lm75)";
    if (deleteDevice_ < 0)
        *why += "; it stays: delete_device could not be opened";
    else if (!WriteLine(deleteDevice_, Hex(client) + "\n"))
        *why += "; removing it again failed: " + std::string(std::strerror(errno));
    return Lm75BindResult::NoDriver;
}
