// Reading a whole file into memory in one read, for the parsers that check
// it before anything is built from it. No OpenGL here.
#ifndef VANTREL_WHOLEFILE_H
#define VANTREL_WHOLEFILE_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct SWholeFile {
  std::unique_ptr<unsigned char[]> pBytes;  // never null after a successful read
  size_t qwSize = 0;
};

// Reads the open file `f` from where it stands (the start, as opened) to its
// end. Only regular files are read: their size comes from the file system,
// not from seeking, since a folder opens too and some file systems seek to an
// end of 2^63 - 1. One read of that size into a buffer that is not zero-filled
// first: a scene of millions of triangles loads in the time its bytes take to
// arrive. Returns 1, or 0 with `error` set to the reason alone ("it is not a
// regular file", "the file ended early", ...), for the caller to name the file.
int ReadWholeFile(FILE* f, SWholeFile& file, std::string& error);

// Opens `path` and reads it as above; `error` is then one line starting with
// the path.
int ReadWholeFile(const std::string& path, SWholeFile& file, std::string& error);

#endif
