// ImportModel: the importing library runs in a child process under limits of
// memory, time and stack, so that a model that crashes it, loops it forever
// or makes it take all memory ends in one line instead of taking the
// converter down. The child sends its answer through a pipe; the parent
// checks the mesh in it before anyone writes it.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "ByteSize.h"
#include "Confinement.h"
#include "FilePaths.h"
#include "Import.h"
#include "MeshTransfer.h"
#include "Process.h"
#include "Progress.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define VANTREL_SANITIZER_RUNTIME 1
#endif
#endif

namespace {

// Defaults grow with the model file: importers take some tens of times a
// file's size in memory and about a second per megabyte at worst. Both stop
// at a cap, so that a huge or sparse file cannot ask for unbounded memory or
// hours: a scan of 4 million triangles as a 274 MB text OBJ needed between 4
// and 5 GB of address space and 25 s on a loaded 2-core machine; the caps
// leave it more than half again of each (--max-memory and --max-seconds go
// higher).
const uint64_t kMemoryFloor = 2ull << 30;
const uint64_t kMemoryPerFileByte = 32;
const uint64_t kMemoryCap = 8ull << 30;
const unsigned kSecondsFloor = 30;
const uint64_t kFileBytesPerSecond = 1 << 20;
const unsigned kSecondsCap = 120;
const rlim_t kStackBytes = 64 << 20;  // deep node trees get this far, then fail cleanly
const int kPipeBytes = 1 << 20;       // the usual most an unprivileged process may ask for

SChildStatus* gStatus = nullptr;
char* gStackTop = nullptr;
rlim_t gStackLimit = 0;

// ---- the child ----

void OnOutOfMemory() {
  gStatus->iOutOfMemory = 1;
  throw std::bad_alloc();
}

// On its own stack, since the thread's may be used up: a fault just past the
// stack's limit is an overflow. Returning runs the faulting instruction again,
// and with the default action back, the child dies of SIGSEGV as usual.
void OnSegmentationFault(int, siginfo_t* info, void*) {
  const char* at = (const char*)info->si_addr;
  const rlim_t slack = 1 << 20;
  if (at < gStackTop && (rlim_t)(gStackTop - at) + slack >= gStackLimit &&
      (rlim_t)(gStackTop - at) <= gStackLimit + 2 * slack)
    gStatus->iStackOverflow = 1;
  signal(SIGSEGV, SIG_DFL);
}

void GuardStack() {
  char here;
  gStackTop = &here;
  struct rlimit limit;
  getrlimit(RLIMIT_STACK, &limit);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kStackBytes)
    limit.rlim_cur = kStackBytes;
  else
    limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_STACK, &limit);
  gStackLimit = limit.rlim_cur;

  static char alternate[1 << 16];
  stack_t stack = {};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = OnSegmentationFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

// The address space the process has already (program, libraries).
uint64_t AddressSpaceInUse() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return (uint64_t)pages * (uint64_t)sysconf(_SC_PAGESIZE);
}

// A limit set from outside (ulimit -v) leaves less than the budget.
uint64_t BudgetWithin(uint64_t budget, uint64_t inUse) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return budget;
  return std::min<uint64_t>(budget, limit.rlim_max > inUse ? limit.rlim_max - inUse : 0);
}

