#include "GiveUpRoot.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rawports/PortGrant.h"

namespace {

// Debian's nobody and nogroup, and the kernel's overflow ids: an account that
// owns no file. Taken as numbers: a static tool reads no account database,
// and a rescue shell or an initramfs may have none.
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

bool Failed(const char* step, std::string* why) {
    *why = std::string(step) + ": " + std::strerror(errno);
    return false;
}

// The raw system calls: a statically linked tool needs no libcap for them.
bool KeepOnlyGrantCapabilities() {
    constexpr __u32 kKept = (1u << CAP_SYS_RAWIO) | (1u << CAP_SETPCAP);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[0].effective = kKept;
    data[0].permitted = kKept;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Any capability in the effective, permitted or inheritable set (unknown
// counts as held).
bool HoldsCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return true;
    for (const auto& word : data)
        if (word.effective || word.permitted || word.inheritable) return true;
    return false;
}

}  // namespace

bool RunsAsRoot() {
    uid_t real, effective, saved;
    return ::getresuid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
}

bool RunsPrivileged() {
    gid_t real, effective, saved;
    const bool rootGroup = ::getresgid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
    return RunsAsRoot() || rootGroup || HoldsPrivilege();
}

bool LeaveRoot(std::string* why) {
    // Capabilities survive the change of user only with keep-caps set; the
    // ones the grant needs are then made effective again.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return Failed("prctl(PR_SET_KEEPCAPS)", why);
    if (::setgroups(0, nullptr) != 0) return Failed("setgroups", why);
    if (::setresgid(kNobodyGid, kNobodyGid, kNobodyGid) != 0) return Failed("setresgid", why);
    if (::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0) return Failed("setresuid", why);
    if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0) return Failed("prctl(PR_SET_KEEPCAPS)", why);
    if (!KeepOnlyGrantCapabilities()) return Failed("capset", why);
    return true;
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
    if (::getgroups(0, nullptr) != 0) {
        *why = "supplementary groups are still held";
        return false;
    }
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
