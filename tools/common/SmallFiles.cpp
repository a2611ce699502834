// Small files the tools read and write themselves: vantrel-view's stamps,
// the private X server's authority file and log.
// Nothing here follows a symbolic link or waits on a FIFO.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SmallFiles.h"
#include "WholeFile.h"

int ReadSmallFile(const std::string& path, size_t most, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  // O_NONBLOCK keeps open from waiting on a FIFO, and S_ISREG then turns it away; an oversized
  // file fails before any read.
  int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (size_t)st.st_size <= most;
  text.clear();
  char buffer[4096];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is end of file and the only success; a read error, or growth past `most` since fstat,
    // fails.
    if (n <= 0 || text.size() + (size_t)n > most) {
      ok = n == 0;
      break;
    }
    text.append(buffer, (size_t)n);
  }
  close(fd);
  return ok;
}

int ReadFileEnd(const std::string& path, size_t most, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // For example, a 40 KiB log with `most` at 16 KiB is read from 24 KiB; a non-regular file gives
  // empty text and 0.
  const off_t from = regular && (uint64_t)st.st_size > most ? st.st_size - (off_t)most : 0;
  text.assign(regular ? (size_t)(st.st_size - from) : 0, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = pread(fd, &text[got], text.size() - got, from + (off_t)got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  // A file that shrank meanwhile leaves fewer bytes, not a failure.
  text.resize(got);
  return regular;
}

int WritePrivateFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  // Made 0600 whatever `mode` says; `mode` is applied only once the write and close succeeded, and
  // the file is removed on any failure.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return 0;
  }
  const int writeErrno = WriteWhole(fd, text.data(), text.size()) ? 0 : errno;
  const bool closed = close(fd) == 0;
  if (writeErrno || !closed || chmod(path.c_str(), mode) != 0) {
    // The write's errno is kept first, since close and chmod may overwrite it.
    error = std::strerror(writeErrno ? writeErrno : errno);
    unlink(path.c_str());
    return 0;
  }
  return 1;
}
