/*
 * Writes the generated mesh as World.obj, PLY, OBJ and STL, and builds the tile texture. Each
 * writer formats into buffers of about kChunkBytes and hands them to a ByteSink, stopping at the
 * first one that returns false. WriteFileWith opens the file and passes in a sink that fwrites
 * into it. Multi-byte values go out little-endian through PutLe32/PutLe16, or through
 * SendLe32Array. The texture is a pure function of pixel coordinates (Hash, ValueNoise,
 * TilePixel), so every run gives the same bytes.
 */
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "SceneGen.h"

namespace {

// 1 MiB, the size each writer's buffer reaches before it goes to the sink.
const size_t kChunkBytes = 1 << 20;

// Reads the lowest-addressed byte of the value 1, which is 1 only when the low byte comes first.
bool HostIsLittleEndian() {
  const uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

void PutLe32(unsigned char* out, uint32_t v) {
  out[0] = (unsigned char)v;
  out[1] = (unsigned char)(v >> 8);
  out[2] = (unsigned char)(v >> 16);
  out[3] = (unsigned char)(v >> 24);
}

// 4-byte values (floats or integers) as little-endian, in large pieces.
bool SendLe32Array(const void* values, size_t count, const ByteSink& sink) {
  // On a little-endian host, memory already has the file's byte order, so the whole array goes in
  // one call; an empty array sends nothing and succeeds.
  if (HostIsLittleEndian()) return count == 0 || sink(values, count * 4);
  const unsigned char* in = (const unsigned char*)values;
  std::vector<unsigned char> chunk;
  for (size_t done = 0; done < count;) {
    size_t n = std::min(count - done, kChunkBytes / 4);
    chunk.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      uint32_t v;
      // memcpy reads a float's bits as an integer without breaking alignment or aliasing rules.
      std::memcpy(&v, in + 4 * (done + i), 4);
      PutLe32(&chunk[4 * i], v);
    }
    if (!sink(chunk.data(), chunk.size())) return false;
    done += n;
  }
  return true;
}

// 32-bit integer hash, for repeatable noise without floating point.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  // Unsigned arithmetic wraps modulo 2^32, so the same inputs give the same hash on every
  // platform.
  uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Smooth value noise in [-128, 127] with a lattice `step` pixels apart that
// wraps at 1024 pixels, so the texture tiles without seams.
int ValueNoise(int x, int y, int step, uint32_t salt) {
  // Lattice cells per 1024 pixels; the modulo wraps corner indices so the right edge blends toward
  // column 0. With step 32 and x = 1000: cx = 31, fx = 8 * 256 / 32 = 64, and corner cx + 1 = 32
  // becomes 0.
  int cells = 1024 / step;
  int cx = x / step, cy = y / step, fx = (x % step) * 256 / step, fy = (y % step) * 256 / step;
  auto corner = [&](int i, int j) {
    return (int)(Hash((uint32_t)((cx + i) % cells), (uint32_t)((cy + j) % cells), salt) & 255) - 128;
  };
  // Smoothstep weights in 0..256.
  int wx = fx * fx * (768 - 2 * fx) / 65536, wy = fy * fy * (768 - 2 * fy) / 65536;
  // wx is 3f² - 2f³ in 256ths: fx = 64, a quarter, gives 4096 * 640 / 65536 = 40, about 0.156 *
  // 256.
  int top = corner(0, 0) * (256 - wx) + corner(1, 0) * wx;
  int bottom = corner(0, 1) * (256 - wx) + corner(1, 1) * wx;
  // top and bottom are in 256ths of a corner value and the blend adds another factor of 256, hence
  // the division by 65536. Each pair of weights sums to 256, so the result stays in -128..127.
  return (top * (256 - wy) + bottom * wy) / 65536;
}

int Clamp255(int v) { return std::max(0, std::min(255, v)); }

// One pixel of the tile pattern: 4 x 4 stone tiles of 256 pixels with grout
// between them, a bevel lit from the top left, and a little grain.
void TilePixel(int x, int y, unsigned char* bgr) {
  // The rows are R, G, B; a tile's hash picks one by its low two bits.
  static const int kStones[4][3] = {{214, 204, 184}, {200, 193, 178}, {222, 210, 188}, {205, 198, 190}};
  const int kTile = 256, kGrout = 5, kBevel = 16;
  int tx = x / kTile, ty = y / kTile, lx = x % kTile, ly = y % kTile;
  int toLeft = lx, toRight = kTile - 1 - lx, toTop = ly, toBottom = kTile - 1 - ly;
  // Distance in pixels to the nearest edge of the pixel's own tile.
  int edge = std::min(std::min(toLeft, toRight), std::min(toTop, toBottom));
  int grain = ValueNoise(x, y, 4, 7) / 16;
  int rgb[3];
  // Five pixels on each side of an edge are grout, so tiles sit 10 pixels apart, across the
  // texture's wrap too, since 1024 is four tiles.
  if (edge < kGrout) {
    for (int c = 0; c < 3; ++c) rgb[c] = 150 - 4 * c + grain;
  } else {
    uint32_t h = Hash((uint32_t)tx, (uint32_t)ty, 3);
    const int* stone = kStones[h & 3];
    int tint = (int)((h >> 8) % 17) - 8;
    int cloud = ValueNoise(x, y, 32, 11) / 10 + ValueNoise(x, y, 8, 5) / 20;
    int shade = 0;
    // The 16 pixels inside the grout form a bevel: depth runs from 16 beside the grout down to 1,
    // lighter on the left and top, darker on the right and bottom. Where two sides tie, as at a
    // bottom-left corner, the second test wins and the pixel is darker.
    if (edge < kGrout + kBevel) {
      int depth = kGrout + kBevel - edge;  // stronger near the grout
      if (edge == toLeft || edge == toTop) shade = depth;
      if (edge == toRight || edge == toBottom) shade = -depth;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = stone[c] + tint + cloud + grain + shade;
  }
  bgr[0] = (unsigned char)Clamp255(rgb[2]);
  bgr[1] = (unsigned char)Clamp255(rgb[1]);
  bgr[2] = (unsigned char)Clamp255(rgb[0]);
}

void PutLe16(unsigned char* out, uint16_t v) {
  out[0] = (unsigned char)v;
  out[1] = (unsigned char)(v >> 8);
}

}  // namespace

bool WriteWorld(const SMesh& mesh, const ByteSink& sink) {
  const std::vector<unsigned char> bytes = EncodeWorld(mesh.vPositions, mesh.vIndices);
  return sink(bytes.data(), bytes.size());
}

bool WritePly(const SMesh& mesh, const ByteSink& sink) {
  std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by vantrel-gen-scene\n"
      "element vertex " +
      std::to_string(mesh.VertexCount()) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "element face " +
      std::to_string(mesh.TriangleCount()) + "\nproperty list uchar int vertex_indices\nend_header\n";
  if (!sink(header.data(), header.size())) return false;
  if (!SendLe32Array(mesh.vPositions.data(), mesh.vPositions.size(), sink)) return false;
  // Each face is 13 bytes, a count byte of 3 and three 32-bit indices; 80659 faces fill a chunk.
  const size_t kFaceBytes = 13, kFacesPerChunk = kChunkBytes / kFaceBytes;
  std::vector<unsigned char> chunk;
  for (size_t face = 0; face < mesh.TriangleCount();) {
    size_t n = std::min<size_t>(mesh.TriangleCount() - face, kFacesPerChunk);
    chunk.resize(n * kFaceBytes);
    for (size_t i = 0; i < n; ++i) {
      unsigned char* out = &chunk[i * kFaceBytes];
      out[0] = 3;
      for (int c = 0; c < 3; ++c) PutLe32(out + 1 + 4 * c, mesh.vIndices[3 * (face + i) + c]);
    }
    if (!sink(chunk.data(), chunk.size())) return false;
    face += n;
  }
  return true;
}

bool WriteObj(const SMesh& mesh, const ByteSink& sink) {
  // Long enough for the longest line: "v " and three floats of up to 39
  // digits before the point, a sign, a point and six decimals each.
  const size_t kLongestLine = 3 * 48 + 4;
  std::string text = "# written by vantrel-gen-scene\n";
  // Flushing at kChunkBytes leaves at most kChunkBytes - 1 bytes plus one line, so appends never
  // reallocate.
  text.reserve(kChunkBytes + kLongestLine);
  auto flushIfFull = [&]() {
    if (text.size() < kChunkBytes) return true;
    bool sent = sink(text.data(), text.size());
    text.clear();
    return sent;
  };
  char line[kLongestLine];
  for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
    char* end = line;
    *end++ = 'v';
    for (int c = 0; c < 3; ++c) {
      *end++ = ' ';
      end =
          std::to_chars(end, line + sizeof line, mesh.vPositions[3 * v + c], std::chars_format::fixed, 6).ptr;
    }
    *end++ = '\n';
    text.append(line, end);
    if (!flushIfFull()) return false;
  }
  for (uint32_t t = 0; t < mesh.TriangleCount(); ++t) {
    char* end = line;
    *end++ = 'f';
    for (int c = 0; c < 3; ++c) {
      *end++ = ' ';
      // 1 is added as unsigned long long, so index 4294967295 writes 4294967296 rather than
      // wrapping to 0.
      end = std::to_chars(end, line + sizeof line, mesh.vIndices[3 * t + c] + 1ull).ptr;
    }
    *end++ = '\n';
    text.append(line, end);
    if (!flushIfFull()) return false;
  }
  // Sends what is left after the last full chunk; an empty buffer means everything has already
  // gone out.
  return text.empty() || sink(text.data(), text.size());
}

