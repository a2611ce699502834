// Where --screenshot writes: checked before a model is converted or the
// viewer started, so that a picture which cannot be saved costs no work;
// and, once the viewer has ended, that what it wrote is a whole PNG.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilePaths.h"
#include "Process.h"
#include "ScreenshotTarget.h"

namespace {

const char* Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

// What stands at `path` already: nothing, a regular file that may be
// written, or a symbolic link to one, followed (`target` is then the file it
// points to) and said.
int CheckExisting(const std::string& path, std::string& target, std::string& error) {
  struct stat st;
  target = path;
  if (lstat(path.c_str(), &st) != 0) return 1;
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (stat(path.c_str(), &st) != 0 || !realpath(path.c_str(), real)) {
      error = path + ": is a symbolic link to nothing";
      return 0;
    }
    if (!S_ISREG(st.st_mode)) {
      error = path + ": is a symbolic link to something that " + Kind(st.st_mode);
      return 0;
    }
    target = real;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": " + Kind(st.st_mode);
    return 0;
  }
  if (access(path.c_str(), W_OK) != 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    return 0;
  }
  return 1;
}

}  // namespace

int CheckScreenshotTarget(const std::string& path, std::string& target, std::string& error) {
  if (path.back() == '/') {
    error = path + ": is a folder's name, not a file's";
    return 0;
  }
  // What stands there first: /dev/full is a device whatever its folder says.
  if (!CheckExisting(path, target, error)) return 0;
  const std::string folder = FolderOf(target);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    error = path + ": cannot be written: the folder " + folder + ": " + std::strerror(errno);
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = path + ": cannot be written: " + folder + " is not a folder";
    return 0;
  }
  // The viewer makes the file there; a read-only file system says so here too.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = path + ": cannot be written: the folder " + folder + ": " + std::strerror(errno);
    return 0;
  }
  if (target != path)
    std::fprintf(stderr, "%s: %s is a symbolic link; writing the file it points to, %s\n", kProgramName,
                 path.c_str(), target.c_str());
  return 1;
}

// A PNG starts with its 8-byte signature and ends with the IEND chunk: a
// file cut short lacks the end.
bool IsWholePng(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  unsigned char head[8], tail[12];
  struct stat st;
  const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 20 &&
                     pread(fd, head, 8, 0) == 8 && pread(fd, tail, 12, st.st_size - 12) == 12 &&
                     std::memcmp(head, kSignature, 8) == 0 && std::memcmp(tail, kEnd, 12) == 0;
  close(fd);
  return whole;
}
