// Geometry compilation: the indexed mesh becomes per-corner arrays with flat
// face normals, uploaded to the three buffer objects.
#include <cstring>
#include <iostream>
#include <new>

#include "ByteSize.h"
#include "NumberText.h"
#include "GeometryCompiler.h"

static_assert(sizeof(Vector3f) == 12 && sizeof(Vector2f) == 8, "vertex records are packed floats");

namespace {

Vector3f VertexAt(const unsigned char* vertices, GLuint j) {
  Vector3f v;
  std::memcpy(&v, vertices + 12 * (size_t)j, 12);
  return v;
}

Vector2f TexCoordAt(const Vector2f* texCoords, GLuint j) {
  return texCoords ? texCoords[j] : Vector2f((float)(j % 2), (float)(j % 3));
}

// The unit face normal. A triangle with no area keeps a zero normal and is
// counted in `zeroes`, for Rescale's message to be written by the caller:
// the expansion may run on a thread that must not print. The test is
// Rescale's own, in the same single precision.
Vector3f FaceNormal(Vector3f p0, Vector3f p1, Vector3f p2, unsigned long& zeroes) {
  Vector3f n = (p1 - p0).CrossProduct(p2 - p1);
  float l = n.x * n.x + n.y * n.y + n.z * n.z;
  if (l == 0) {
    ++zeroes;
    return n;
  }
  return n.Rescale(1.0f);
}

}  // namespace

uint64_t CornerArrayBytes(uint64_t corners) { return corners * (2 * sizeof(Vector3f) + sizeof(Vector2f)); }

int AllocateCorners(uint64_t corners, SCornerArrays& arrays) {
  arrays.pPositions = new (std::nothrow) Vector3f[corners];
  arrays.pTexCoords = new (std::nothrow) Vector2f[corners];
  arrays.pNormals = new (std::nothrow) Vector3f[corners];
  if (arrays.pPositions && arrays.pTexCoords && arrays.pNormals) return 1;
  delete[] arrays.pPositions;
  delete[] arrays.pTexCoords;
  delete[] arrays.pNormals;
  arrays = SCornerArrays{nullptr, nullptr, nullptr};
  return 0;
}

unsigned long FillCorners(const SCornerSource& source, unsigned long n, GLuint* index,
                          const SCornerArrays& arrays) {
  unsigned long zeroes = 0;
  // The one pass below writes every entry once, in order.
  Vector3f* positions = arrays.pPositions;
  Vector2f* texCoords = arrays.pTexCoords;
  Vector3f* normals = arrays.pNormals;

  for (unsigned long i = 0; i + 2 < n; i += 3) {
    // Read before the renumbering overwrites them when the source is the index array.
    GLuint corner[3];
    std::memcpy(corner, source.pIndices + 4 * i, 12);
    for (int c = 0; c < 3; ++c) {
      positions[i + c] = VertexAt(source.pVertices, corner[c]);
      texCoords[i + c] = TexCoordAt(source.pTexCoords, corner[c]);
      index[i + c] = (GLuint)(i + c);
    }
    Vector3f normal = FaceNormal(positions[i], positions[i + 1], positions[i + 2], zeroes);
    normals[i] = normal;
    normals[i + 1] = normal;
    normals[i + 2] = normal;
  }
  for (unsigned long k = n - n % 3; k < n; ++k) index[k] = (GLuint)k;
  return zeroes;
}

void ReportZeroNormals(unsigned long zeroes) {
  for (unsigned long k = 0; k < zeroes; ++k) ReportZeroRescale();
}

void AdoptCorners(CCpGl& gl, const SCornerArrays& arrays) {
  const long n = gl.pGraphicObjectArray[0].iIndexCount;
  gl.pVertexArray = arrays.pPositions;
  gl.pTexCordArray = arrays.pTexCoords;
  gl.pNormalArray = arrays.pNormals;
  gl.lTexCordCount = n;
  gl.lVertexCount = n;
}

void ExpandCorners(CCpGl& gl, const SCornerSource& source, const SCornerArrays& arrays) {
  std::cout << "Compiling Objects\n";
  SGraphicObject& object = gl.pGraphicObjectArray[0];
  ReportZeroNormals(FillCorners(source, (unsigned long)object.iIndexCount, object.pIndexArray, arrays));
  AdoptCorners(gl, arrays);
}

