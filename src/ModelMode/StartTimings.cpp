// The start-up clock behind --timings: each step's milliseconds.
#include "StartTimings.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> bRunning{false};
std::chrono::steady_clock::time_point sStart;              // when StartTimings ran
double fLaunchMs = 0;                                      // from the process's start to sStart
thread_local std::chrono::steady_clock::time_point tLast;  // when this thread's last step ended
thread_local std::vector<SStepTime>* tKept = nullptr;      // where this thread keeps its steps

// Milliseconds since this process started: its start time in
// /proc/self/stat (field 22, clock ticks since boot) against the boot-time
// clock; 0 when either cannot be read.
double MillisecondsSinceStart() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return 0;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The name, field 2, is in parentheses and may hold spaces: count from its end.
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  unsigned long long start = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) != 1)
    return 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  const double ms = (now.tv_sec * 1e3 + now.tv_nsec / 1e6) - 1e3 * (double)start / ticks;
  return ms > 0 ? ms : 0;
}

double Between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

void StartTimings() {
  bRunning = true;
  sStart = tLast = std::chrono::steady_clock::now();
  fLaunchMs = MillisecondsSinceStart();
  std::fprintf(stderr, "timing: launch %.0f ms\n", fLaunchMs);
}

void EndStep(const char* name) {
  if (!bRunning) return;
  const auto now = std::chrono::steady_clock::now();
  if (tKept)
    tKept->push_back(SStepTime{name, Between(tLast, now)});
  else
    std::fprintf(stderr, "timing: %s %.0f ms\n", name, Between(tLast, now));
  tLast = now;
}

void EndTimings() {
  if (!bRunning) return;
  std::fprintf(stderr, "timing: total %.0f ms\n",
               fLaunchMs + Between(sStart, std::chrono::steady_clock::now()));
}

void KeepStepsOfThisThread(std::vector<SStepTime>* kept) {
  tKept = kept;
  tLast = std::chrono::steady_clock::now();
}

void WriteKeptSteps(const std::vector<SStepTime>& kept) {
  for (const SStepTime& step : kept)
    std::fprintf(stderr, "timing: %s %.0f ms\n", step.sName.c_str(), step.fMilliseconds);
}
