// Words of a text model read as numbers, one way for every text reader.
#ifndef VANTREL_NUMBERWORD_H
#define VANTREL_NUMBERWORD_H

#include <charconv>
#include <cstdlib>
#include <string>

// The blanks between a text model's words.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The word [first, last) as a number, whole or not at all: a leading '+'
// allowed, "nan" and "inf" as themselves, and numbers beyond the type's
// range infinite (or zero when too small), as the import library reads them.
template <typename T>
bool NumberWord(const char* first, const char* last, T& out) {
  const char* digits = first < last && *first == '+' ? first + 1 : first;
  const std::from_chars_result r = std::from_chars(digits, last, out);
  if (first == last || r.ptr != last) return false;
  if (r.ec == std::errc::result_out_of_range) {
    const std::string word(first, last);
    out = sizeof(T) == sizeof(float) ? (T)std::strtof(word.c_str(), nullptr)
                                     : (T)std::strtod(word.c_str(), nullptr);
    return true;
  }
  return r.ec == std::errc();
}

#endif
