// SPDX-License-Identifier: GPL-2.0-or-later
// calidor-smbus-record: the root step the udev rule runs when the PIIX4's
// power-management function appears. It looks at every PIIX4 function 3 on
// PCI bus 0 the way the kernel's i2c-piix4 decides whether to drive one,
// through the kernel's own configuration access (sysfs `config`), and keeps
// what it found in /run/calidor/smbus-hosts for the port helper, which thus
// never selects a configuration register through ports 0xCF8/0xCFC. It also
// makes the SMBus lock there when tmpfiles.d has not.
//
// It takes no argument and reads nothing from its environment; it writes
// only in root's folder /run/calidor, never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "sensor/SmbusHostRecord.h"
#include "sensor/SmbusHostSurvey.h"

namespace {

constexpr const char* kGroup = "calidor-ports";
constexpr const char* kRecordTemporary = "smbus-hosts.new";

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "calidor-smbus-record: %s\n", why.c_str());
    std::exit(1);
}

// The system group's id from /etc/group, -1 without one. The group is a
// local system group (addgroup --system), so the file is where it is, and a
// static program needs no name service for it.
gid_t GroupId(const char* name) {
    std::ifstream groups("/etc/group");
    for (std::string line; std::getline(groups, line);) {
        std::istringstream fields(line);
        std::string group, password, id;
        if (std::getline(fields, group, ':') && group == name && std::getline(fields, password, ':') &&
            std::getline(fields, id, ':') && !id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
            return static_cast<gid_t>(std::stoul(id));
    }
    return static_cast<gid_t>(-1);
}

// /run/calidor, made or found root's and writable by root alone.
int RunFolder() {
    if (::mkdir(SMBUS_RUN_DIR, 0755) != 0 && errno != EEXIST)
        Fail(std::string("cannot make ") + SMBUS_RUN_DIR + ": " + std::strerror(errno));
    const int fd = ::open(SMBUS_RUN_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail(std::string("cannot open ") + SMBUS_RUN_DIR + ": " + std::strerror(errno));
    std::string why;
    if (!IsRootsAlone(fd, std::string("the folder ") + SMBUS_RUN_DIR, &why)) Fail(why + "; nothing written");
    return fd;
}

// The bus lock, as tmpfiles.d makes it: root's, opened by root and the group
// alone (root alone while the group does not exist).
void MakeLock(int folder) {
    const int fd = ::openat(folder, SMBUS_LOCK_NAME, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) Fail(std::string("cannot make the SMBus lock: ") + std::strerror(errno));
    struct stat st;
    const gid_t group = GroupId(kGroup);
    const bool grouped = group != static_cast<gid_t>(-1);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("the SMBus lock is not a regular file");
    if (::fchown(fd, 0, grouped ? group : 0) != 0 || ::fchmod(fd, grouped ? 0640 : 0600) != 0)
        Fail(std::string("cannot give the SMBus lock to root and ") + kGroup + ": " + std::strerror(errno));
    ::close(fd);
}

void WriteRecord(int folder, const std::string& text) {
    const int fd = ::openat(folder, kRecordTemporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) Fail(std::string("cannot write the record: ") + std::strerror(errno));
    // The file is world-readable: it names ports every user's lspci could
    // show root, and the verdicts; the helper runs as its caller.
    bool ok = ::fchown(fd, 0, 0) == 0 && ::fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    const int error = errno;
    if (::close(fd) != 0) ok = false;
    // Renamed whole into place: a reader sees the old record or the new one.
    if (!ok || ::renameat(folder, kRecordTemporary, folder, SMBUS_HOST_RECORD_NAME) != 0) {
        ::unlinkat(folder, kRecordTemporary, 0);
        Fail(std::string("cannot write the record: ") + std::strerror(ok ? errno : error));
    }
}

}  // namespace

int main(int argc, char**) {
    ::clearenv();
    ::umask(022);
    if (argc > 1) Fail("takes no argument");
    if (::geteuid() != 0) Fail("run by root alone (the udev rule runs it)");
    const std::string bootId = CurrentBootId();
    if (bootId.empty()) Fail("cannot read the kernel's boot id");
    const int folder = RunFolder();
    MakeLock(folder);
    const SmbusHostRecord record = SurveySmbusHosts("/sys", ReadIoPortClaims(), bootId);
    WriteRecord(folder, FormatSmbusHostRecord(record));
    for (const SmbusHostEntry& entry : record.hosts) {
        if (entry.refusal.empty())
            std::printf("calidor-smbus-record: PIIX4 at device %d: SMBus host at 0x%04x\n", entry.device, entry.base);
        else
            std::printf("calidor-smbus-record: PIIX4 at device %d: not used: %s\n", entry.device, entry.refusal.c_str());
    }
    return 0;
}