bool WriteStl(const SMesh& mesh, const ByteSink& sink) {
  // Readers take a file that begins with "solid" for ASCII STL.
  unsigned char header[84] = {};
  const char kTitle[] = "binary STL written by vantrel-gen-scene";
  // The title is copied without its terminating zero, and the rest of the 80 bytes stay zero.
  std::memcpy(header, kTitle, sizeof kTitle - 1);
  PutLe32(header + 80, mesh.TriangleCount());
  if (!sink(header, sizeof header)) return false;
  // Each facet is 50 bytes: 12 of normal, 36 of corners and 2 of attribute; 20971 facets fill a
  // chunk.
  const size_t kFacetBytes = 50, kFacetsPerChunk = kChunkBytes / kFacetBytes;
  std::vector<unsigned char> chunk;
  for (size_t face = 0; face < mesh.TriangleCount();) {
    size_t n = std::min<size_t>(mesh.TriangleCount() - face, kFacetsPerChunk);
    // The chunk is zero-filled each time, so every attribute word is 0.
    chunk.assign(n * kFacetBytes, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t* corner = &mesh.vIndices[3 * (face + i)];
      float p[3][3];
      for (int c = 0; c < 3; ++c) std::memcpy(p[c], &mesh.vPositions[3 * (size_t)corner[c]], sizeof p[c]);
      float e1[3], e2[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = p[1][k] - p[0][k];
        e2[k] = p[2][k] - p[0][k];
      }
      // e1 x e2 points to the side from which the corners run counter-clockwise.
      float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
      float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      // A triangle of zero area gets the normal 0, 0, 0 instead of a division by zero.
      for (float& component : normal) component = length > 0 ? component / length : 0;
      unsigned char* out = &chunk[i * kFacetBytes];
      uint32_t bits;
      for (int k = 0; k < 3; ++k) {
        // The float's bit pattern is written little-endian, so the file is the same on any host.
        std::memcpy(&bits, &normal[k], 4);
        PutLe32(out + 4 * k, bits);
      }
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
          std::memcpy(&bits, &p[c][k], 4);
          PutLe32(out + 12 + 12 * c + 4 * k, bits);
        }
      // The last two bytes, the attribute word, stay zero: no colour.
    }
    if (!sink(chunk.data(), chunk.size())) return false;
    face += n;
  }
  return true;
}

