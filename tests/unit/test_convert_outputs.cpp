// The converter's output files: a failed or interrupted write leaves the old
// file as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
