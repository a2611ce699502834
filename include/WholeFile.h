// Reading a whole file into memory in one read, for the parsers that check
// it before anything is built from it. No OpenGL here.
#ifndef VANTREL_WHOLEFILE_H
#define VANTREL_WHOLEFILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct SWholeFile {
  std::unique_ptr<unsigned char[]> pBytes;  // never null after a successful read; one spare byte at the end
  size_t qwSize = 0;
};

// Reads the file at `path` whole, when it is a regular file of at most
// `qwMaxBytes` bytes. It is opened without blocking and checked before any
// byte is read: a FIFO, a device or a folder in its place is refused, never
// waited on or read as a stream. The size comes from the file system, not
// from seeking (some file systems seek to an end of 2^63 - 1), and the buffer
// of that size is taken without throwing and not zero-filled first: a scene
// of millions of triangles loads in the time its bytes take to arrive.
//
// Returns 1. Returns 0 with `error` empty when the file cannot be opened at
// all (it is missing, or not readable): callers say that in their own words.
// Otherwise returns 0 with `error` set to the reason alone ("it is not a
// regular file (a FIFO)", "its 300 bytes do not fit in memory", ...), for the
// caller to name the file.
int ReadInputFile(const char* path, uint64_t qwMaxBytes, SWholeFile& file, std::string& error);

// Reads the open file `f` from where it stands (the start, as opened) to its
// end, when it is a regular file, as ReadInputFile does; `error` is the
// reason alone.
int ReadWholeFile(FILE* f, SWholeFile& file, std::string& error);

// Reads `path` as ReadInputFile does, with no size limit; `error` is then one line
// starting with the path.
int ReadWholeFile(const std::string& path, SWholeFile& file, std::string& error);

// What a file that is not a regular one is, for messages: "a folder",
// "a FIFO", "a character device", "a block device", "a socket", "a symbolic
// link" (seen only by callers that do not follow links).
std::string FileKind(mode_t mode);

// Writes `size` bytes from `data` to `fd` whole, through short writes and
// interruptions. 0 when it cannot, with errno the reason (ENOSPC for a
// write that took nothing).
int WriteWhole(int fd, const void* data, uint64_t size);

#endif
