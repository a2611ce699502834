// The stage clock behind --verbose's timings.
#include "StageTimes.h"

#include <chrono>
#include <cstdio>

namespace {

// bRunning stays false until StartStageTimes runs, so EndStage writes nothing before then; sLast
// holds when the clock started or the last stage ended.
bool bRunning = false;
std::chrono::steady_clock::time_point sLast;

}  // namespace

void StartStageTimes() {
  bRunning = true;
  sLast = std::chrono::steady_clock::now();
}

void EndStage(const char* name) {
  if (!bRunning) return;
  const auto now = std::chrono::steady_clock::now();
  std::fprintf(stderr, "vantrel: time: %s: %.0f ms\n", name,
               std::chrono::duration<double, std::milli>(now - sLast).count());
  // Each stage is timed from the previous stage's end.
  sLast = now;
}
