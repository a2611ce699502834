// Work over a range cut into one slice per core: model mode's scene building
// (corners, placement, normals) and the converter's measure of the surface
// run on every core.
#ifndef VANTREL_SLICES_H
#define VANTREL_SLICES_H

#include <algorithm>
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

#endif
