#include "WholeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

int ReadWholeFile(FILE* f, SWholeFile& file, std::string& error) {
  struct stat info;
  if (fstat(fileno(f), &info) != 0) {
    error = std::strerror(errno);
    return 0;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
    return 0;
  }
  const size_t size = (size_t)info.st_size;
  // One spare byte, so that an empty file still gets a buffer; no zero fill,
  // the read overwrites every byte.
  std::unique_ptr<unsigned char[]> bytes;
  if ((uint64_t)info.st_size < (uint64_t)SIZE_MAX) bytes.reset(new (std::nothrow) unsigned char[size + 1]);
  if (!bytes) {
    error = "its " + std::to_string((uint64_t)info.st_size) + " bytes do not fit in memory";
    return 0;
  }
  if (size > 0 && std::fread(bytes.get(), 1, size, f) != size) {
    error = std::ferror(f) ? std::strerror(errno) : "the file ended early";
    return 0;
  }
  file.pBytes = std::move(bytes);
  file.qwSize = size;
  return 1;
}

int ReadWholeFile(const std::string& path, SWholeFile& file, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  const int read = ReadWholeFile(f, file, error);
  std::fclose(f);
  if (!read) error = path + ": cannot be read: " + error;
  return read;
}
