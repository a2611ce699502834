// World.obj, the viewer's binary scene file: parsing it in memory, and the one
// encoder every writer of it uses (scene generator, converter, tests).
// No OpenGL here: the loader, the tools, the tests and the fuzzers share it.
//
// Layout, every field 4 bytes little-endian:
//   int32 V, V x (float x, y, z), int32 T, 3T x uint32 vertex index,
//   uint32 M, M x (float u, v), T x (uint32 a, b, c) texture triangles.
// Bytes after the last section are ignored.
#ifndef VANTREL_WORLDFILE_H
#define VANTREL_WORLDFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Views into the caller's buffer; valid while that buffer lives.
// Sections start at 4-byte offsets but the buffer may be unaligned: copy
// values out with memcpy (or ReadWorldFloat/ReadWorldUint) rather than casting.
struct SWorldView {
  int32_t iVertexCount;              // V
  int32_t iTriangleCount;            // T
  uint32_t dwNumTVerts;              // M
  const unsigned char* pVertices;    // V records of 12 bytes
  const unsigned char* pIndices;     // 3T indices of 4 bytes
  const unsigned char* pTVertices;   // M records of 8 bytes
  const unsigned char* pTTriangles;  // T records of 12 bytes
  uint64_t qwUsedBytes;              // bytes the sections cover; the rest is ignored
};

// Returns 1 and fills `out` when `data` holds a valid world file; otherwise
// returns 0 and sets `error` to one line (no newline) saying what is wrong
// and where. Counts are checked against the size before anything is read,
// so no count can make a caller allocate more than the file holds.
int ParseWorld(const unsigned char* data, size_t size, SWorldView& out, std::string& error);

// Whether every texture triangle names texture vertices the file holds and
// every texture coordinate is finite; a file without texture vertices
// (M = 0: no texture coordinates) has all its texture triangles zero. Scene
// mode never needs it (its texture triangles are all zero); a model whose
// looks come with it does.
// Returns 0 with `error` one line saying where it is wrong.
int CheckTextureTriangles(const SWorldView& world, std::string& error);

// An axis-aligned box around a mesh's vertices, in the file's own floats.
struct SBounds {
  float fMin[3];
  float fMax[3];
};

// Inline: the model's indices are read in place, millions at a time.
inline uint32_t ReadWorldUint(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
float ReadWorldFloat(const unsigned char* p);

// The whole file in one buffer: V = vertices / 3 (x, y, z each), T = indices
// / 3, M = texCoords / 2 (u, v each), then T texture triangles: those of
// `texTriangles` when it holds 3T values, otherwise all zero. The counts are
// written as they are: callers keep V and 3T within World.obj's signed 32-bit
// counts.
std::vector<unsigned char> EncodeWorld(const std::vector<float>& vertices,
                                       const std::vector<uint32_t>& indices,
                                       const std::vector<float>& texCoords = {},
                                       const std::vector<uint32_t>& texTriangles = {});

#endif
