// Numbers in messages, written for people.
#ifndef VANTREL_NUMBER_TEXT_H
#define VANTREL_NUMBER_TEXT_H

#include <cstdint>
#include <string>

// 10000000 -> "10,000,000".
std::string FormatCount(uint64_t n);

#endif
