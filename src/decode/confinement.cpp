// SPDX-License-Identifier: GPL-3.0-or-later
#include "confinement.h"

#include "picture_io/decoding_protocol.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ramkor::decoding {

namespace {

constexpr std::uint64_t WorkingBudget = std::uint64_t{512} << 20;
std::uint64_t inputBytes = 0; // the mapped file counts against the limit too

std::uint64_t halfTheMachine()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{4} << 30;
    return static_cast<std::uint64_t>(pages) / 2 * static_cast<std::uint64_t>(pageSize);
}

// The system calls decoding needs: memory, reading its input, writing its block and
// socket, threads and their locks, time, signals of its own, and ending.
constexpr int Allowed[] = {
    SCMP_SYS(read),
    SCMP_SYS(pread64),
    SCMP_SYS(readv),
    SCMP_SYS(write),
    SCMP_SYS(pwrite64),
    SCMP_SYS(writev),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(fcntl),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(brk),
    SCMP_SYS(memfd_create),
    SCMP_SYS(ftruncate),
    SCMP_SYS(fallocate),
    SCMP_SYS(sendmsg),
    SCMP_SYS(recvmsg),
    SCMP_SYS(recvfrom),
    SCMP_SYS(sendto),
    SCMP_SYS(futex),
    SCMP_SYS(clone),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getrandom),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(tgkill),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(nanosleep),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(sysinfo),
    SCMP_SYS(prlimit64),
    SCMP_SYS(getrlimit),
    SCMP_SYS(membarrier),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

bool installFilter()
{
    // Anything not named here ends the process (SIGSYS).
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    for (const int call : Allowed)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // Libraries that name their threads may; no other prctl.
    // (The comparison spelled out: libseccomp's SCMP_A0 is a C compound literal.)
    const scmp_arg_cmp setName{0, SCMP_CMP_EQ, PR_SET_NAME, 0};
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, setName) == 0;
    // Files are refused rather than fatal: a library that looks for a setting on disk
    // goes on without it, and nothing is read.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
    // glibc starts threads with clone3 and falls back to clone, whose flags the filter
    // can see.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool confine()
{
    // Nothing inherited but the socket and the input.
    if (::syscall(SYS_close_range, SocketDescriptor + 1, ~0U, 0) != 0)
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    if (sanitized())
        return true;
    // The budget until a picture is sized; allowPicture raises the soft limit up to the
    // hard one, which nothing in this process can raise again.
    const std::uint64_t hard = halfTheMachine();
    const rlimit memory{std::min(WorkingBudget, hard), hard};
    if (::setrlimit(RLIMIT_AS, &memory) != 0)
        return false;
    return installFilter();
}

void limitJob(std::uint64_t cpuSeconds, std::uint64_t input)
{
    // The soft limit ends the decoder with SIGXCPU; a second later the hard one kills it.
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    inputBytes = input;
    allowPicture(0);
}

void allowPicture(std::uint64_t bytes)
{
    if (sanitized())
        return;
    rlimit memory{};
    if (::getrlimit(RLIMIT_AS, &memory) != 0)
        return;
    const std::uint64_t base = WorkingBudget + inputBytes;
    const std::uint64_t wanted =
        base >= memory.rlim_max || bytes > (memory.rlim_max - base) / 4 ? memory.rlim_max : 4 * bytes + base;
    memory.rlim_cur = std::max<rlim_t>(memory.rlim_cur, std::min<rlim_t>(wanted, memory.rlim_max));
    ::setrlimit(RLIMIT_AS, &memory);
}

} // namespace ramkor::decoding
