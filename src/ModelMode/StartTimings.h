// Where the time from launch to the first picture goes: with --timings, model
// mode writes each start-up stage's milliseconds on standard error as it
// ends, "timing: STAGE N ms", and last the total since the process started.
#ifndef VANTREL_START_TIMINGS_H
#define VANTREL_START_TIMINGS_H

#include <string>
#include <vector>

// Starts the clock and writes the "launch" stage: from the process's start
// (the kernel's record of it) to now, the program and its libraries loading.
// Stages are written from now on.
void StartTimings();

// Ends the stage `name` (one word, hyphens between parts) on this thread:
// writes "timing: NAME N ms", the time since this thread's last stage
// ended, when the clock was started, and nothing otherwise.
void EndStage(const char* name);

// Writes "timing: total N ms": from the process's start to now.
void EndTimings();

// A thread that works beside the window's start keeps its stages, to be
// written where the window's thread takes its work, rather than write them
// among the window's.
struct SStageTime {
  std::string sName;
  double fMilliseconds;
};
// From now on this thread's stages are timed from now and kept in `kept`.
void KeepStagesOfThisThread(std::vector<SStageTime>* kept);
// Writes stages another thread kept, as they would have been written.
void WriteKeptStages(const std::vector<SStageTime>& kept);

#endif
