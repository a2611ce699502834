// A model file's bytes read in pieces (the whole file is never held), and
// text parsed with all cores: each piece is split at line ends into one part
// per thread, the parts are parsed at once and then merged in file order.
#ifndef VANTREL_TEXTPARTS_H
#define VANTREL_TEXTPARTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The bytes of a model: from an open file (read with pread), or from memory
// (the tests and the fuzzer).
class CModelBytes {
 public:
  CModelBytes(int fd, uint64_t size) : iFd(fd), pBytes(nullptr), qwSize(size) {}
  CModelBytes(const unsigned char* bytes, size_t size) : iFd(-1), pBytes(bytes), qwSize(size) {}

  uint64_t Size() const { return qwSize; }

  // The same bytes from `skip` on (a byte order mark left out).
  CModelBytes After(uint64_t skip) const {
    CModelBytes rest = *this;
    skip = skip < qwSize ? skip : qwSize;
    rest.qwStart += skip;
    rest.qwSize -= skip;
    return rest;
  }

  // Up to `size` bytes from `offset` into `out`: how many were read (fewer
  // only at the end or when the file shrank).
  size_t ReadAt(uint64_t offset, unsigned char* out, size_t size) const;

 private:
  int iFd;
  const unsigned char* pBytes;
  uint64_t qwSize;
  uint64_t qwStart = 0;  // where Size()'s bytes start in the file or memory
};

// How many threads the parsers use: the cores this process may run on.
unsigned ParseThreads();

// Parses `bytes` as text: parse(part, first, last) runs for each part of a
// piece at once (each part whole lines), then merge(part) for each in order;
// merge returns false to stop early; `through` is how many bytes of the file
// the piece ends at. The import's progress is reported after
// every piece. 0, with `error`, on a line longer than kTextLineMax or a read
// that fails.
using FParsePart = std::function<void(unsigned part, const char* first, const char* last)>;
using FMergePart = std::function<bool(unsigned part, uint64_t through)>;
int ParseTextInParts(const CModelBytes& bytes, unsigned parts, const FParsePart& parse,
                     const FMergePart& merge, std::string& error);

#endif
