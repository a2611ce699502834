// What every program's command line shares: its options declared once, in
// a table its parser and its --help both read; the values options take; and
// the one-line message a program fails with.
#ifndef VANTREL_COMMAND_LINE_H
#define VANTREL_COMMAND_LINE_H

#include <string>
#include <vector>

// One option of a program, as its help lists it and its parser finds it.
struct SOption {
  int iId;             // what the program's parser does with it
  std::string sNames;  // as listed, the long name last: "--size", "-s, --size"
  std::string sValue;  // the value it takes ("WxH"); empty for a switch
  std::string sHelp;   // one line or several ('\n' between them); empty: the names alone
};

// The option `arg` is a name of ("-s" or "--size" for "-s, --size"), or
// nullptr when it is none.
const SOption* FindOption(const std::vector<SOption>& options, const std::string& arg);

// The options as a help lists them: two spaces, the names and the value,
// then the help from `column` on, its further lines indented as far (after
// two spaces where the names reach the column).
std::string OptionList(const std::vector<SOption>& options, size_t column);

// A whole number from `least` to `most`, digits only (at most nine).
bool ParseWholeNumber(const std::string& text, int least, int most, int& value);

// A descriptor number: digits only, from 0 to what an int holds.
bool ParseDescriptor(const std::string& text, int& fd);

// "WxH": two whole numbers (digits only) from 1 to kModelMaxSize, a small x
// between them.
bool ParseSize(const std::string& text, int& width, int& height);

// The file an option names (`--screenshot FILE`): 1 with `name` set, or 0
// with "OPTION needs a file name" in `error` for an empty one.
bool ReadFileName(const std::string& option, const char* value, std::string& name, std::string& error);

// Prints "PROGRAM: LINE" on standard error and returns `status`.
int Fail(const char* program, const std::string& line, int status = 1);

#endif
