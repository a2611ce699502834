#include "TextParts.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "Config.h"
#include "Progress.h"

size_t CModelBytes::ReadAt(uint64_t offset, unsigned char* out, size_t size) const {
  if (offset >= qwSize) return 0;
  size = (size_t)std::min<uint64_t>(size, qwSize - offset);
  if (pBytes) {
    std::memcpy(out, pBytes + qwStart + offset, size);
    return size;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(iFd, out + got, size - got, (off_t)(qwStart + offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  return got;
}

unsigned ParseThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return (unsigned)std::max(1, std::min(cores, (int)kParseThreadsMax));
}

namespace {

// Where `parts` parts of [text, text + size) end, each at a line end.
std::vector<size_t> PartEnds(const char* text, size_t size, unsigned parts) {
  std::vector<size_t> ends;
  size_t at = 0;
  for (unsigned p = 1; p < parts; ++p) {
    size_t end = std::max(at, size * p / parts);
    const void* nl = end < size ? std::memchr(text + end, '\n', size - end) : nullptr;
    end = nl ? (size_t)((const char*)nl - text) + 1 : size;
    ends.push_back(end);
    at = end;
  }
  ends.push_back(size);
  return ends;
}

}  // namespace

int ParseTextInParts(const CModelBytes& bytes, unsigned parts, const FParsePart& parse,
                     const FMergePart& merge, std::string& error) {
  const uint64_t total = bytes.Size();
  std::vector<char> piece;
  size_t held = 0;  // bytes at the start of `piece` carried over: the start of a line
  uint64_t offset = 0;
  while (offset < total || held > 0) {
    // A line carried over may grow the piece, but to no more than one byte
    // past the longest line allowed.
    const size_t want = (size_t)std::max<uint64_t>(
        kTextChunkBytes, std::min<uint64_t>(held + kTextChunkBytes / 2, kTextLineMax + 1));
    piece.resize((size_t)std::min<uint64_t>(want, held + (total - offset)));
    const size_t got = bytes.ReadAt(offset, (unsigned char*)piece.data() + held, piece.size() - held);
    offset += got;
    if (got == 0 && offset < total) {
      error = "cannot read the model: the file cannot be read to its end";
      return 0;
    }
    const size_t filled = held + got;
    const bool last = offset >= total;
    size_t end = filled;
    if (!last) {
      const char* p = piece.data();
      end = filled;
      while (end > 0 && p[end - 1] != '\n') --end;
      if (end == 0) {
        if (filled > kTextLineMax) {
          error = "cannot read the model: a line longer than " + std::to_string(kTextLineMax >> 20) + " MB";
          return 0;
        }
        held = filled;  // a line longer than the piece: read on
        continue;
      }
    }
    // Small pieces are not worth a thread.
    const unsigned n = end < (1u << 20) ? 1 : parts;
    const std::vector<size_t> ends = PartEnds(piece.data(), end, n);
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
      for (; started < n; ++started)
        threads.emplace_back(parse, started, piece.data() + ends[started - 1], piece.data() + ends[started]);
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): this one parses the rest.
    }
    parse(0, piece.data(), piece.data() + ends[0]);
    for (unsigned p = started; p < n; ++p) parse(p, piece.data() + ends[p - 1], piece.data() + ends[p]);
    for (std::thread& t : threads) t.join();
    // The last piece's text is parsed: its memory goes before the merge,
    // where the mesh is at its largest.
    if (last) std::vector<char>().swap(piece);
    for (unsigned p = 0; p < n; ++p)
      if (!merge(p, offset - (filled - end))) return 1;
    ReportImportProgress(offset - (filled - end), total);
    if (last) break;
    held = filled - end;
    std::memmove(piece.data(), piece.data() + end, held);
  }
  return 1;
}
