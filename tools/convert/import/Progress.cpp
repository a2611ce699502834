// Progress and stage times: the importing child writes them into the page it
// shares with the converter; the converter prints the times (--timings) and
// passes progress on to its caller (--progress-fd).
#include "Progress.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WholeFile.h"

namespace {

SImportReport* gReport = nullptr;  // the child's, once it started reporting
int64_t gChildStart = 0;

bool gTimings = false;
int64_t gTimingStart = 0;
int64_t gLastMark = 0;
struct STiming {
  std::string sName;
  double dMs;
};
std::vector<STiming> gTimes;

uint64_t gImporterPeak = 0;

int gProgressFd = -1;
const char* const kImportWords = "reading the model";
std::string gLastLine;

// The report is read by another process while it is written: each field is
// one aligned word, written whole.
template <class T>
void Publish(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

template <class T>
T Read(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

// A caller that stopped reading loses its progress, nothing more; a pipe
// nobody reads any more gets no more of it.
void WriteAll(int fd, const std::string& text) {
  if (!WriteWhole(fd, text.data(), text.size()) && errno == EPIPE) gProgressFd = -1;
}

}  // namespace

int64_t MonotonicMicroseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// ---- the child ----

void StartImportReports(SImportReport* report, int64_t startMicroseconds) {
  gReport = report;
  gChildStart = startMicroseconds;
}

void ReportImportProgress(uint64_t done, uint64_t total) {
  if (!gReport) return;
  if (Read(gReport->qwTotal) != total) Publish(gReport->qwTotal, total);
  uint64_t seen = Read(gReport->qwDone);
  while (done > seen && !__atomic_compare_exchange_n(&gReport->qwDone, &seen, done, true, __ATOMIC_RELEASE,
                                                     __ATOMIC_RELAXED)) {
  }
}

void ReportImportStage(const char* name) {
  if (!gReport) return;
  const uint32_t n = gReport->dwStageCount;
  if (n >= (uint32_t)kImportStagesMax) return;
  std::snprintf(gReport->aStages[n].sName, kStageNameBytes, "%s", name);
  Publish(gReport->aStages[n].lEndMicroseconds, MonotonicMicroseconds());
  Publish(gReport->dwStageCount, n + 1);
}

// ---- the converter ----

void EnableTimings() {
  gTimings = true;
  gTimingStart = gLastMark = MonotonicMicroseconds();
}

void MarkStage(const char* name) {
  if (!gTimings) return;
  const int64_t now = MonotonicMicroseconds();
  gTimes.push_back({name, (double)(now - gLastMark) / 1000.0});
  gLastMark = now;
}

void TakeImportStages(const SImportReport& report, int64_t forkMicroseconds) {
  if (!gTimings) return;
  const uint32_t count = std::min<uint32_t>(Read(report.dwStageCount), kImportStagesMax);
  int64_t last = forkMicroseconds;
  for (uint32_t k = 0; k < count; ++k) {
    char name[kStageNameBytes + 1] = {};
    std::memcpy(name, report.aStages[k].sName, kStageNameBytes);
    const int64_t end = Read(report.aStages[k].lEndMicroseconds);
    gTimes.push_back({name, (double)(end - last) / 1000.0});
    last = end;
  }
  gLastMark = count ? last : gLastMark;
}

void NoteImporterPeakMemory(uint64_t bytes) { gImporterPeak = bytes; }

void PrintTimings() {
  if (!gTimings) return;
  for (const STiming& t : gTimes) std::fprintf(stderr, "timing: %s %.1f ms\n", t.sName.c_str(), t.dMs);
  std::fprintf(stderr, "timing: total %.1f ms\n", (double)(MonotonicMicroseconds() - gTimingStart) / 1000.0);
  struct rusage self = {};
  getrusage(RUSAGE_SELF, &self);
  const double mb = 1024.0 * 1024.0;
  std::fprintf(stderr, "memory: converter %.1f MB\n", (double)self.ru_maxrss * 1024.0 / mb);
  if (gImporterPeak) std::fprintf(stderr, "memory: importer %.1f MB\n", (double)gImporterPeak / mb);
}

void SetProgressOutput(int fd) {
  gProgressFd = fd;
  // A progress pipe whose reader has gone says so by EPIPE: its signal
  // would end the conversion for the sake of its progress.
  if (fd >= 0) signal(SIGPIPE, SIG_IGN);
}

int ProgressOutput() { return gProgressFd; }

void ShowProgress(const char* name, int percent, const char* words) {
  if (gProgressFd < 0) return;
  const std::string line = std::string(name) + " " + std::to_string(percent) + " " + words + "\n";
  if (line == gLastLine) return;
  gLastLine = line;
  WriteAll(gProgressFd, line);
}

void ShowImportProgress(const SImportReport& report) {
  const uint64_t total = Read(report.qwTotal), done = Read(report.qwDone);
  if (total == 0) return;
  ShowProgress("import", (int)(100 * std::min(done, total) / total), kImportWords);
}
