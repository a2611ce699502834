// Large arrays of model mode's scene building, backed by huge pages where
// the system offers them on request: a million-triangle model's arrays took
// tens of thousands of page faults, a fifth of the start's time.
#ifndef VANTREL_LARGEARRAYS_H
#define VANTREL_LARGEARRAYS_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// Asks for huge pages under the 2 MiB-aligned part of a fresh array of
// `bytes` bytes at `p` (before it is first written): a hint, which changes
// nothing where it is not taken.
inline void AdviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = 2u << 20;
  if (!p || bytes < 2 * huge) return;
  const uintptr_t start = ((uintptr_t)p + huge - 1) & ~(huge - 1);
  const uintptr_t end = ((uintptr_t)p + bytes) & ~(huge - 1);
  if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

#endif
