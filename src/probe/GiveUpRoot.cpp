// SPDX-License-Identifier: GPL-2.0-or-later
#include "GiveUpRoot.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rawports/PortGrant.h"

namespace {

// Reads errno, so it must run right after the call that failed; returning false lets callers write
// return Failed(...).
bool Failed(const char* step, std::string* why) {
    *why = std::string(step) + ": " + std::strerror(errno);
    return false;
}

// Any capability in the effective, permitted or inheritable set (unknown
// counts as held).
bool HoldsCapability() {
    // Version 3 with pid 0 asks for the calling thread's sets, filling _LINUX_CAPABILITY_U32S_3
    // words of each.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return true;
    for (const auto& word : data)
        if (word.effective || word.permitted || word.inheritable) return true;
    return false;
}

}  // namespace

// A failed getresuid counts as root, as does 0 in any of the real, effective or saved ids.
bool RunsAsRoot() {
    uid_t real, effective, saved;
    return ::getresuid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
}

bool RunsPrivileged() {
    gid_t real, effective, saved;
    // The same rule holds for the group ids; a failure reading them counts as the root group.
    const bool rootGroup = ::getresgid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
    return RunsAsRoot() || rootGroup || HoldsPrivilege();
}

bool RootIsGone(std::string* why) {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0) return Failed("getresuid", why);
    if (::getresgid(&rgid, &egid, &sgid) != 0) return Failed("getresgid", why);
    if (ruid == 0 || euid == 0 || suid == 0 || rgid == 0 || egid == 0 || sgid == 0) {
        *why = "a user or group id is still 0";
        return false;
    }
    // getgroups with size 0 returns the count; any nonzero result, including -1 for a failure,
    // fails the check.
    if (::getgroups(0, nullptr) != 0) {
        *why = "supplementary groups are still held";
        return false;
    }
    // Asking for uid 0 back is the test: success means root could be regained.
    if (::setresuid(0, 0, 0) == 0) {
        *why = "uid 0 could be had back";
        return false;
    }
    if (HoldsCapability()) {
        *why = "a capability is still held";
        return false;
    }
    return true;
}

std::string Identity() {
    const int groups = ::getgroups(0, nullptr);
    return "uid " + std::to_string(::geteuid()) + ", gid " + std::to_string(::getegid()) + ", " +
           (groups == 0 ? std::string("no supplementary group") : std::to_string(groups) + " supplementary groups");
}
