/*
 * Finds the running program's own file path through Linux's /proc/self/exe link, or returns an
 * empty string when the link cannot be read.
 */
#include "OwnProgram.h"

#include <limits.h>
#include <unistd.h>

std::string OwnProgramPath() {
  char path[PATH_MAX];
  // readlink does not add a terminating NUL, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}
