// How far a conversion has come, and how long each of its stages took, for a
// caller that shows it (vantrel-view on a terminal, --timings). The readers
// report as they go in the importing child; the child's reports go through a
// page it shares with the converter (SImportReport), which passes them on.
#ifndef VANTREL_PROGRESS_H
#define VANTREL_PROGRESS_H

#include <cstdint>

// Called by a model reader in the importing process: `done` of `total` units
// (bytes of the file, or items) of its reading and parsing are through.
// Cheap enough to call every few thousand items; may be called from any of
// the reader's threads, each giving the whole reading's count (the largest
// count given is kept).
void ReportImportProgress(uint64_t done, uint64_t total);

// Called in the importing process when one of its stages ends ("read",
// "parse", "weld"): the stage took the time since the one before ended (or
// since the child started). At most kImportStagesMax are kept.
void ReportImportStage(const char* name);

const int kImportStagesMax = 12;
const int kStageNameBytes = 16;

// The child's reports, in a page shared with the parent (inside its
// SChildStatus). Written by the child alone; the parent only reads.
struct SImportReport {
  uint64_t qwDone;
  uint64_t qwTotal;
  uint32_t dwStageCount;
  struct {
    char sName[kStageNameBytes];
    int64_t lEndMicroseconds;  // CLOCK_MONOTONIC
  } aStages[kImportStagesMax];
};

// In the child, after the fork: its reports go to `report`, and its stages
// count from `startMicroseconds` (the fork).
void StartImportReports(SImportReport* report, int64_t startMicroseconds);

int64_t MonotonicMicroseconds();

// ---- the converter's side ----

// --timings: each stage's wall time is kept and printed at the end as
// "timing: STAGE N ms" on stderr.
void EnableTimings();
// The parent's stage `name` ended now: it took the time since the last mark
// (or since EnableTimings).
void MarkStage(const char* name);
// The child's stages from its report, the first counted from `fork`; the
// parent's next stage counts from the end of the child's last.
void TakeImportStages(const SImportReport& report, int64_t forkMicroseconds);
// The importing child's peak resident memory, as its end reported it.
void NoteImporterPeakMemory(uint64_t bytes);
// Every stage's time, then the total since EnableTimings, then the peak
// resident memory of the converter and of its importing child
// ("memory: converter N MB").
void PrintTimings();

// --progress-fd N: one line per change, "STAGE PERCENT WORDS\n" (PERCENT a
// whole number from 0 to 100, WORDS what the stage does, for a person),
// written to descriptor N for the caller to show; the last line is
// "done 100 done". Nothing is written without it.
void SetProgressOutput(int fd);
// The descriptor, or -1 (the importing child closes it).
int ProgressOutput();
// The stage `name`, doing `words`, is `percent` done; repeated lines are
// not written.
void ShowProgress(const char* name, int percent, const char* words);
// The child's reading, from its report, as stage "import" ("reading the model").
void ShowImportProgress(const SImportReport& report);

#endif
