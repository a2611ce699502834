// The importing child's confinement, as the importer uses it: a forked
// process confines itself to a folder and its answer pipe, then tries one
// act; the parent reports how it ended with the converter's own reporting
// code. Forbidden acts end the process with the call named; the acts an
// import needs still work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Confinement.h"
#include "Convert.h"
#include "TestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_TEST_SANITIZER 1
#endif
#endif

namespace {

struct SConfinedRun {
  int iWaitStatus = 0;
  std::string sLine;  // DescribeChildEnd's line, "" for a plain exit 0
  bool bNoFilter = false;
  std::vector<std::string> vNotes;  // ConfinementNotes' lines
};

// Forks; the child confines itself to `folder` (writing only to a pipe),
// runs `act` and exits with what it returns.
SConfinedRun RunConfined(
    const std::string& folder, const std::function<int(int pipeFd)>& act,
    const std::function<void()>& before = [] {}) {
  SChildStatus* status = CreateChildStatus();
  EXPECT_NE(status, nullptr);
  int answer[2];
  EXPECT_EQ(pipe2(answer, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    before();
    ConfineImporter(folder, {answer[1]}, *status);
    _exit(act(answer[1]));
  }
  close(answer[1]);
  SConfinedRun run;
  EXPECT_EQ(waitpid(pid, &run.iWaitStatus, 0), pid);
  close(answer[0]);  // open till now: the child's answer fits in the pipe
  run.sLine = DescribeChildEnd(run.iWaitStatus, *status);
  run.bNoFilter = status->iNoFilter;
  run.vNotes = ConfinementNotes(*status);
  ReleaseChildStatus(status);
  return run;
}

struct SForbiddenAct {
  const char* sName;
  const char* sCall;  // the system call the line names
  std::function<int(const std::string& folder)> fAct;
};

TEST(ImportConfinement, ForbiddenActsStopTheChildAndAreNamed) {
  ScratchDir dir;
  const std::string folder = dir.Path();
  const std::vector<SForbiddenAct> acts = {
      {"open a socket", "socket",
       [](const std::string&) { return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : 3; }},
      {"run a program", "execve",
       [](const std::string&) {
         char* const argv[] = {(char*)"true", nullptr};
         execv("/bin/true", argv);
         return 3;
       }},
      {"write a file in its folder", "openat",
       [](const std::string& f) {
         return open((f + "/written").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 ? 0 : 3;
       }},
      {"create a file read-only", "openat",
       [](const std::string& f) {
         return open((f + "/made").c_str(), O_RDONLY | O_CREAT, 0600) >= 0 ? 0 : 3;
       }},
      {"trace itself", "ptrace",
       [](const std::string&) { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 3; }},
      {"signal its parent", "kill", [](const std::string&) { return kill(getppid(), 0) == 0 ? 0 : 3; }},
#ifndef VANTREL_TEST_SANITIZER  // a sanitizer build's child writes to any descriptor it has
      {"write to its standard output", "write",
       [](const std::string&) { return write(1, "x", 1) == 1 ? 0 : 3; }},
#endif
  };
  for (const SForbiddenAct& a : acts) {
    const SConfinedRun run = RunConfined(folder, [&](int) { return a.fAct(folder); });
    if (run.bNoFilter) GTEST_SKIP() << "the kernel refused the system call filter";
    EXPECT_TRUE(WIFSIGNALED(run.iWaitStatus) && WTERMSIG(run.iWaitStatus) == SIGSYS) << a.sName;
    EXPECT_EQ(run.sLine,
              std::string("the importer tried a forbidden system call (") + a.sCall + ") and was stopped")
        << a.sName;
  }
  EXPECT_NE(access((folder + "/written").c_str(), F_OK), 0);
  EXPECT_NE(access((folder + "/made").c_str(), F_OK), 0);
}

// What an import does: read the model's files, take memory, run a thread,
// answer through the pipe. Files outside the folder stay closed where the
// kernel has Landlock.
TEST(ImportConfinement, ImportingStillWorksAndReadsStayInTheFolder) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.Path() + "/model").c_str(), 0700), 0);
  dir.Write("model/m.obj", std::string("v 0 0 0\n"));
  dir.Write("secret.txt", std::string("secret\n"));
  const std::string folder = dir.Path() + "/model";
  const SConfinedRun run = RunConfined(folder, [&](int pipeFd) {
    char bytes[8];
    const int inside = open((folder + "/m.obj").c_str(), O_RDONLY | O_CLOEXEC);
    if (inside < 0 || read(inside, bytes, sizeof bytes) != 8) return 10;
    std::vector<char> memory(64 << 20, 1);
    int sum = 0;
    std::thread worker([&] { sum = memory[12345]; });
    worker.join();
    if (sum != 1 || write(pipeFd, "answer", 6) != 6) return 11;
    const int outside = open((dir.Path() + "/secret.txt").c_str(), O_RDONLY | O_CLOEXEC);
    return outside >= 0 ? 12 : errno == EACCES ? 0 : 13;
  });
  EXPECT_TRUE(WIFEXITED(run.iWaitStatus)) << run.sLine;
  const int code = WIFEXITED(run.iWaitStatus) ? WEXITSTATUS(run.iWaitStatus) : -1;
  if (code == 12) GTEST_SKIP() << "the kernel offers no Landlock: the file outside the folder opened";
  EXPECT_EQ(code, 0) << "10: the model could not be read, 11: memory, threads or the pipe failed, 13: the "
                        "file outside failed otherwise";
  EXPECT_EQ(run.sLine, "");
}

