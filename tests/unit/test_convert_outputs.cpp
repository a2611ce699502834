// Output files: a failed or interrupted write leaves the old file as it was
// and no temporary file behind; a file in a folder the program owns is never
// written through what was planted at its name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Convert.h"
#include "TestSupport.h"

namespace {

std::vector<std::string> Entries() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  while (dirent* e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

bool HasTemp() {
  for (const std::string& n : Entries())
    if (n.rfind(".vantrel-", 0) == 0) return true;
  return false;
}

// A child writes a big file; the signal comes as soon as its temporary file
// appears. The child must die of that signal with nothing left behind.
TEST(ConvertOutputs, SignalWhileWritingRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDir dir;
    dir.Write("World.obj", "previous");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<unsigned char> bytes((size_t)256 << 20, 7);
      std::string error;
      WriteFileAtomically("World.obj", bytes, error);
      _exit(0);
    }
    bool sent = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sent && std::chrono::steady_clock::now() < end) {
      if (HasTemp())
        sent = kill(pid, signal) == 0;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(sent) << "no temporary file seen for signal " << signal;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": status " << status;
    EXPECT_EQ(Entries(), std::vector<std::string>{"World.obj"}) << signal;
    EXPECT_EQ(dir.Read("World.obj"), "previous") << signal;
  }
}

// A write that fails half way (the file-size limit here) removes the
// temporary file and keeps the old output.
TEST(ConvertOutputs, FailedWriteKeepsTheOldFile) {
  ScratchDir dir;
  dir.Write("World.obj", "previous");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const int ok = WriteFileAtomically("World.obj", std::vector<unsigned char>(1 << 20, 1), error);
    _exit(!ok && error == "World.obj: cannot write the output file: File too large" ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Entries(), std::vector<std::string>{"World.obj"});
  EXPECT_EQ(dir.Read("World.obj"), "previous");
}

// A file in a folder the program owns (vantrel-view's cache) is written as
// a new file whatever was planted at its name: nothing is written through a
// link or into a FIFO, and the new file has the usual permissions.
TEST(ConvertOutputs, OwnFileReplacesWhatStandsAtItsName) {
  struct SCase {
    const char* pName;
    std::function<void()> plant;
    bool bWritten;
  };
  const std::vector<SCase> cases = {
      {"nothing", [] {}, true},
      {"regular file, private",
       [] {
         const int fd = open("cache/x", O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "old", 3), 3);
         close(fd);
       },
       true},
      {"link to a file outside", [] { ASSERT_EQ(symlink("../outside", "cache/x"), 0); }, true},
      {"link to nothing", [] { ASSERT_EQ(symlink("../nowhere", "cache/x"), 0); }, true},
      {"FIFO", [] { ASSERT_EQ(mkfifo("cache/x", 0644), 0); }, true},
      {"folder", [] { ASSERT_EQ(mkdir("cache/x", 0755), 0); }, false},
  };
  const mode_t mask = umask(0);
  umask(mask);
  for (const SCase& c : cases) {
    ScratchDir dir;
    dir.Write("outside", "outside");
    ASSERT_EQ(mkdir("cache", 0755), 0);
    c.plant();
    std::string error;
    const int ok = WriteOwnFile("cache", "x", {'n', 'e', 'w'}, error);
    EXPECT_EQ(dir.Read("outside"), "outside") << c.pName;
    EXPECT_NE(access("nowhere", F_OK), 0) << c.pName;
    struct stat st;
    ASSERT_EQ(lstat("cache/x", &st), 0) << c.pName;
    if (c.bWritten) {
      EXPECT_EQ(ok, 1) << c.pName << ": " << error;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.pName;
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << c.pName;
      EXPECT_EQ(dir.Read("cache/x"), "new") << c.pName;
    } else {
      EXPECT_EQ(ok, 0) << c.pName;
      EXPECT_EQ(error, "cache/x: is now a folder, not a regular file; nothing written") << c.pName;
    }
  }
}

}  // namespace