std::vector<unsigned char> MakeTileTexture() {
  // The 54 header bytes are the 14-byte file header and the 40-byte info header. A row is 3072
  // bytes, already a multiple of 4, so rows need no padding.
  const int kSize = 1024, kHeader = 54;
  const uint32_t kPixelBytes = kSize * kSize * 3;
  std::vector<unsigned char> bmp(kHeader + kPixelBytes, 0);
  unsigned char* h = bmp.data();
  h[0] = 'B';
  h[1] = 'M';
  PutLe32(h + 2, kHeader + kPixelBytes);  // file size
  PutLe32(h + 10, kHeader);               // pixel data offset
  PutLe32(h + 14, 40);                    // info header size
  PutLe32(h + 18, kSize);                 // width
  PutLe32(h + 22, kSize);                 // height, positive: rows stored bottom-up
  PutLe16(h + 26, 1);                     // planes
  PutLe16(h + 28, 24);                    // bits per pixel
  PutLe32(h + 30, 0);                     // no compression
  PutLe32(h + 34, kPixelBytes);
  PutLe32(h + 38, 2835);  // 72 dpi
  PutLe32(h + 42, 2835);
  for (int row = 0; row < kSize; ++row) {
    unsigned char* line = h + kHeader + (size_t)row * kSize * 3;
    // The first stored row is the picture's bottom, so row 0 holds the pattern's y = 1023.
    int y = kSize - 1 - row;  // picture row y counted from the top
    for (int x = 0; x < kSize; ++x) TilePixel(x, y, line + 3 * x);
  }
  return bmp;
}

int WriteFileWith(const std::string& path, const std::function<bool(const ByteSink&)>& write,
                  std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return 0;
  }
  ByteSink sink = [f](const void* data, size_t size) { return std::fwrite(data, 1, size, f) == size; };
  bool written = write(sink);
  // errno is saved before fclose can change it.
  int savedErrno = errno;
  bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    // A failed write reports the errno left by writing; a failed close alone reports fclose's.
    error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
    return 0;
  }
  return 1;
}