// A kernel without a feature, as an outer sandbox shows it: a filter of its
// own (allowing all else) answers the feature's system call with an error.
void RefuseCall(const char* name, int error, unsigned count = 0, const scmp_arg_cmp* args = nullptr) {
  scmp_filter_ctx outer = seccomp_init(SCMP_ACT_ALLOW);
  if (!outer ||
      seccomp_rule_add_array(outer, SCMP_ACT_ERRNO(error), seccomp_syscall_resolve_name(name), count, args) !=
          0 ||
      seccomp_load(outer) != 0)
    _exit(90);
  seccomp_release(outer);
}

TEST(ImportConfinement, AMissingFeatureIsSaidInOneLineAndTheRestStillApplies) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.Path() + "/model").c_str(), 0700), 0);
  dir.Write("secret.txt", std::string("secret\n"));
  const std::string folder = dir.Path() + "/model", secret = dir.Path() + "/secret.txt";

  // No Landlock: the filter still stops a socket.
  SConfinedRun run = RunConfined(
      folder, [](int) { return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : 3; },
      [] { RefuseCall("landlock_create_ruleset", ENOSYS); });
  EXPECT_EQ(run.sLine, "the importer tried a forbidden system call (socket) and was stopped");
  EXPECT_EQ(run.vNotes,
            std::vector<std::string>{"the kernel offers no Landlock: the importer's file reads are "
                                     "not confined to the model's folder by the kernel"});

  // No filter (seccomp refused): Landlock still keeps the file outside closed.
  const scmp_arg_cmp setSeccomp = {0, SCMP_CMP_EQ, PR_SET_SECCOMP, 0};
  run = RunConfined(
      folder, [&](int) { return open(secret.c_str(), O_RDONLY) >= 0 ? 3
                                : errno == EACCES                   ? 0
                                                                    : 4; },
      [&] {
        RefuseCall("prctl", EINVAL, 1, &setSeccomp);
        RefuseCall("seccomp", EINVAL);  // last: the filters above are loaded with it
      });
  EXPECT_TRUE(WIFEXITED(run.iWaitStatus) && WEXITSTATUS(run.iWaitStatus) == 0) << run.sLine;
  EXPECT_EQ(run.vNotes, std::vector<std::string>{
                            "the kernel refused the system call filter: the importer runs without it"});
}

}  // namespace

namespace {

// The default limits grow with the model's size up to their caps, so that a
// huge or sparse file cannot ask for unbounded memory or hours; the options
// still go beyond them.
TEST(ImportLimits, GrowWithTheFileUpToTheirCaps) {
  const uint64_t kMB = 1ull << 20, kGB = 1ull << 30;
  struct SCase {
    uint64_t qwFileBytes;
    SImportOptions sOptions;
    uint64_t qwMemory;
    unsigned uSeconds;
  };
  SImportOptions raised;
  raised.qwMaxBytes = 64 * kGB;
  raised.uMaxSeconds = 3600;
  const SCase cases[] = {
      {1000, {}, 2 * kGB, 30},           {80 * kMB, {}, 80 * kMB * 32, 110},
      {274 * kMB, {}, 8 * kGB, 120},  // a scan of 4 million triangles as text
      {2 * kGB, {}, 8 * kGB, 120},       {UINT64_MAX, {}, 8 * kGB, 120},
      {2 * kGB, raised, 64 * kGB, 3600},
  };
  for (const SCase& c : cases) {
    const SImportLimits limits = ImportLimits(c.qwFileBytes, c.sOptions);
    EXPECT_EQ(limits.qwMaxBytes, c.qwMemory) << c.qwFileBytes;
    EXPECT_EQ(limits.uMaxSeconds, c.uSeconds) << c.qwFileBytes;
  }
}

}  // namespace
