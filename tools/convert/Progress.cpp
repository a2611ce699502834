/*
 * Discards every progress report: the call returns at once and does nothing.
 */
#include "Progress.h"

void ReportImportProgress(uint64_t, uint64_t) {}
