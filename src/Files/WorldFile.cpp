/*
 * Reads and writes the binary World.obj mesh layout of 4-byte words: a vertex count, three floats
 * per vertex, a triangle count, three indices per triangle, a texture-vertex count, two floats per
 * texture vertex, then three texture indices per triangle. ParseWorld walks the buffer with
 * SectionReader, checking each count and section against the bytes left. It points SWorldView's
 * fields straight into the caller's buffer, so the buffer must outlive the view. It fills `out`
 * only after every vertex index is checked. CheckTextureTriangles is a separate later pass over a
 * parsed view, and EncodeWorld writes the same layout from vectors.
 */
#include "WorldFile.h"

#include <cmath>
#include <cstring>
#include <utility>

// memcpy moves the word's bit pattern into a float without breaking aliasing rules.
float ReadWorldFloat(const unsigned char* p) {
  uint32_t bits = ReadWorldUint(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

namespace {

// Walks the buffer front to back; every take is checked against what remains.
class SectionReader {
 public:
  SectionReader(const unsigned char* data, size_t size) : pData(data), qwSize(size), qwPos(0) {}

  uint64_t Remaining() const { return qwSize - qwPos; }
  uint64_t Offset() const { return qwPos; }

  bool Take(uint64_t bytes, const unsigned char*& at) {
    // A take larger than what remains fails and leaves the position where it was, so the error can
    // name the byte where the data ran out.
    if (bytes > Remaining()) return false;
    at = pData + qwPos;
    qwPos += bytes;
    return true;
  }

 private:
  const unsigned char* pData;
  uint64_t qwSize;
  uint64_t qwPos;
};

std::string Num(uint64_t v) { return std::to_string(v); }

const char* const kPrefix = "Error: World.obj: ";

// For example: "vertex section is cut short at byte 4: it needs 36 bytes, the file has 20 left".
std::string Short(const char* what, uint64_t need, const SectionReader& r) {
  return kPrefix + std::string(what) + " is cut short at byte " + Num(r.Offset()) + ": it needs " +
         Num(need) + " bytes, the file has " + Num(r.Remaining()) + " left";
}

bool TakeCount(SectionReader& r, const char* what, uint32_t& value, std::string& error) {
  const unsigned char* at = nullptr;
  if (!r.Take(4, at)) {
    error = Short(what, 4, r);
    return false;
  }
  value = ReadWorldUint(at);
  return true;
}

bool TakeSignedCount(SectionReader& r, const char* what, int32_t& value, std::string& error) {
  uint64_t at = r.Offset();
  uint32_t raw = 0;
  if (!TakeCount(r, what, raw, error)) return false;
  // A word of 2^31 or more turns negative here and is refused, so counts stay within
  // 0..2147483647.
  value = (int32_t)raw;
  if (value < 0) {
    error =
        kPrefix + std::string(what) + " at byte " + Num(at) + " is negative (" + std::to_string(value) + ")";
    return false;
  }
  return true;
}

bool TakeSection(SectionReader& r, const char* what, uint64_t count, uint64_t recordSize,
                 const unsigned char*& at, std::string& error) {
  uint64_t need = count * recordSize;  // count < 2^32 and recordSize <= 12: no overflow
  if (!r.Take(need, at)) {
    error = Short(what, need, r);
    return false;
  }
  return true;
}

// Runs only once every section has been taken, since it reads the whole index section.
bool CheckIndices(const SWorldView& w, uint64_t indexOffset, std::string& error) {
  uint64_t n = (uint64_t)w.iTriangleCount * 3;
  for (uint64_t k = 0; k < n; ++k) {
    uint32_t index = ReadWorldUint(w.pIndices + 4 * k);
    // The vertex count is never negative here, so the cast is exact; with no vertices every index
    // fails. Index k = 7 is reported as triangle 2, corner 1.
    if (index >= (uint32_t)w.iVertexCount) {
      error = kPrefix + std::string("the index at byte ") + Num(indexOffset + 4 * k) + " (triangle " +
              Num(k / 3) + ", corner " + Num(k % 3) + ") names vertex " + Num(index) +
              ", but there are only " + Num((uint64_t)w.iVertexCount) + " vertices";
      return false;
    }
  }
  return true;
}

}  // namespace

int ParseWorld(const unsigned char* data, size_t size, SWorldView& out, std::string& error) {
  // Built in a local view so that `out` is left untouched on any failure.
  SWorldView w = {};
  SectionReader r(data, size);
  if (!TakeSignedCount(r, "vertex count", w.iVertexCount, error)) return 0;
  if (!TakeSection(r, "vertex section", (uint64_t)w.iVertexCount, 12, w.pVertices, error)) return 0;
  uint64_t triangleCountOffset = r.Offset();
  if (!TakeSignedCount(r, "triangle count", w.iTriangleCount, error)) return 0;
  // The index count is drawn as a signed 32-bit count.
  if ((uint64_t)w.iTriangleCount * 3 > 0x7fffffffu) {
    // For example, 715827883 triangles make 2147483649 indices and are refused, while 715827882
    // make 2147483646 and pass.
    error = kPrefix + std::string("triangle count at byte ") + Num(triangleCountOffset) + " is too large (" +
            Num((uint64_t)w.iTriangleCount) + " triangles make more than 2147483647 indices)";
    return 0;
  }
  uint64_t indexOffset = r.Offset();
  if (!TakeSection(r, "index section", (uint64_t)w.iTriangleCount * 3, 4, w.pIndices, error)) return 0;
  if (!TakeCount(r, "texture-vertex count", w.dwNumTVerts, error)) return 0;
  if (!TakeSection(r, "texture-vertex section", w.dwNumTVerts, 8, w.pTVertices, error)) return 0;
  // One texture triangle per triangle, each three 4-byte indices, so 12 bytes apiece.
  if (!TakeSection(r, "texture-triangle section", (uint64_t)w.iTriangleCount, 12, w.pTTriangles, error))
    return 0;
  if (!CheckIndices(w, indexOffset, error)) return 0;
  // Bytes after the last section are not an error; the caller learns where parsing stopped.
  w.qwUsedBytes = r.Offset();
  out = w;
  return 1;
}

int CheckTextureTriangles(const SWorldView& w, std::string& error) {
  // Two floats per texture vertex, so float k belongs to vertex k / 2.
  for (uint64_t k = 0; k < 2ull * w.dwNumTVerts; ++k)
    if (!std::isfinite(ReadWorldFloat(w.pTVertices + 4 * k))) {
      error = "texture vertex " + Num(k / 2) + " is not a finite number";
      return 0;
    }
  // Without texture vertices the texture triangles are all zero, as scene
  // mode's own files have them: the model has no texture coordinates.
  const uint64_t n = (uint64_t)w.iTriangleCount * 3;
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t index = ReadWorldUint(w.pTTriangles + 4 * k);
    // With texture vertices, an index must be below their count: with 5, index 5 fails. With none,
    // only index 0 passes.
    if (index >= w.dwNumTVerts && (index != 0 || w.dwNumTVerts != 0)) {
      error = "texture triangle " + Num(k / 3) + " names texture vertex " + Num(index) +
              ", but there are only " + Num(w.dwNumTVerts);
      return 0;
    }
  }
  return 1;
}

namespace {

// Every field of the file is a 4-byte little-endian word.
void SwapWordsOnBigEndian(std::vector<unsigned char>& bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // Reverses the bytes of each 4-byte word into little-endian order.
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
#else
  (void)bytes;
#endif
}

// Writes in native order; SwapWordsOnBigEndian puts the whole buffer right afterwards.
unsigned char* PutWord(unsigned char* at, uint32_t value) {
  std::memcpy(at, &value, 4);
  return at + 4;
}

unsigned char* PutBlock(unsigned char* at, const void* data, size_t bytes) {
  // Skips memcpy for zero bytes, since an empty vector's data pointer may be null.
  if (bytes) std::memcpy(at, data, bytes);
  return at + bytes;
}

}  // namespace

std::vector<unsigned char> EncodeWorld(const std::vector<float>& vertices,
                                       const std::vector<uint32_t>& indices,
                                       const std::vector<float>& texCoords,
                                       const std::vector<uint32_t>& texTriangles) {
  // Leftover elements are dropped: 10 floats make 3 vertices and the last float is ignored.
  const uint32_t vertexCount = (uint32_t)(vertices.size() / 3);
  const uint32_t triangleCount = (uint32_t)(indices.size() / 3);
  const uint32_t texVertexCount = (uint32_t)(texCoords.size() / 2);
  // Both the index section and the texture-triangle section take 12 bytes per triangle.
  const size_t indexBytes = (size_t)triangleCount * 12;

  // Built section by section with bulk copies; the texture triangles stay
  // zero unless given.
  std::vector<unsigned char> bytes(12 + (size_t)vertexCount * 12 + indexBytes + (size_t)texVertexCount * 8 +
                                   indexBytes);
  unsigned char* at = bytes.data();
  at = PutWord(at, vertexCount);
  at = PutBlock(at, vertices.data(), (size_t)vertexCount * 12);
  at = PutWord(at, triangleCount);
  at = PutBlock(at, indices.data(), indexBytes);
  at = PutWord(at, texVertexCount);
  at = PutBlock(at, texCoords.data(), (size_t)texVertexCount * 8);
  // A texTriangles shorter than three per triangle is ignored outright, not copied in part.
  if (texTriangles.size() >= (size_t)triangleCount * 3) PutBlock(at, texTriangles.data(), indexBytes);
  // Runs last, once every word is in place.
  SwapWordsOnBigEndian(bytes);
  return bytes;
}
