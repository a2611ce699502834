/*
 * Helpers for the programs' command lines: finding an option by any of its names, laying out help
 * text in aligned columns, and checking whole numbers, descriptors, sizes and file names. Fail
 * prints a message prefixed with the program's name to standard error and returns the given
 * status.
 */
#include "CommandLine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Config.h"

const SOption* FindOption(const std::vector<SOption>& options, const std::string& arg) {
  for (const SOption& option : options) {
    size_t start = 0;
    // Names are split at ", ": for "-a, --all" the pieces are "-a" and "--all", and start then
    // passes the end.
    while (start <= option.sNames.size()) {
      size_t end = option.sNames.find(", ", start);
      if (end == std::string::npos) end = option.sNames.size();
      // Only a whole piece matches, so "--al" does not find "--all".
      if (option.sNames.compare(start, end - start, arg) == 0) return &option;  // the whole name
      start = end + 2;
    }
  }
  return nullptr;
}

std::string OptionList(const std::vector<SOption>& options, size_t column) {
  std::string list;
  for (const SOption& option : options) {
    std::string line = "  " + option.sNames + (option.sValue.empty() ? "" : " " + option.sValue);
    if (!option.sHelp.empty())
      line += line.size() + 2 > column ? std::string(2, ' ') : std::string(column - line.size(), ' ');
    size_t start = 0;
    while (true) {
      const size_t end = option.sHelp.find('\n', start);
      list += line + option.sHelp.substr(start, end == std::string::npos ? std::string::npos : end - start) +
              "\n";
      if (end == std::string::npos) break;
      // Each further line of a multi-line help is indented to the column.
      line = std::string(column, ' ');
      start = end + 1;
    }
  }
  return list;
}

bool ParseWholeNumber(const std::string& text, int least, int most, int& value) {
  // Nine digits at most keep atoi within int (999999999 is below INT_MAX); signs and spaces are
  // refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int number = std::atoi(text.c_str());
  if (number < least || number > most) return false;
  value = number;
  return true;
}

bool ParseDescriptor(const std::string& text, int& fd) { return ParseWholeNumber(text, 0, INT_MAX, fd); }

bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first 'x', so "640x480" gives 640 and 480, each from 1 to kModelMaxSize.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseWholeNumber(text.substr(0, x), 1, kModelMaxSize, width) &&
         ParseWholeNumber(text.substr(x + 1), 1, kModelMaxSize, height);
}

int Fail(const char* program, const std::string& line, int status) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  return status;
}

bool ReadFileName(const std::string& option, const char* value, std::string& name, std::string& error) {
  name = value;
  if (!name.empty()) return true;
  error = option + " needs a file name";
  return false;
}
