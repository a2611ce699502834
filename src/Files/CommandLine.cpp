#include "CommandLine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Config.h"

bool ParseWholeNumber(const std::string& text, int least, int most, int& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int number = std::atoi(text.c_str());
  if (number < least || number > most) return false;
  value = number;
  return true;
}

bool ParseDescriptor(const std::string& text, int& fd) { return ParseWholeNumber(text, 0, INT_MAX, fd); }

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseWholeNumber(text.substr(0, x), 1, kModelMaxSize, width) &&
         ParseWholeNumber(text.substr(x + 1), 1, kModelMaxSize, height);
}

int Fail(const char* program, const std::string& line, int status) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  return status;
}
