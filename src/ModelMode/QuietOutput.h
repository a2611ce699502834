// Model mode's standard output: the renderer core reports every loading step
// there, one line each, as scene mode prints them. A model viewer says only
// what went wrong: lines starting "Error" go to standard error, after the
// program's name; the rest is dropped (kept with --verbose).
#ifndef VANTREL_QUIETOUTPUT_H
#define VANTREL_QUIETOUTPUT_H

#include <cstdio>

// Routes std::cout and printf's stdout through the filter until the process
// ends; returns the standard output as it was, for model mode's own lines.
FILE* QuietStandardOutput(const char* program);

#endif
