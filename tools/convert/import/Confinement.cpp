// The importing child's confinement: Landlock for the files it may read, a
// seccomp filter (libseccomp) for what it may do at all. See Confinement.h.
#include "Confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_CONFINED_SANITIZER 1
#endif
#endif

namespace {

SChildStatus* gConfinedStatus = nullptr;
pid_t gConfinedPid = 0;

// ---- Landlock ----

// The access rights of each Landlock version, by their kernel values, so
// that headers older than the running kernel do not matter.
const uint64_t kFsRightsAbi1 = (1ull << 13) - 1;  // execute ... make_sym
const uint64_t kFsRefer = 1ull << 13;             // version 2
const uint64_t kFsTruncate = 1ull << 14;          // version 3
const uint64_t kFsIoctlDev = 1ull << 15;          // version 5
const uint64_t kNetTcp = 3;                       // version 4: bind and connect
const uint64_t kScopeAll = 3;                     // version 6: abstract sockets, signals
const uint64_t kFsRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

struct SRulesetAttr {
  uint64_t qwFs;
  uint64_t qwNet;
  uint64_t qwScoped;
};

struct SPathBeneath {
  uint64_t qwAllowed;
  int32_t iParentFd;
} __attribute__((packed));

int LandlockVersion() {
  const long version = syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version < 0 ? 0 : (int)version;
}

int AllowReading(int ruleset, const char* path) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return 0;
  SPathBeneath rule = {kFsRead, fd};
  const long added = syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  close(fd);
  return added == 0;
}

// Every file right the kernel knows is handled, and only reading `folder` is
// granted; TCP and (where known) signals and abstract sockets out of the
// process are refused too.
int ConfineFiles(const std::string& folder) {
  const int version = LandlockVersion();
  if (version < 1) return 0;
  SRulesetAttr attr = {kFsRightsAbi1, 0, 0};
  if (version >= 2) attr.qwFs |= kFsRefer;
  if (version >= 3) attr.qwFs |= kFsTruncate;
  if (version >= 5) attr.qwFs |= kFsIoctlDev;
  if (version >= 4) attr.qwNet = kNetTcp;
  if (version >= 6) attr.qwScoped = kScopeAll;
  const size_t size = version >= 6 ? 24 : version >= 4 ? 16 : 8;
  const long ruleset = syscall(__NR_landlock_create_ruleset, &attr, size, 0);
  if (ruleset < 0) return 0;
  int ok = AllowReading((int)ruleset, folder.c_str());
#ifdef VANTREL_CONFINED_SANITIZER
  // The sanitizer runtime reads its own memory map when it reports.
  AllowReading((int)ruleset, "/proc/self");
#endif
  ok = ok && syscall(__NR_landlock_restrict_self, ruleset, 0) == 0;
  close((int)ruleset);
  return ok;
}

// ---- the system call filter ----

// The child reads the model's files, takes memory, runs threads, tells the
// time, handles its own signals and exits.
const char* const kAllowed[] = {
    "read",
    "readv",
    "pread64",
    "preadv",
    "preadv2",
    "lseek",
    "close",
    "fstat",
    "newfstatat",
    "stat",
    "lstat",
    "statx",
    "readlink",
    "readlinkat",
    "access",
    "faccessat",
    "faccessat2",
    "getdents64",
    "getcwd",
    "fcntl",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "brk",
    "futex",
    "set_robust_list",
    "get_robust_list",
    "rseq",
    "set_tid_address",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigaltstack",
    "exit",
    "exit_group",
    "getpid",
    "gettid",
    "getppid",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "getrandom",
    "clock_gettime",
    "clock_getres",
    "gettimeofday",
    "time",
    "clock_nanosleep",
    "nanosleep",
    "sched_yield",
    "sched_getaffinity",
    "sysinfo",
    "uname",
    "getrlimit",
    "restart_syscall",
#ifdef VANTREL_CONFINED_SANITIZER
    // The runtime starts its symbolizer as a process when it reports; that
    // process may not run a program either, so the report comes unsymbolized.
    "clone",
    "fork",
    "vfork",
    "wait4",
    "pipe",
    "pipe2",
    "dup",
    "dup2",
    "dup3",
    "prctl",
    "sched_getparam",
    "getpgid",
#endif
};

// A condition on argument `arg` (the macros leave a field out, which
// -Wextra names).
scmp_arg_cmp Compare(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  scmp_arg_cmp c;
  c.arg = arg;
  c.op = op;
  c.datum_a = a;
  c.datum_b = b;
  return c;
}

int Allow(scmp_filter_ctx filter, const char* name, unsigned count = 0, const scmp_arg_cmp* args = nullptr) {
  const int number = seccomp_syscall_resolve_name(name);
  if (number == __NR_SCMP_ERROR) return 1;  // not a call on this machine
  return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, number, count, args) == 0;
}

