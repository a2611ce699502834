/*
 * Encodes 8-bit RGB or RGBA pixel rows as a PNG. DeflatePngRows runs the rows through zlib at its
 * fastest level, each row led by a zero filter byte. EncodePng then builds the signature and IHDR
 * chunk, followed by a single IDAT chunk holding all the deflated bytes and an empty IEND. Each
 * chunk is a big-endian length, a four-letter type, the data and a CRC-32. Any failure, out of
 * memory included, yields an empty vector.
 */
#include "PngFile.h"

#include <zlib.h>

#include <cstdint>
#include <new>

void AppendBigEndianU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((unsigned char)(v >> shift));
}

void AppendPngChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
                    size_t size) {
  AppendBigEndianU32(out, (uint32_t)size);
  // The CRC covers the type and the data but not the length, so it is counted from here, after the
  // length is written.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  AppendBigEndianU32(out, (uint32_t)crc32(0, out.data() + start, (uInt)(out.size() - start)));
}

namespace {

// Feeds `size` bytes to the stream, growing `out` as the deflated bytes come.
bool Deflate(z_stream& z, const unsigned char* data, size_t size, int flush,
             std::vector<unsigned char>& out) {
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = (uInt)size;
  do {
    const size_t used = out.size();
    // Output grows 64 KiB per round and is trimmed back to what deflate actually wrote.
    out.resize(used + (64u << 10));
    z.next_out = out.data() + used;
    z.avail_out = 64u << 10;
    const int status = deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    if (status == Z_STREAM_ERROR) return false;
    if (status == Z_STREAM_END) return true;
  } while (z.avail_in > 0 || z.avail_out == 0 || flush == Z_FINISH);
  return true;
}

}  // namespace

std::vector<unsigned char> DeflatePngRows(const unsigned char* pixels, int width, int height, int channels) {
  std::vector<unsigned char> out;
  z_stream z = {};
  if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return {};
  // Bytes per row: a width of 100 with 4 channels gives 400.
  const size_t stride = (size_t)width * channels;
  const unsigned char none = 0;  // each row's filter
  bool ok = true;
  for (int y = 0; y < height && ok; ++y)
    ok = Deflate(z, &none, 1, Z_NO_FLUSH, out) && Deflate(z, pixels + stride * y, stride, Z_NO_FLUSH, out);
  ok = ok && Deflate(z, nullptr, 0, Z_FINISH, out);
  deflateEnd(&z);
  return ok ? out : std::vector<unsigned char>();
}

std::vector<unsigned char> PngStart(int width, int height, int channels) {
  std::vector<unsigned char> header;
  AppendBigEndianU32(header, (uint32_t)width);
  AppendBigEndianU32(header, (uint32_t)height);
  // 8 bits, RGB or RGBA, deflate, no filter set, no interlace.
  header.insert(header.end(), {8, (unsigned char)(channels == 4 ? 6 : 2), 0, 0, 0});
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  AppendPngChunk(png, "IHDR", header.data(), header.size());
  return png;
}

std::vector<unsigned char> EncodePng(const unsigned char* pixels, int width, int height, int channels) {
  try {
    const std::vector<unsigned char> deflated = DeflatePngRows(pixels, width, height, channels);
    if (deflated.empty()) return {};
    std::vector<unsigned char> png = PngStart(width, height, channels);
    // The extra 24 bytes are the two chunks' overhead of 12 each: length, type and CRC.
    png.reserve(png.size() + deflated.size() + 24);
    AppendPngChunk(png, "IDAT", deflated.data(), deflated.size());
    AppendPngChunk(png, "IEND", nullptr, 0);
    return png;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
