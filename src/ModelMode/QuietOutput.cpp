// The filter behind model mode's quiet standard output.
#include "QuietOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

// Collects what is written a line at a time and passes on the error lines.
class CErrorLines : public std::streambuf {
 public:
  explicit CErrorLines(const char* program) : pProgram(program) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c != '\n') {
      sLine += (char)c;
      return c;
    }
    if (sLine.compare(0, 5, "Error") == 0) std::fprintf(stderr, "%s: %s\n", pProgram, sLine.c_str());
    sLine.clear();
    return c;
  }

 private:
  const char* pProgram;
  std::string sLine;
};

}  // namespace

FILE* QuietStandardOutput(const char* program) {
  // Never destroyed: std::cout may be written to until the process ends.
  static CErrorLines* filter = new CErrorLines(program);
  std::cout.flush();
  std::cout.rdbuf(filter);
  // What is printed with printf (the shader texts and their compiler logs)
  // goes nowhere; a failed build is reported on its own.
  std::fflush(stdout);
  const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  FILE* own = kept >= 0 ? fdopen(kept, "w") : nullptr;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  if (own) setvbuf(own, nullptr, _IOLBF, 0);
  return own ? own : stderr;
}