int AddRules(scmp_filter_ctx filter, const std::vector<int>& writableFds) {
  int ok = 1;
  for (const char* name : kAllowed) ok &= Allow(filter, name);
  // Files opened for reading only: no access mode but O_RDONLY, no creating or truncating.
  const scmp_datum_t writeFlags = O_ACCMODE | O_CREAT | O_TRUNC;
  const scmp_arg_cmp readOnlyAt[] = {Compare(2, SCMP_CMP_MASKED_EQ, writeFlags, 0)};
  const scmp_arg_cmp readOnly[] = {Compare(1, SCMP_CMP_MASKED_EQ, writeFlags, 0)};
  ok &= Allow(filter, "openat", 1, readOnlyAt);
  ok &= Allow(filter, "open", 1, readOnly);
#ifdef VANTREL_CONFINED_SANITIZER
  // The runtime tells readable memory by writing it into a pipe it makes
  // itself: writes go to any descriptor already open (none can be opened
  // for writing).
  (void)writableFds;
  for (const char* name : {"write", "writev", "pwrite64", "pwritev"}) ok &= Allow(filter, name);
#else
  for (int fd : writableFds)
    for (const char* name : {"write", "writev", "pwrite64", "pwritev"}) {
      const scmp_arg_cmp toFd[] = {Compare(0, SCMP_CMP_EQ, (scmp_datum_t)fd)};
      ok &= Allow(filter, name, 1, toFd);
    }
#endif
  // Threads, but no other process; glibc falls back from clone3 to clone.
  const scmp_arg_cmp thread[] = {Compare(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)};
  ok &= Allow(filter, "clone", 1, thread);
  const int clone3 = seccomp_syscall_resolve_name("clone3");
  if (clone3 != __NR_SCMP_ERROR) ok &= seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), clone3, 0) == 0;
  // Signals to itself alone (raise, abort); limits of itself alone.
  const scmp_arg_cmp self[] = {Compare(0, SCMP_CMP_EQ, (scmp_datum_t)getpid())};
  ok &= Allow(filter, "tgkill", 1, self);
  const scmp_arg_cmp ownLimits[] = {Compare(0, SCMP_CMP_EQ, 0)};
  ok &= Allow(filter, "prlimit64", 1, ownLimits);
  // stdio asks whether its output is a terminal.
  const scmp_arg_cmp isTerminal[] = {Compare(1, SCMP_CMP_EQ, TCGETS)};
  ok &= Allow(filter, "ioctl", 1, isTerminal);
  return ok;
}

// A forbidden call: marked for the parent, then the process dies of SIGSYS
// (the signal unblocked and its default action back). A process the
// sanitizer runtime started only ends.
void OnForbiddenCall(int, siginfo_t* info, void*) {
  if ((pid_t)syscall(__NR_getpid) != gConfinedPid) _exit(127);
  gConfinedStatus->iForbiddenCall = info->si_syscall + 1;
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGSYS, &plain, nullptr);
  sigset_t sys;
  sigemptyset(&sys);
  sigaddset(&sys, SIGSYS);
  sigprocmask(SIG_UNBLOCK, &sys, nullptr);
  raise(SIGSYS);
  _exit(127);
}

int FilterSystemCalls(const std::vector<int>& writableFds) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
  if (!filter) return 0;
  int ok = AddRules(filter, writableFds);
  if (ok) {
    struct sigaction action = {};
    action.sa_sigaction = OnForbiddenCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSYS, &action, nullptr);
    ok = seccomp_load(filter) == 0;
  }
  seccomp_release(filter);
  return ok;
}

}  // namespace

SChildStatus* CreateChildStatus() {
  void* shared =
      mmap(nullptr, sizeof(SChildStatus), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return nullptr;
  return new (shared) SChildStatus{};
}

void ReleaseChildStatus(SChildStatus* status) {
  if (status) munmap(status, sizeof(SChildStatus));
}

int ConfineImporter(const std::string& folder, const std::vector<int>& writableFds, SChildStatus& status) {
  gConfinedStatus = &status;
  gConfinedPid = getpid();
  // Needed by both, and a program run later could not gain privileges anyway.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  const int files = ConfineFiles(folder);
  const int calls = FilterSystemCalls(writableFds);
  status.iNoLandlock = !files;
  status.iNoFilter = !calls;
  return files || calls;
}

std::string SystemCallName(int number) {
  char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, number);
  const std::string text = name ? name : "number " + std::to_string(number);
  std::free(name);
  return text;
}

std::string DescribeChildEnd(int waitStatus, const SChildStatus& status) {
  if (status.iForbiddenCall)
    return "the importer tried a forbidden system call (" + SystemCallName(status.iForbiddenCall - 1) +
           ") and was stopped";
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    const char* name = strsignal(signal);
    return "the importer crashed (signal " + std::to_string(signal) + (name ? std::string(", ") + name : "") +
           ")";
  }
  if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) == 0) return "";
  const std::string code = std::to_string(WEXITSTATUS(waitStatus));
  if (status.iSanitizerReport) return "the importer stopped on a sanitizer report (exit status " + code + ")";
  return "the importer stopped with exit status " + code;
}

std::vector<std::string> ConfinementNotes(const SChildStatus& status) {
  std::vector<std::string> notes;
  if (status.iNoLandlock)
    notes.push_back(
        "the kernel offers no Landlock: the importer's file reads are not confined to the model's "
        "folder by the kernel");
  if (status.iNoFilter)
    notes.push_back("the kernel refused the system call filter: the importer runs without it");
  return notes;
}
