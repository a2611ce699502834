// Numbers appended to a byte buffer in the byte order of the files the
// viewer reads (World.obj, Materials.bin, BMP): little-endian, whatever the
// machine's.
#ifndef VANTREL_BYTE_ORDER_H
#define VANTREL_BYTE_ORDER_H

#include <cstdint>
#include <vector>

void AppendU32(std::vector<unsigned char>& bytes, uint32_t value);
void AppendF32(std::vector<unsigned char>& bytes, float value);

#endif
