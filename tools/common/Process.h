// The programs a tool runs and how the tool ends: each child is started
// with the parent-death signal and, when asked, in a process group of its
// own; the ending signals are passed on to the child that runs.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_PROCESS_H
#define VANTREL_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The program the user ran, before each line the shared code of
// vantrel-view and vantrel-thumbnail prints (defined by their main.cpp).
extern const char* const kProgramName;

// A program to run, or a function to run in a forked copy of the tool
// (`fRun`, which must end the process itself). Either way the child gets
// iParentDeathSignal when the tool ends, however it ends.
struct SChild {
  std::string sProgram;
  std::function<void()> fRun;
  std::vector<std::string> vArgs;
  std::vector<std::pair<std::string, std::string>> vEnvironment;  // set in the child
  bool bSearchPath = false;                                       // sProgram is looked up on PATH
  bool bOwnGroup = false;  // a process group of its own; signals are not passed on to it
  int iStdout = -1;        // descriptors for its output; -1: the tool's
  int iStderr = -1;
  int iInheritFd = -1;  // a descriptor it keeps open across its start (-1: none)
  int iParentDeathSignal = SIGTERM;
};
// TERM, INT, HUP and PIPE are caught for the whole run and passed on to the
// child that runs; EndingSignal() then names the signal.
void CatchEndingSignals();
int EndingSignal();
// Starts a child (-1 when it cannot be started, or a signal came first).
pid_t StartChild(const SChild& child);
// Waits for it: its exit status, 128 plus the signal that ended it, or -1.
// After a caught signal it waits kViewChildStopSeconds, then kills it.
int WaitChild(pid_t pid);
int RunChild(const SChild& child);
// Asks a child to end, and kills it if it has not within kViewChildStopSeconds.
void StopChild(pid_t pid);
// Folders removed when the tool ends (by FinishRun).
void RemoveAtExit(const std::string& folder);
// A folder registered with RemoveAtExit that must stay after all.
void KeepAtExit(const std::string& folder);
void RemoveFolder(const std::string& folder);
// Stops the private display, removes the temporary folders and returns
// `status`; ended by a caught signal, it ends by that signal instead.
int FinishRun(int status);

#endif