namespace {

// With AMD_pinned_memory a buffer can take the renderer's own array as its
// storage: the mesh then lies in memory once instead of twice, and filling
// the buffer copies nothing. Some drivers refuse memory that is not page
// aligned; a refusal is an OpenGL error, which this reads and clears, so it
// must run where no other error is pending.
bool StoreInPlace(GLuint buffer, GLsizeiptr bytes, const void* data) {
  glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, buffer);
  glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, bytes, data, GL_STATIC_DRAW);
  glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
  return glGetError() == GL_NO_ERROR;
}

// Fills the three buffers from the per-corner arrays, in place while the
// driver takes them, by copying after its first refusal.
void StoreCorners(CCpGl& gl, unsigned long n) {
  const void* arrays[3] = {gl.pVertexArray, gl.pTexCordArray, gl.pNormalArray};
  const GLsizeiptr bytes[3] = {(GLsizeiptr)(12 * n), (GLsizeiptr)(8 * n), (GLsizeiptr)(12 * n)};
  bool inPlace = GLEW_AMD_pinned_memory && n > 0;
  for (int b = 0; b < 3; ++b) {
    inPlace = inPlace && StoreInPlace(gl.vbos[b], bytes[b], arrays[b]);
    if (inPlace) continue;
    glBindBuffer(GL_ARRAY_BUFFER, gl.vbos[b]);
    glBufferData(GL_ARRAY_BUFFER, bytes[b], arrays[b], GL_STATIC_DRAW);
  }
}

}  // namespace

void UploadCorners(CCpGl& gl) {
  // Each array pointer takes its buffer from the binding, not the contents,
  // so the pointers are set first and the buffers filled after the first
  // error line, where nothing is pending.
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbos[0]);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbos[1]);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbos[2]);
  WriteGlErrorLine();
  StoreCorners(gl, (unsigned long)gl.lVertexCount);
  glBindBuffer(GL_ARRAY_BUFFER, gl.vbos[2]);
  WriteGlErrorLine();
  glNormalPointer(GL_FLOAT, 0, nullptr);
  WriteGlErrorLine();

  std::cout << "Objects Compiled\n";
}

void CCpGl::CompileObjects() {
  const long corners = pGraphicObjectArray[0].iIndexCount;
  SCornerArrays arrays;
  if (!AllocateCorners((uint64_t)corners, arrays)) {
    // Nothing is drawn rather than the indexed arrays the passes cannot draw.
    std::cout << "Error: not enough memory for " << FormatCount((uint64_t)corners / 3) << " triangles (needs "
              << FormatBytes(CornerArrayBytes((uint64_t)corners)) << ")\n";
    iGraphicObjectCount = 0;
    ++lSceneGeneration;
    return;
  }
  Vector3f* vertices = pVertexArray;
  Vector2f* texCoords = pTexCordArray;
  ExpandCorners(
      *this,
      {(const unsigned char*)vertices, (const unsigned char*)pGraphicObjectArray[0].pIndexArray, texCoords},
      arrays);
  // Released before the uploads, which need as much memory again.
  delete[] vertices;
  delete[] texCoords;
  UploadCorners(*this);
  BuildObjectClusters();
  ++lSceneGeneration;
}

void CCpGl::UseVertices(Vector3f* positions, Vector2f* texCoords, Vector3f* normals, long count) {
  if (vbos[0] == 0) glGenBuffers(3, vbos);
  AdoptCorners(*this, SCornerArrays{positions, texCoords, normals});
  lVertexCount = count;
  lTexCordCount = count;
  UploadCorners(*this);
  BuildObjectClusters();
  ++lSceneGeneration;
}

void CCpGl::UseVertexColours(const unsigned char* rgba, long count) {
  if (dwColourBuffer == 0) glGenBuffers(1, &dwColourBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, dwColourBuffer);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(4 * count), rgba, GL_STATIC_DRAW);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  glEnableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, vbos[0]);
}

void CCpGl::UseVertexExtras(const Vector2f* texCoords1, const float* tangents, long count) {
  const void* arrays[2] = {texCoords1, tangents};
  const GLint sizes[2] = {2, 4};
  for (int k = 0; k < 2; ++k) {
    glClientActiveTexture(GL_TEXTURE1 + k);
    if (!arrays[k]) {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      continue;
    }
    if (dwExtraBuffers[k] == 0) glGenBuffers(1, &dwExtraBuffers[k]);
    glBindBuffer(GL_ARRAY_BUFFER, dwExtraBuffers[k]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(sizes[k] * sizeof(float) * count), arrays[k], GL_STATIC_DRAW);
    glTexCoordPointer(sizes[k], GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
  glBindBuffer(GL_ARRAY_BUFFER, vbos[0]);
}
