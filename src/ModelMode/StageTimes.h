// Where the time from start to the first picture goes: with --verbose, model
// mode writes each stage's milliseconds on standard error as it ends.
#ifndef VANTREL_STAGETIMES_H
#define VANTREL_STAGETIMES_H

// Starts the clock; stages are written from now on.
void StartStageTimes();

// Ends the stage `name`: writes "vantrel: time: NAME: N ms" (the time since
// the last stage ended) when the clock was started, and nothing otherwise.
void EndStage(const char* name);

#endif
