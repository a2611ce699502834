// Numbers in messages, written for people.
#ifndef VANTREL_FIGURES_H
#define VANTREL_FIGURES_H

#include <cstdint>
#include <string>

// 10000000 -> "10,000,000".
std::string FormatCount(uint64_t n);

// A byte count in powers of 1000 with one decimal: 1080000000 -> "1.1 GB";
// below 1000, "999 bytes".
std::string FormatBytes(uint64_t bytes);

#endif
