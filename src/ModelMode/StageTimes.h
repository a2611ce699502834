// Where the time from launch to the first picture goes: with --timings, model
// mode writes each start-up stage's milliseconds on standard error as it
// ends, "timing: STAGE N ms", and last the total since the process started.
#ifndef VANTREL_STAGETIMES_H
#define VANTREL_STAGETIMES_H

// Starts the clock and writes the "launch" stage: from the process's start
// (the kernel's record of it) to now, the program and its libraries loading.
// Stages are written from now on.
void StartStageTimes();

// Ends the stage `name` (one word, hyphens between parts): writes "timing:
// NAME N ms", the time since the last stage ended, when the clock was
// started, and nothing otherwise.
void EndStage(const char* name);

// Writes "timing: total N ms": from the process's start to now.
void EndStageTimes();

#endif
