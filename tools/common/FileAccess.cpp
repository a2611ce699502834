// Opening the files a user names: never blocking on a FIFO or a device, and
// telling what kind of file it is when it is not a regular one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileAccess.h"

int OpenRegularFile(const std::string& path, int extraFlags, int& fd, uint64_t& size, std::string& error) {
  // O_NONBLOCK: opening a FIFO with no writer would wait for one forever.
  const int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
  if (opened < 0) {
    error = path + ": " +
            (errno == ELOOP && (extraFlags & O_NOFOLLOW) ? "is a symbolic link" : std::strerror(errno));
    return 0;
  }
  struct stat st;
  if (fstat(opened, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    close(opened);
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": is " + FileKind(st.st_mode) + ", not a regular file";
    close(opened);
    return 0;
  }
  // Reads of a regular file never block; the flag only stays out of the way.
  fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  size = (uint64_t)st.st_size;
  return 1;
}

int ReadRegularFile(const std::string& path, SWholeFile& file, std::string& error) {
  int fd;
  uint64_t size;
  if (!OpenRegularFile(path, 0, fd, size, error)) return 0;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return 0;
  }
  const int read = ReadWholeFile(f, file, error);
  std::fclose(f);
  if (!read) error = path + ": cannot be read: " + error;
  return read;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
