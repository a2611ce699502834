#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "ByteSize.h"

namespace {

std::string NotRegular(mode_t mode) { return "it is not a regular file (" + FileKind(mode) + ")"; }

// Opens without blocking: a FIFO with no writer would otherwise wait for one
// forever, before any check could run. Sets `fd` and `size` for a regular
// file; returns 0 with `error` as ReadInputFile gives it.
int OpenRegular(const char* path, int& fd, uint64_t& size, std::string& error) {
  fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info;
  if (fd < 0) {
    // A socket cannot be opened at all; say what it is rather than "missing".
    // The open's errno is kept for callers that name it.
    const int why = errno;
    error = stat(path, &info) == 0 && !S_ISREG(info.st_mode) ? NotRegular(info.st_mode) : "";
    errno = why;
    return 0;
  }
  const bool known = fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    error = known ? NotRegular(info.st_mode) : std::strerror(errno);
    close(fd);
    fd = -1;
    return 0;
  }
  size = (uint64_t)info.st_size;
  return 1;
}

// A buffer for `size` bytes and a spare one, taken without throwing and not
// zero-filled: the read overwrites every byte.
int TakeBuffer(uint64_t size, std::unique_ptr<unsigned char[]>& bytes, std::string& error) {
  if (size < (uint64_t)SIZE_MAX) bytes.reset(new (std::nothrow) unsigned char[(size_t)size + 1]);
  if (!bytes) error = "its " + std::to_string(size) + " bytes do not fit in memory";
  return bytes != nullptr;
}

void Keep(std::unique_ptr<unsigned char[]>& bytes, uint64_t size, SWholeFile& file) {
  bytes[(size_t)size] = 0;
  file.pBytes = std::move(bytes);
  file.qwSize = (size_t)size;
}

// Reads `size` bytes from `fd` into a buffer of its own.
int ReadOpen(int fd, uint64_t size, SWholeFile& file, std::string& error) {
  std::unique_ptr<unsigned char[]> bytes;
  if (!TakeBuffer(size, bytes, error)) return 0;
  uint64_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes.get() + done, (size_t)(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file ended early";
      return 0;
    }
    done += (uint64_t)n;
  }
  Keep(bytes, size, file);
  return 1;
}

}  // namespace

int ReadInputFile(const char* path, uint64_t qwMaxBytes, SWholeFile& file, std::string& error) {
  int fd = -1;
  uint64_t size = 0;
  if (!OpenRegular(path, fd, size, error)) return 0;
  int read = 0;
  if (size > qwMaxBytes)
    error = "it is " + std::to_string(size) + " bytes, more than the limit of " + FormatBytes(qwMaxBytes);
  else
    read = ReadOpen(fd, size, file, error);
  close(fd);
  return read;
}

int ReadWholeFile(FILE* f, SWholeFile& file, std::string& error) {
  struct stat info;
  if (fstat(fileno(f), &info) != 0) {
    error = std::strerror(errno);
    return 0;
  }
  if (!S_ISREG(info.st_mode)) {
    error = NotRegular(info.st_mode);
    return 0;
  }
  const uint64_t size = (uint64_t)info.st_size;
  std::unique_ptr<unsigned char[]> bytes;
  if (!TakeBuffer(size, bytes, error)) return 0;
  if (size > 0 && std::fread(bytes.get(), 1, (size_t)size, f) != size) {
    error = std::ferror(f) ? std::strerror(errno) : "the file ended early";
    return 0;
  }
  Keep(bytes, size, file);
  return 1;
}

int ReadWholeFile(const std::string& path, SWholeFile& file, std::string& error) {
  if (ReadInputFile(path.c_str(), UINT64_MAX, file, error)) return 1;
  if (error.empty()) {
    error = path + ": " + std::strerror(errno);
  } else {
    error = path + ": cannot be read: " + error;
  }
  return 0;
}

int WriteWhole(int fd, const void* data, uint64_t size) {
  const unsigned char* at = (const unsigned char*)data;
  while (size > 0) {
    const ssize_t put = write(fd, at, (size_t)std::min<uint64_t>(size, 1u << 30));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return 0;
    }
    at += put;
    size -= (uint64_t)put;
  }
  return 1;
}

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "neither file nor folder";
}
