// Smooth shading for model mode: one normal per triangle corner, averaged
// over the faces that share the corner's position, except across creases,
// found from the indexed mesh without laying it out corner by corner. No
// OpenGL; runs on any thread.
#ifndef VANTREL_SMOOTHNORMALS_H
#define VANTREL_SMOOTHNORMALS_H

#include <cstdint>
#include <memory>

#include "Vectors.h"
#include "WorldFile.h"

// The normals of the triangles `indices` (three corners each, each the
// number of its vertex in `positions`, in World.obj's encoding:
// ReadWorldUint). The faces round a position (vertices at exactly equal
// positions are one place) are summed, each weighted by its angle there:
// the place's normal. A corner shades with it unless its side (the faces
// within `creaseDegrees` of its own face) lies more than half
// `creaseDegrees` from it; then it takes its side's normal. A curved
// surface shades smoothly, and so do sliver faces bent from it (its side
// takes in the faces round it); two sides meeting at an edge sharper than
// the crease keep their own normals; a face turned the other way (the back
// of a two-sided sheet) is never on a front face's side, and the sum of
// both cancels out. A triangle with no area gives its corners the normal
// of the faces round them, or +y alone.
//
// Most places of a model are smooth all round: every corner there gets the
// same normal, kept once for the place. Only the corners of creased places
// keep one each, listed place by place.
class CSmoothNormals {
 public:
  // Finds the normals; the vertices that corners name must be at finite
  // places. Returns 0, holding nothing, when memory runs out.
  int Build(const Vector3f* positions, uint32_t vertexCount, const unsigned char* indices,
            uint64_t cornerCount, double creaseDegrees);
  void Release();

  // A vertex's place: the first vertex at its position.
  uint32_t PlaceOf(uint32_t vertex) const { return bOwnPlaces ? vertex : pPlaceOf[vertex]; }
  // Whether every corner at `place` has one normal, PlaceNormal(place).
  bool Smooth(uint32_t place) const { return pFirstCreased[place] == kSmooth; }
  const Vector3f& PlaceNormal(uint32_t place) const { return pPlaceNormals[place]; }
  // The corners of creased places, place by place, each place's in their
  // order: a creased place's are [FirstCreased, FirstCreased + CornersAt).
  uint64_t CreasedCorners() const { return qwCreasedCorners; }
  uint32_t FirstCreased(uint32_t place) const { return pFirstCreased[place]; }
  uint32_t CornersAt(uint32_t place) const { return pCount[place]; }
  uint32_t CreasedCorner(uint64_t k) const { return pMembers[k]; }
  const Vector3f& CreasedNormal(uint64_t k) const { return pCornerNormals[k]; }

  // The normal of the next corner, whose vertex is `vertex`: corners are
  // asked for in their order, from the first.
  Vector3f Next(uint32_t vertex);

 private:
  static const uint32_t kSmooth = UINT32_MAX;
  bool bOwnPlaces = true;                      // every vertex is its own place
  std::unique_ptr<uint32_t[]> pPlaceOf;        // each vertex's place
  std::unique_ptr<uint32_t[]> pFirstCreased;   // a creased place's first corner in pMembers, or kSmooth
  std::unique_ptr<uint32_t[]> pCount;          // the corners at each place
  std::unique_ptr<Vector3f[]> pPlaceNormals;   // the normal of a smooth place
  std::unique_ptr<uint32_t[]> pMembers;        // creased places' corners
  std::unique_ptr<Vector3f[]> pCornerNormals;  // and their normals
  std::unique_ptr<uint32_t[]> pAsked;          // Next's count of corners asked for, by creased place
  uint64_t qwCreasedCorners = 0;
};

#endif
