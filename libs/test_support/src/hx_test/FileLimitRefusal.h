// hx::test::refuseFileLimitChanges: from the call on, the calling process, its threads and the
// programs it execs are refused (EPERM) every change of their open-file limit, through a seccomp
// filter that can never be lifted; reading the limits and changing other limits still work. For a
// forked child of a test, between fork and exec. Whether the filter is in place.
#pragma once

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace hx::test {

inline bool refuseFileLimitChanges()
{
#if defined(__x86_64__)
    constexpr unsigned cArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned cArch = AUDIT_ARCH_AARCH64;
#endif
    // The low and high halves of a system call's argument (little endian).
    constexpr unsigned cLow[]
        = { offsetof(seccomp_data, args), offsetof(seccomp_data, args) + 8, offsetof(seccomp_data, args) + 16 };
    constexpr unsigned cNewLimitHigh = offsetof(seccomp_data, args) + 20;
    // prlimit64(pid, resource, new, old) with a new limit, and setrlimit(resource, new), for
    // RLIMIT_NOFILE: refused. Jumps count the instructions after the next one.
    sock_filter program[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, cArch, 0, 11),
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prlimit64, 0, 6),
        /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, cLow[1]),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RLIMIT_NOFILE, 0, 7),
        /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, cLow[2]),
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 6),
        /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, cNewLimitHigh),
        /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 3, 4),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setrlimit, 0, 2),
        /* 11 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, cLow[0]),
        /* 12 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RLIMIT_NOFILE, 1, 0),
        /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 14 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    sock_fprog const filter { static_cast<unsigned short>(sizeof program / sizeof program[0]), program };
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace hx::test
