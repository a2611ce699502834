// How far a conversion has come, for a caller that shows it (vantrel-view on
// a terminal). The readers report as they go; what becomes of a report (kept
// for the parent, written for the caller, or nothing) is Progress.cpp's.
#ifndef VANTREL_PROGRESS_H
#define VANTREL_PROGRESS_H

#include <cstdint>

// Called by a model reader in the importing process: `done` of `total` units
// (bytes of the file, or items) of its reading and parsing are through.
// Cheap enough to call every few thousand items; may be called from any of
// the reader's threads.
void ReportImportProgress(uint64_t done, uint64_t total);

#endif
