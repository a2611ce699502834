/*
 * Converts between byte counts and readable sizes. FormatBytes prints binary units with at most
 * one decimal, and ParseByteSize reads a number with an optional K, M, G or T prefix, each a power
 * of 1024.
 */
#include "ByteSize.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kUnitNames[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
// Parsing knows only these four prefixes, while formatting goes up to EiB.
const char* const kUnitLetters = "KMGT";

}  // namespace

std::string FormatBytes(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = (double)bytes / 1024;
  int unit = 0;
  // Rounded to one decimal it stays under 1024: never "1024.0 KiB".
  while (value >= 1023.95 && unit < 5) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string number = text;
  // Drops a trailing ".0": 2048 prints "2.0", then "2 KiB", while 1536 stays "1.5 KiB".
  if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
  return number + " " + kUnitNames[unit];
}

int ParseByteSize(const std::string& text, uint64_t& bytes) {
  size_t at = 0;
  while (at < text.size() && std::isdigit((unsigned char)text[at])) ++at;
  const size_t whole = at;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && std::isdigit((unsigned char)text[at])) ++at;
  }
  // Digits before the point, or after it ("1.", ".5" are not sizes).
  if (whole == 0 || (at > whole && at == whole + 1) || at > 40) return 0;
  std::string unit = text.substr(at);
  for (char& c : unit) c = (char)std::toupper((unsigned char)c);
  int power = 0;
  if (!unit.empty()) {
    const char* letter = std::char_traits<char>::find(kUnitLetters, 4, unit[0]);
    const std::string rest = unit.substr(1);
    // The prefix may stand alone or take "B" or "iB", in any case, so "k", "KB" and "kib" all mean
    // 1024.
    if (!letter || !(rest.empty() || rest == "B" || rest == "IB")) return 0;
    power = (int)(letter - kUnitLetters) + 1;
  }
  const long double value = std::strtold(text.substr(0, at).c_str(), nullptr) * std::pow(1024.0L, power);
  // Rejects anything from 2^64 up, and NaN, before the cast: "1.5k" gives 1.5 * 1024 = 1536.
  if (!(value < 18446744073709551616.0L)) return 0;
  bytes = (uint64_t)value;
  return 1;
}
