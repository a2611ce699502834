// Smooth shading for model mode: one normal per triangle corner, averaged
// over the faces that share the corner's position, except across creases.
// No OpenGL; runs on any thread.
#ifndef VANTREL_SMOOTHNORMALS_H
#define VANTREL_SMOOTHNORMALS_H

#include <cstdint>

#include "CpGl.h"

// Fills `normals` (one per corner) for the triangles of `corners`, three
// corners each, in order. A corner's normal is the area-weighted average of
// the faces round its position (corners at exactly equal positions are one)
// whose normals are within `creaseDegrees` of its own face's: a curved
// surface shades smoothly, an edge sharper than the crease stays sharp, and
// a face turned the other way (the back of a two-sided sheet) never counts.
// A triangle with no area gives its corners the normal of the faces round
// them, or +y alone. `vertexOf`, when not null, numbers each corner's vertex
// (below `vertices`): corners of one vertex are known to share a place,
// which saves looking each of them up. Returns 0, filling nothing, when
// memory runs out.
int SmoothCornerNormals(const Vector3f* corners, unsigned long cornerCount, const uint32_t* vertexOf,
                        uint32_t vertices, double creaseDegrees, Vector3f* normals);

#endif
