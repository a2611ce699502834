// Geometry compilation in two halves, shared by CompileObjects and the scene
// loader: the loader expands straight from World.obj's bytes, so the indexed
// mesh is never copied into per-vertex arrays that would be thrown away.
#ifndef VANTREL_GEOMETRYCOMPILER_H
#define VANTREL_GEOMETRYCOMPILER_H

#include "CpGl.h"

// The indexed mesh to expand. Vertices are records of three floats and
// indices 4-byte integers, as they lie in memory on this (little-endian)
// machine: in World.obj's bytes or in the renderer's own arrays alike.
struct SCornerSource {
  const unsigned char* pVertices;
  const unsigned char* pIndices;  // may be the first object's index array itself
  const Vector2f* pTexCoords;     // per vertex; null: vertex j has (j mod 2, j mod 3)
};

// The per-corner arrays that the expansion fills.
struct SCornerArrays {
  Vector3f* pPositions;
  Vector2f* pTexCoords;
  Vector3f* pNormals;
};

// Bytes the per-corner arrays take for `corners` corners.
uint64_t CornerArrayBytes(uint64_t corners);

// Takes the per-corner arrays for `corners` corners, not zero-filled (the
// expansion writes every entry once). A scene too large for memory must not
// end the program: returns 0, holding nothing, when an allocation fails.
int AllocateCorners(uint64_t corners, SCornerArrays& arrays);

// Fills `arrays` (from AllocateCorners, for `n` corners) with the
// per-corner positions, texture coordinates and face normals of the first
// `n` indices of `source`, and writes 0, 1, 2, ... into `index` (which may be
// the source's own index array). No OpenGL and no output: it may run on any
// thread. Returns the number of triangles with no area, whose normals stay
// zero and for which ReportZeroNormals writes Rescale's message.
unsigned long FillCorners(const SCornerSource& source, unsigned long n, GLuint* index,
                          const SCornerArrays& arrays);
void ReportZeroNormals(unsigned long zeroes);

// Puts filled per-corner arrays and their counts (the first object's
// iIndexCount) in the renderer. The arrays they replace are the caller's.
void AdoptCorners(CCpGl& gl, const SCornerArrays& arrays);

// Writes "Compiling Objects", fills `arrays` (from AllocateCorners, for the
// first object's iIndexCount corners) with the per-corner positions, texture
// coordinates and face normals, renumbers its index array to 0, 1, 2, ...
// and puts the new arrays and counts in the renderer. The arrays they replace
// are the caller's to release.
void ExpandCorners(CCpGl& gl, const SCornerSource& source, const SCornerArrays& arrays);

// Fills the three buffers from the per-corner arrays (which may become their
// storage: the arrays must then live as long as the buffers, as they do), ties
// the client arrays to them, and writes the error lines and "Objects Compiled".
void UploadCorners(CCpGl& gl);

#endif
