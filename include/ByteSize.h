// Byte sizes as people read and write them, one way for every program: in
// binary units (powers of 1024, as du counts) named KiB, MiB, GiB, TiB.
#ifndef VANTREL_BYTE_SIZE_H
#define VANTREL_BYTE_SIZE_H

#include <cstdint>
#include <string>

// "907 bytes" below 1 KiB; above, one decimal in the largest unit that keeps
// the number under 1024, a ".0" left out: "1.5 KiB", "64 MiB", "183.5 MiB".
std::string FormatBytes(uint64_t bytes);

// A size as a command line or the environment gives it: a number (decimals
// allowed: "1.5"), then nothing (bytes) or K, M, G or T in either case,
// which "B" or "iB" may follow ("500M", "1.5G", "1.5GiB", "2T"). A fraction
// of a byte is dropped. 0 when it is not one, or more than 2^64 - 1 bytes.
int ParseByteSize(const std::string& text, uint64_t& bytes);

#endif
