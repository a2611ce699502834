// Where the time from launch to the first picture goes: with --timings, model
// mode writes each start-up step's milliseconds on standard error as it
// ends, "timing: STEP N ms", and last the total since the process started.
#ifndef VANTREL_START_TIMINGS_H
#define VANTREL_START_TIMINGS_H

#include <string>
#include <vector>

// Starts the clock and writes the "launch" step: from the process's start
// (the kernel's record of it) to now, the program and its libraries loading.
// Steps are written from now on.
void StartTimings();

// Ends the step `name` (one word, hyphens between parts) on this thread:
// writes "timing: NAME N ms", the time since this thread's last step
// ended, when the clock was started, and nothing otherwise.
void EndStep(const char* name);

// Writes "timing: total N ms": from the process's start to now.
void EndTimings();

// A thread that works beside the window's start keeps its steps, to be
// written where the window's thread takes its work, rather than write them
// among the window's.
struct SStepTime {
  std::string sName;
  double fMilliseconds;
};
// From now on this thread's steps are timed from now and kept in `kept`.
void KeepStepsOfThisThread(std::vector<SStepTime>* kept);
// Writes steps another thread kept, as they would have been written.
void WriteKeptSteps(const std::vector<SStepTime>& kept);

#endif
