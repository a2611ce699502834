/*
 * Appends 32-bit words and floats to a byte vector, lowest byte first, on any host.
 */
#include "ByteOrder.h"

#include <cstring>

void AppendU32(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back((unsigned char)(value >> (8 * k)));
}

void AppendF32(std::vector<unsigned char>& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  AppendU32(bytes, bits);
}
