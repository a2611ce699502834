// The importing child's confinement: once it has set itself up, it may read
// files (only in the model's folder where the kernel offers Landlock), take
// memory, run threads, write to its pipe and to its standard output and error,
// and exit. Anything else (a socket, a new program, a file opened for
// writing, ptrace, another process) stops it, and what it tried is left in
// its SChildStatus for the parent to report in one line.
#ifndef VANTREL_CONFINEMENT_H
#define VANTREL_CONFINEMENT_H

#include <signal.h>

#include <string>
#include <vector>

#include "Progress.h"

// What the child leaves for the parent to read after it has died: a page
// shared by both (CreateChildStatus).
struct SChildStatus {
  volatile sig_atomic_t iOutOfMemory;
  volatile sig_atomic_t iStackOverflow;
  volatile sig_atomic_t iSanitizerReport;  // a sanitizer build's runtime reported an error
  volatile sig_atomic_t iForbiddenCall;    // the system call's number + 1, or 0
  volatile sig_atomic_t iNoFilter;         // the kernel refused the system call filter
  volatile sig_atomic_t iNoLandlock;       // the kernel offers no Landlock
  SImportReport sReport;                   // progress and stage times, as they come
};

// A status page shared with the children forked after it; null on failure.
SChildStatus* CreateChildStatus();
void ReleaseChildStatus(SChildStatus* status);

// Confines the calling process (the child) for the rest of its life: file
// reads to `folder` and below where Landlock is there, then the system call
// filter, writes allowed only to `writableFds`. A feature the kernel lacks is
// marked in `status` and the rest still applies. Returns 0 only when neither
// could be applied.
int ConfineImporter(const std::string& folder, const std::vector<int>& writableFds, SChildStatus& status);

// The name of a system call by its number on this machine ("socket").
std::string SystemCallName(int number);

// The one line (without the file's name) for a child that ended without an
// answer: a forbidden system call, a crash, a sanitizer report or an exit
// status; "" when the status says nothing of these.
std::string DescribeChildEnd(int waitStatus, const SChildStatus& status);

// The lines the parent adds for the confinement the kernel could not give.
std::vector<std::string> ConfinementNotes(const SChildStatus& status);

#endif
