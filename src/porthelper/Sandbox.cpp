// SPDX-License-Identifier: GPL-2.0-or-later
#include "Sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// The filter sees the system call numbers and the audit architecture of the
// ABI the helper is built for: the package is built for amd64 and i386.
#if defined(__x86_64__)
constexpr __u32 kAuditArch = AUDIT_ARCH_X86_64;
// glibc's malloc maps with mmap.
constexpr __u32 kMmapCall = SYS_mmap;
// System call numbers at or above this bit are the x32 ABI's, which the
// x86-64 architecture value also covers.
constexpr __u32 X32_SYSCALL_BIT = 0x40000000u;
#elif defined(__i386__)
constexpr __u32 kAuditArch = AUDIT_ARCH_I386;
// glibc maps with mmap2, whose arguments the filter sees; old_mmap passes
// them in memory and is not allowed at all.
constexpr __u32 kMmapCall = SYS_mmap2;
#else
#error "the port helper's system call filter is written for x86-64 and i386"
#endif

constexpr __u32 kArchOffset = offsetof(struct seccomp_data, arch);
constexpr __u32 kNumberOffset = offsetof(struct seccomp_data, nr);
// The low half of the third argument (mmap's prot), little-endian.
constexpr __u32 kThirdArgumentOffset = offsetof(struct seccomp_data, args) + 2 * sizeof(__u64);

sock_filter Statement(__u16 code, __u32 k) { return BPF_STMT(code, k); }
sock_filter Jump(__u16 code, __u32 k, __u8 ifTrue, __u8 ifFalse) { return BPF_JUMP(code, k, ifTrue, ifFalse); }

std::vector<sock_filter> FilterProgram(const std::vector<int>& allowed) {
    const sock_filter allow = Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_filter kill = Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    std::vector<sock_filter> program{
        Statement(BPF_LD | BPF_W | BPF_ABS, kArchOffset),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        kill,
        Statement(BPF_LD | BPF_W | BPF_ABS, kNumberOffset),
    };
#ifdef __x86_64__
    program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, X32_SYSCALL_BIT, 0, 1));
    program.push_back(kill);
#endif
    for (int call : allowed) {
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
        program.push_back(allow);
    }
    // malloc's mmap, never an executable mapping.
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kMmapCall, 0, 3));
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kThirdArgumentOffset));
    program.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 1, 0));
    program.push_back(allow);
    program.push_back(kill);
    return program;
}

}  // namespace

bool MakeNonDumpable(std::string* why) {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *why = std::string("prctl(PR_SET_DUMPABLE): ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<int> LoopSystemCalls() {
    std::vector<int> calls{SYS_read,          SYS_write,        SYS_flock,         SYS_nanosleep, SYS_clock_nanosleep,
                           SYS_brk,           SYS_munmap,       SYS_clock_gettime, SYS_close,     SYS_rt_sigreturn,
                           SYS_restart_syscall, SYS_exit,       SYS_exit_group,
                           // a kernel driver bound to the PIIX4, looked for
                           // in folders opened before the filter
                           SYS_readlinkat};
#ifdef __i386__
    // The same clock and sleep with 64-bit times, which an i386 glibc built
    // for 64-bit time calls instead (Debian 12's still calls the old ones):
    // they can do nothing the old calls cannot.
    calls.insert(calls.end(), {SYS_clock_gettime64, SYS_clock_nanosleep_time64});
#endif
    return calls;
}

bool InstallSyscallFilter(const std::vector<int>& allowed, std::string* why) {
    std::vector<int> calls = allowed;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build's runtime checks memory it is handed by writing it
    // to a pipe of its own, and takes down its signal stack at _exit; the
    // filter of the uninstrumented helper stays as it is.
    calls.push_back(SYS_pipe2);
    calls.push_back(SYS_sigaltstack);
#endif
    std::vector<sock_filter> program = FilterProgram(calls);
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0) {
        *why = std::string("prctl(PR_SET_SECCOMP): ") + std::strerror(errno);
        return false;
    }
    return true;
}
