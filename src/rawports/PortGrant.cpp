// SPDX-License-Identifier: GPL-2.0-or-later
#include "PortGrant.h"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/ProgramFiles.h"

namespace {

constexpr int IOPL_ALL_PORTS = 3;

bool granted = false;

// The raw system calls: a statically linked tool needs no libcap for them.
long Iopl(int level) { return ::syscall(SYS_iopl, level); }

int Capset(cap_user_header_t header, cap_user_data_t data) {
    return static_cast<int>(::syscall(SYS_capset, header, data));
}

int Capget(cap_user_header_t header, cap_user_data_t data) {
    return static_cast<int>(::syscall(SYS_capget, header, data));
}

bool Failed(std::string* why, const char* step) {
    if (why) *why = std::string(step) + ": " + std::strerror(errno);
    return false;
}

bool HoldsEffective(const __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3], int cap) {
    return data[cap / 32].effective & (1u << (cap % 32));
}

// A root process must not regain capabilities by exec'ing something, and the
// bounding set is emptied: both need CAP_SETPCAP, which only root has here.
// Without it (a file capability) neither can be changed, and no_new_privs
// then keeps any exec from gaining what the bounding set still allows.
bool LimitFutureCapabilities(std::string* why) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (Capget(&header, data) != 0) return Failed(why, "capget");
    if (!HoldsEffective(data, CAP_SETPCAP)) return true;
    if (::prctl(PR_SET_SECUREBITS,
                SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED, 0, 0,
                0) != 0)
        return Failed(why, "prctl(PR_SET_SECUREBITS)");
    for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return Failed(why, "prctl(PR_CAPBSET_DROP)");
    return true;
}

// Nothing but the I/O privilege level is kept: the bounding set first (while
// CAP_SETPCAP is there), then the ambient set, then the effective, permitted
// and inheritable sets together, and the result is read back.
bool DropEveryCapability(std::string* why) {
    if (!LimitFutureCapabilities(why)) return false;
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return Failed(why, "prctl(PR_CAP_AMBIENT_CLEAR_ALL)");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (Capset(&header, data) != 0) return Failed(why, "capset");
    if (Capget(&header, data) != 0) return Failed(why, "capget");
    for (const auto& word : data) {
        if (word.effective || word.permitted || word.inheritable) {
            if (why) *why = "capset: capabilities remain after dropping them";
            return false;
        }
    }
    return true;
}

std::string Explain(int error) {
    std::string why = std::string("iopl: ") + std::strerror(error);
    if (error == EPERM) {
        std::string self = OwnProgramPath();
        if (self.empty()) self = "this program";
        return why + " - " + self + " has no cap_sys_rawio; grant it with `sudo setcap cap_sys_rawio+ep " + self +
               "`, or run it as root";
    }
    if (error == ENOSYS || error == EINVAL)
        return why + " - this kernel offers no port access (built without CONFIG_X86_IOPL_IOPERM)";
    return why;
}

}  // namespace

bool TakePortGrant(std::string* why) {
    if (granted) return true;
    if (Iopl(IOPL_ALL_PORTS) != 0) {
        if (why) *why = Explain(errno);
        return false;
    }
    granted = true;
    return true;
}

bool AcquirePortGrant(std::string* why) {
    if (!TakePortGrant(why)) return false;
    std::string failure;
    if (!DropEveryCapability(&failure)) {
        // Port access with a capability left is not a grant to use.
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure.c_str());
        std::abort();
    }
    return true;
}

bool PortGrantHeld() { return granted; }

bool HoldsPrivilege() {
    if (::getauxval(AT_SECURE)) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (Capget(&header, data) != 0) return true;  // unknown: assume the worst
    for (const auto& word : data)
        if (word.effective || word.permitted) return true;
    return false;
}

bool DropEveryPrivilege(std::string* why) {
    if (!DropEveryCapability(why)) return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed(why, "prctl(PR_SET_NO_NEW_PRIVS)");
    return true;
}

bool GiveUpEveryPrivilege(std::string* why) {
    return LimitFutureCapabilities(why) && LeaveRootUser(why) && DropEveryPrivilege(why);
}

bool LeaveRootUser(std::string* why) {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return Failed(why, "getresuid");
    if (ruid != 0 && euid != 0 && suid != 0 && rgid != 0 && egid != 0 && sgid != 0) return true;
    if (::setgroups(0, nullptr) != 0) return Failed(why, "setgroups");
    if (::setresgid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) return Failed(why, "setresgid");
    if (::setresuid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) return Failed(why, "setresuid");
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return Failed(why, "getresuid");
    if (ruid != UNPRIVILEGED_ID || euid != UNPRIVILEGED_ID || suid != UNPRIVILEGED_ID || rgid != UNPRIVILEGED_ID ||
        egid != UNPRIVILEGED_ID || sgid != UNPRIVILEGED_ID || ::getgroups(0, nullptr) != 0) {
        if (why) *why = "setresuid: still not the unprivileged user after the change";
        return false;
    }
    return true;
}
