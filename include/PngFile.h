// PNG files written quickly: rows unfiltered, deflated by zlib at its
// fastest level as they are read, so that no second copy of a large image
// is made. The screenshots and the converter's textures share it.
#ifndef VANTREL_PNGFILE_H
#define VANTREL_PNGFILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// An 8-bit PNG of `channels` (3: RGB, 4: RGBA) values per pixel, rows from
// the top, `width` x `height`; empty when memory runs out or zlib fails.
// For a 640 x 480 picture 60 ms where stb's encoder (every filter tried on
// every row, its own deflate) took 350-430 ms; for an 8192 x 8192 texture
// about 1 s where it took 9 s, and the files are no larger.
std::vector<unsigned char> EncodePng(const unsigned char* pixels, int width, int height, int channels);

// ---- the pieces, for the animated PNG's writer (src/Animation) ----

// Appends `v` big-endian, as PNG stores numbers.
void AppendBigEndianU32(std::vector<unsigned char>& out, uint32_t v);
// Appends one chunk: its length, type, data and the CRC of type and data.
void AppendPngChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
                    size_t size);
// The rows as a PNG's image data, unfiltered, deflated at zlib's fastest;
// empty when zlib fails.
std::vector<unsigned char> DeflatePngRows(const unsigned char* pixels, int width, int height, int channels);
// The signature and the IHDR chunk.
std::vector<unsigned char> PngStart(int width, int height, int channels);

#endif