void LimitMemory(uint64_t budget) {
  const rlim_t bytes = AddressSpaceInUse() + budget;
  struct rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

void LimitTime(unsigned seconds) {
  // The parent's clock ends the child first; this is for when the parent is gone.
  struct rlimit limit = {(rlim_t)seconds + 1, (rlim_t)seconds + 2};
  setrlimit(RLIMIT_CPU, &limit);
}

void QuietOutput(bool verbose) {
  const int target = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (target < 0) return;
  dup2(target, STDOUT_FILENO);
  if (!verbose) dup2(target, STDERR_FILENO);
  close(target);
}

#ifdef VANTREL_SANITIZER_RUNTIME
// A sanitizer build's runtime reports running out of memory as an error of
// its own: that is an overrun like any other, every other report a fault.
void OnSanitizerReport(const char* report) {
  for (const char* memory : {"out of memory", "allocation-size-too-big", "requested allocation size",
                             "calloc-overflow", "failed to allocate"})
    if (std::strstr(report, memory)) gStatus->iOutOfMemory = 1;
}

void OnSanitizerDeath() {
  if (!gStatus->iOutOfMemory) gStatus->iSanitizerReport = 1;
}
#endif

// Whatever the parent caught (the output's clean-up, a test harness's crash
// handlers) is not the child's to run.
void ResetSignals() {
#ifdef VANTREL_SANITIZER_RUNTIME
  // Under a fuzzer, its crash report (and the input saved as a find) is the
  // parent's business: a report here ends only the child, which marks it.
  __sanitizer_set_death_callback(OnSanitizerDeath);
  __asan_set_error_report_callback(OnSanitizerReport);
#endif
  for (int s :
       {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGXCPU, SIGALRM, SIGPIPE}) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(s, &plain, nullptr);
  }
#ifdef VANTREL_SANITIZER_RUNTIME
  // The runtime's symbolizer cannot start in the confined child: its report
  // then goes on unsymbolized, where the pipe to the symbolizer would end it.
  signal(SIGPIPE, SIG_IGN);
#endif
}

// The importing child's part, its parent-death signal set (StartChild).
[[noreturn]] void RunImporter(const std::string& path, const SImportLimits& limits, bool verbose, int answer,
                              int64_t forkedAt) {
  StartImportReports(&gStatus->sReport, forkedAt);
  // Large arrays straight from the system and back to it when freed.
  mallopt(M_MMAP_THRESHOLD, kImporterMmapBytes);
  // The converter's caller hears of progress from the converter alone.
  if (ProgressOutput() >= 0) close(ProgressOutput());
  ResetSignals();
  QuietOutput(verbose);
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  GuardStack();
  LimitTime(limits.uMaxSeconds);
  LimitMemory(limits.qwMaxBytes);
  std::set_new_handler(OnOutOfMemory);
  // From here on it may only read the model's folder and answer.
  ConfineImporter(FolderOf(path), {answer, STDOUT_FILENO, STDERR_FILENO}, *gStatus);
  ReportImportStage("start");

  SImportResult result;
  try {
    result.iOk = ImportModelHere(path, result.sMesh, result.vNotes, result.sError);
    result.vUsedFiles = FilesOpened();
    SendImportResult(answer, result);
    ReportImportStage("send");
  } catch (const std::bad_alloc&) {
    gStatus->iOutOfMemory = 1;
  }
  _exit(0);  // no clean-up of the importer's scene: the process ends anyway
}

// ---- the parent ----

struct SOutcome {
  EReceive eReceive;
  int iWaitStatus;
  bool bOutOfMemory;
  bool bStackOverflow;
  SChildStatus sStatus;  // a copy of what the child left
};

// One line for a child that gave no usable answer.
std::string Failure(const SOutcome& o, const SImportLimits& limits, const std::string& detail) {
  const bool killedForTime =
      o.eReceive == kReceiveTimedOut || (WIFSIGNALED(o.iWaitStatus) && WTERMSIG(o.iWaitStatus) == SIGXCPU);
  if (killedForTime) return "the importer ran out of time after " + std::to_string(limits.uMaxSeconds) + " s";
  if (o.bStackOverflow)
    return "the importer ran out of stack (" + FormatBytes(kStackBytes) + "): the model is nested too deeply";
  if (o.bOutOfMemory) return "the importer needed more than " + FormatBytes(limits.qwMaxBytes) + " of memory";
  const std::string ended = DescribeChildEnd(o.iWaitStatus, o.sStatus);
  return ended.empty() ? "the importer's answer is broken: " + detail : ended;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  struct rusage usage = {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  NoteImporterPeakMemory((uint64_t)usage.ru_maxrss * 1024);
  return status;
}

}  // namespace

