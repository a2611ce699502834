/*
 * Formats a count in decimal with commas between groups of three digits, so 1234567 becomes
 * 1,234,567.
 */
#include "NumberText.h"

#include <cstdio>

std::string FormatCount(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = (int)digits.size() - 3; at > 0; at -= 3) digits.insert((size_t)at, ",");
  return digits;
}
