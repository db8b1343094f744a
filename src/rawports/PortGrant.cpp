#include "PortGrant.h"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/win32/ProgramFiles.h"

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

// Nothing but the I/O privilege level is kept. While CAP_SETPCAP is still
// there: a root process must not regain capabilities by exec'ing something,
// and the bounding set is emptied; then the ambient set, then the effective,
// permitted and inheritable sets together. Steps the process is not permitted
// to take (no CAP_SETPCAP under a file capability) are skipped.
void DropEveryCapability() {
    ::prctl(PR_SET_SECUREBITS,
            SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED, 0, 0, 0);
    for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    Capset(&header, data);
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

bool AcquirePortGrant(std::string* why) {
    if (granted) return true;
    if (Iopl(IOPL_ALL_PORTS) != 0) {
        if (why) *why = Explain(errno);
        return false;
    }
    granted = true;
    DropEveryCapability();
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

void DropEveryPrivilege() {
    DropEveryCapability();
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}
