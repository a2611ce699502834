/*
 * Guesses whether bytes hold OBJ model text. It skips a UTF-8 byte order mark and looks only at
 * the first 4096 bytes. Any NUL or control byte other than tab, CR and LF rejects the buffer.
 * Every line that is not blank and not a # comment must start with one of the listed statement
 * words. At least one such line is needed, so an empty or comment-only buffer is refused.
 */
#include "TextObj.h"

#include <cstring>
#include <string>

bool LooksLikeTextObj(const unsigned char* bytes, size_t size) {
  // UTF-8's byte order mark before the first line is no part of it.
  if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) {
    bytes += 3;
    size -= 3;
  }
  const size_t n = size < 4096 ? size : 4096;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == 0 || (bytes[i] < 32 && !std::strchr("\t\r\n", bytes[i]))) return false;
  const char* statements[] = {"v", "vt", "vn", "vp", "f", "o", "g", "s", "l", "mtllib", "usemtl"};
  int known = 0;
  size_t at = 0;
  while (at < n) {
    size_t end = at;
    while (end < n && bytes[end] != '\n') ++end;
    std::string line((const char*)bytes + at, end - at);
    at = end + 1;
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
    bool ok = false;
    for (const char* s : statements) ok = ok || word == s;
    if (!ok) return false;
    ++known;
  }
  return known > 0;
}
