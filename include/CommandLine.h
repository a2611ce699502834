// What every program's command line shares: the values options take, and
// the one-line message a program fails with.
#ifndef VANTREL_COMMAND_LINE_H
#define VANTREL_COMMAND_LINE_H

#include <string>

// A whole number from `least` to `most`, digits only (at most nine).
bool ParseWholeNumber(const std::string& text, int least, int most, int& value);

// A descriptor number: digits only, from 0 to what an int holds.
bool ParseDescriptor(const std::string& text, int& fd);

// "WxH": two whole numbers (digits only) from 1 to kModelMaxSize, a small x
// between them.
bool ParseSize(const std::string& text, int& width, int& height);

// Prints "PROGRAM: LINE" on standard error and returns `status`.
int Fail(const char* program, const std::string& line, int status = 1);

#endif
