// Work over a range cut into one slice per core: model mode's scene building
// (corners, placement, normals) and the converter's measure of the surface
// run on every core.
#ifndef VANTREL_SLICES_H
#define VANTREL_SLICES_H

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(first, end) over [0, n) in as many slices as there are cores,
// each on a thread of its own but the last; in one piece on this thread
// when there is one core, or no thread can be started.
template <class Work>
void InSlices(unsigned long n, Work work) {
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const unsigned long slice = (n + cores - 1) / cores;
  std::vector<std::thread> threads;
  unsigned long first = 0;
  for (unsigned k = 0; k + 1 < cores && first + slice < n; ++k, first += slice) {
    try {
      threads.emplace_back(work, first, first + slice);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(first, n);
  for (std::thread& t : threads) t.join();
}

// Starts work() on a thread of its own, for the caller to join; when no
// thread can be started, runs it here first and returns no thread.
template <class Work>
std::thread StartBeside(Work work) {
  try {
    return std::thread(work);
  } catch (const std::system_error&) {
    work();
    return std::thread();
  }
}

// The least i in [0, n) for which found(i) holds, or n when none does. Each
// slice looks for its own first, and stops once a lesser one is known (it
// looks every 4096 values: a look at every value slowed the search by half).
template <class Found>
unsigned long FirstInSlices(unsigned long n, Found found) {
  const unsigned long run = 4096;
  std::atomic<unsigned long> least{n};
  InSlices(n, [&](unsigned long first, unsigned long end) {
    for (unsigned long from = first; from < end && from < least; from += run) {
      const unsigned long to = std::min(end, from + run);
      unsigned long i = from;
      while (i < to && !found(i)) ++i;
      if (i == to) continue;
      unsigned long known = least;
      while (i < known && !least.compare_exchange_weak(known, i)) {
      }
      return;
    }
  });
  return least;
}

#endif
