// SPDX-License-Identifier: GPL-2.0-or-later
// What the guest checks of the SMBus's root side do as a local user would,
// where busybox has no applet for it (a static program, run in the QEMU
// guest's initramfs):
//
//   smbus-guest-tool try-lock <file>       open and take an exclusive flock
//                                          at once: "locked", "busy" or
//                                          "cannot open: <why>"
//   smbus-guest-tool hold <file> <ready>   take the flock (waiting), write
//                                          its pid to <ready>, hold it until
//                                          killed
//   smbus-guest-tool config-reads <config> <count> <stop>
//                                          read the first 64 bytes of a PCI
//                                          function's sysfs config (what any
//                                          user may) at least <count> times
//                                          and until <stop> exists; every
//                                          read must equal the first
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int TryLock(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("cannot open: %s\n", std::strerror(errno));
        return 1;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    std::printf("%s\n", locked ? "locked" : "busy");
    return locked ? 0 : 1;
}

int Hold(const char* path, const char* ready) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::printf("cannot hold: %s\n", std::strerror(errno));
        return 1;
    }
    // Written whole under another name, then renamed: whoever sees <ready>
    // reads the whole pid.
    const std::string partial = std::string(ready) + ".partial";
    if (FILE* mark = std::fopen(partial.c_str(), "w")) {
        std::fprintf(mark, "%d\n", static_cast<int>(::getpid()));
        std::fclose(mark);
        std::rename(partial.c_str(), ready);
    }
    for (;;) ::pause();
}

int ConfigReads(const char* path, long count, const char* stop) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    unsigned char first[64], now[64];
    if (fd < 0 || ::pread(fd, first, sizeof first, 0) != sizeof first) {
        std::printf("cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::printf("config reads started\n");
    std::fflush(stdout);
    long reads = 0, wrong = 0;
    while (reads < count || ::access(stop, F_OK) != 0) {
        const ssize_t n = ::pread(fd, now, sizeof now, 0);
        ++reads;
        if (n == sizeof now && std::memcmp(first, now, sizeof now) == 0) continue;
        if (++wrong <= 5) {
            for (size_t i = 0; i < sizeof now; i += 4)
                if (std::memcmp(first + i, now + i, 4) != 0)
                    std::printf("wrong read %ld at 0x%02zx: %02x%02x%02x%02x\n", reads, i, now[i + 3], now[i + 2],
                                now[i + 1], now[i]);
        }
    }
    std::printf("config reads: %ld wrong: %ld\n", reads, wrong);
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "try-lock" && argc == 3) return TryLock(argv[2]);
    if (what == "hold" && argc == 4) return Hold(argv[2], argv[3]);
    if (what == "config-reads" && argc == 5) return ConfigReads(argv[2], std::atol(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: smbus-guest-tool try-lock|hold|config-reads ...\n");
    return 64;
}
