// The one way the tools start a child: vantrel-view's converter, viewer and
// private Xvfb, the thumbnailer's programs, the converter's importing child
// (a function run in a forked copy). Each is started with the parent-death
// signal, so none outlives its tool even when the tool is killed outright.
// In vantrel-view, the signals that would end it (TERM, INT, HUP, PIPE) are
// caught for the whole run, passed on to the child that runs, and it then
// cleans up (the private Xvfb, its temporary folders) and ends by the same
// signal.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Config.h"
#include "PrivateXServer.h"
#include "Process.h"

namespace {

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

volatile sig_atomic_t gSignal = 0;
volatile sig_atomic_t gChild = 0;

std::vector<std::string>& TemporaryFolders() {
  static std::vector<std::string> folders;
  return folders;
}

void PassOn(int signal) {
  gSignal = signal;
  if (gChild > 0) kill((pid_t)gChild, signal);
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void SleepMs(long ms) {
  timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits at most `ms` for `pid`; 1 with `status` set when it ended.
int WaitFor(pid_t pid, long ms, int& status) {
  for (long waited = 0;; waited += 20) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return 1;
    if (waited >= ms) return 0;
    SleepMs(20);
  }
}

[[noreturn]] void ExecChild(const SChild& c, pid_t parent, const sigset_t& previous) {
  gChild = 0;
  for (int s : kEndingSignals) signal(s, SIG_DFL);
  // Ends with the tool, however the tool ends.
  prctl(PR_SET_PDEATHSIG, c.iParentDeathSignal);
  if (getppid() != parent) _exit(127);
  if (c.bOwnGroup) setpgid(0, 0);
  for (const auto& e : c.vEnvironment) setenv(e.first.c_str(), e.second.c_str(), 1);
  if (c.iStdout >= 0 && dup2(c.iStdout, STDOUT_FILENO) < 0) _exit(127);
  if (c.iStderr >= 0 && dup2(c.iStderr, STDERR_FILENO) < 0) _exit(127);
  if (c.iInheritFd >= 0 && fcntl(c.iInheritFd, F_SETFD, 0) != 0) _exit(127);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (c.fRun) {
    c.fRun();
    _exit(0);
  }
  std::vector<char*> argv = {(char*)c.sProgram.c_str()};
  for (const std::string& a : c.vArgs) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  if (c.bSearchPath)
    execvp(c.sProgram.c_str(), argv.data());
  else
    execv(c.sProgram.c_str(), argv.data());
  // The tool's own name (the child is a copy of it until the program runs).
  std::fprintf(stderr, "%s: %s: cannot run: %s\n", program_invocation_short_name, c.sProgram.c_str(),
               std::strerror(errno));
  _exit(127);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action = {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaction(s, &action, nullptr);
}

int EndingSignal() { return gSignal; }

pid_t StartChild(const SChild& child) {
  std::fflush(nullptr);  // nothing buffered is written twice
  // Held until the child's pid is known, so that a signal is passed on to it.
  const sigset_t ending = EndingSignalSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const pid_t parent = getpid();
  const pid_t pid = gSignal ? -1 : fork();
  if (pid == 0) ExecChild(child, parent, previous);
  if (pid > 0 && !child.bOwnGroup) gChild = pid;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  gChild = pid;  // the child waited for is the one a signal is passed on to
  while (!gSignal) {
    if (waitpid(pid, &status, 0) == pid) {
      gChild = 0;
      return StatusOf(status);
    }
    if (errno != EINTR) {
      gChild = 0;
      return -1;
    }
  }
  // Asked to end: the child was passed the signal; it has a while to end.
  if (!WaitFor(pid, kViewChildStopSeconds * 1000L, status)) {
    kill(pid, SIGKILL);
    WaitFor(pid, kViewChildStopSeconds * 1000L, status);
  }
  gChild = 0;
  return StatusOf(status);
}

int RunChild(const SChild& child) {
  const pid_t pid = StartChild(child);
  return pid < 0 ? -1 : WaitChild(pid);
}

void StopChild(pid_t pid) {
  int status = 0;
  kill(pid, SIGTERM);
  if (WaitFor(pid, kViewChildStopSeconds * 1000L, status)) return;
  kill(pid, SIGKILL);
  WaitFor(pid, kViewChildStopSeconds * 1000L, status);
}

void RemoveAtExit(const std::string& folder) { TemporaryFolders().push_back(folder); }

void KeepAtExit(const std::string& folder) {
  std::vector<std::string>& folders = TemporaryFolders();
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

void RemoveFolder(const std::string& folder) {
  // Depth first, on this file system only, following no symbolic link.
  nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

int FinishRun(int status) {
  StopPrivateXServer();
  for (const std::string& folder : TemporaryFolders()) RemoveFolder(folder);
  TemporaryFolders().clear();
  std::fflush(stdout);
  std::fflush(stderr);
  if (gSignal) {
    // Ended by a signal: the caller sees how it ended.
    const int s = gSignal;
    signal(s, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(s);
  }
  return status;
}