SImportLimits ImportLimits(uint64_t modelBytes, const SImportOptions& options) {
  SImportLimits limits;
  const uint64_t scaledBytes = std::min(modelBytes, kMemoryCap / kMemoryPerFileByte) * kMemoryPerFileByte;
  limits.qwMaxBytes = options.qwMaxBytes ? options.qwMaxBytes : std::max(kMemoryFloor, scaledBytes);
  limits.uMaxSeconds =
      options.uMaxSeconds
          ? options.uMaxSeconds
          : (unsigned)std::min<uint64_t>(kSecondsFloor + modelBytes / kFileBytesPerSecond, kSecondsCap);
  return limits;
}

int ImportModel(const std::string& path, const SImportOptions& options, SWorldMesh& mesh,
                std::vector<std::string>& notes, std::string& error) {
  uint64_t size;
  if (!CheckModelFile(path, size, error)) return 0;
  SImportLimits limits = ImportLimits(size, options);
  limits.qwMaxBytes = BudgetWithin(limits.qwMaxBytes, AddressSpaceInUse());

  SChildStatus* shared = CreateChildStatus();
  int answer[2];
  if (!shared || pipe2(answer, O_CLOEXEC) != 0) {
    error = path + ": cannot start the importer: " + std::strerror(errno);
    ReleaseChildStatus(shared);
    return 0;
  }
  // A pipe of a megabyte takes a large mesh in far fewer turns than the
  // usual 64 kB; without it the answer still comes, more slowly.
  (void)fcntl(answer[0], F_SETPIPE_SZ, kPipeBytes);
  gStatus = shared;
  const int64_t deadline = MonotonicMilliseconds() + 1000 * (int64_t)limits.uMaxSeconds;
  const int64_t forkedAt = MonotonicMicroseconds();
  SChild importer;
  importer.iParentDeathSignal = SIGKILL;
  importer.fRun = [&] {
    close(answer[0]);
    RunImporter(path, limits, options.bVerbose, answer[1], forkedAt);
  };
  const pid_t pid = StartChild(importer);
  close(answer[1]);
  if (pid < 0) {
    error = path + ": cannot start the importer: " + std::strerror(errno);
    close(answer[0]);
    ReleaseChildStatus(shared);
    return 0;
  }

  SImportResult result;
  std::string detail;
  SOutcome outcome;
  outcome.eReceive = ReceiveImportResult(answer[0], deadline, result, detail,
                                         [shared] { ShowImportProgress(shared->sReport); });
  if (outcome.eReceive == kReceiveTimedOut) kill(pid, SIGKILL);
  close(answer[0]);
  outcome.iWaitStatus = WaitForChild(pid);
  outcome.bOutOfMemory = gStatus->iOutOfMemory;
  outcome.bStackOverflow = gStatus->iStackOverflow;
  std::memcpy((void*)&outcome.sStatus, (const void*)shared, sizeof outcome.sStatus);
  ReleaseChildStatus(shared);
  TakeImportStages(outcome.sStatus.sReport, forkedAt);
  gStatus = nullptr;

  notes = ConfinementNotes(outcome.sStatus);
  notes.insert(notes.end(), result.vNotes.begin(), result.vNotes.end());
  if (outcome.eReceive != kReceived) {
    error = path + ": " + Failure(outcome, limits, detail);
    return 0;
  }
  if (!result.iOk) {
    // An importer that fails on a refused reference says only that a file is missing.
    error = result.sError;
    if (outcome.bOutOfMemory) error = path + ": " + Failure(outcome, limits, detail);
    return 0;
  }
  std::string why;
  if (!CheckMesh(result.sMesh, why)) {
    error = path + ": " + why;
    return 0;
  }
  MarkStage("check");
  mesh = std::move(result.sMesh);
  mesh.vUsedFiles = std::move(result.vUsedFiles);
  return 1;
}

int ImportModel(const std::string& path, SWorldMesh& mesh, std::string& error) {
  std::vector<std::string> notes;
  return ImportModel(path, SImportOptions(), mesh, notes, error);
}
