// Smooth normals with creases kept, from an indexed mesh: vertices are
// grouped by their positions (an exact-match hash of the coordinates) into
// places; each place sums the faces round it, each weighted by its angle at
// the place, and where every face lies within half the crease angle of that
// sum (most places of a curved surface) the sum is every corner's normal
// there. At another place each corner's side is the faces within the
// crease angle of its own face; the corner takes the place's sum when its
// side lies within half the crease angle of it, and its side's own sum
// otherwise. So a straight edge between two sides splits where they meet
// at more than the crease angle, and a sliver whose own face is bent far
// from its neighbours (its normal the least sure) shades with them: its
// side, taking in their faces, lies near the place's sum.
#include "SmoothNormals.h"

#include "Config.h"
#include "Slices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace {

uint64_t HashOf(const Vector3f& p) {
  uint32_t bits[3];
  std::memcpy(bits, &p, 12);
  // -0 and +0 are one position.
  for (uint32_t& b : bits)
    if (b == 0x80000000u) b = 0;
  uint64_t h = 1469598103934665603ull;
  for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
  return h ^ (h >> 29);
}

bool SamePlace(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool Finite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

template <class T>
std::unique_ptr<T[]> Take(uint64_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Each vertex's place: the first vertex at its position (itself, for one
// that is not at a finite place). Clears `own` unless every vertex is its
// own place, as in a mesh whose vertices were joined by position. The
// table's slots are fetched a batch ahead: most are far apart in memory.
bool FindPlaces(const Vector3f* positions, uint32_t vertices, uint32_t* placeOf, bool& own) {
  // A slot holds a vertex and the upper half of its position's hash, so
  // that a slot taken by another position is passed over without fetching
  // that position.
  const uint64_t empty = UINT64_MAX;
  uint64_t slots = 16;
  while (slots < (uint64_t)vertices + vertices / 2) slots *= 2;
  std::unique_ptr<uint64_t[]> table = Take<uint64_t>(slots);
  if (!table) return false;
  std::fill(table.get(), table.get() + slots, empty);
  own = true;
  const uint32_t kBatch = 16;
  uint64_t hash[kBatch];
  for (uint32_t batch = 0; batch < vertices; batch += kBatch) {
    const uint32_t count = std::min(kBatch, vertices - batch);
    for (uint32_t k = 0; k < count; ++k) {
      hash[k] = HashOf(positions[batch + k]);
      __builtin_prefetch(&table[hash[k] & (slots - 1)]);
    }
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t v = batch + k;
      placeOf[v] = v;
      if (!Finite(positions[v])) continue;
      const uint64_t mark = hash[k] & 0xffffffff00000000ull;
      for (uint64_t s = hash[k] & (slots - 1);; s = (s + 1) & (slots - 1)) {
        const uint64_t taken = table[s];
        if (taken == empty) {
          table[s] = mark | v;
          break;
        }
        const uint32_t first = (uint32_t)taken;
        if ((taken & 0xffffffff00000000ull) == mark && SamePlace(positions[first], positions[v])) {
          placeOf[v] = first;
          own = false;
          break;
        }
      }
    }
  }
  return true;
}

// Face normals in double precision: in single precision the cross product
// of a large model's edges overflows and a tiny one's underflows to nothing.
struct SArea {
  double x, y, z;
};

SArea FaceNormal(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2) {
  const double ax = (double)p1.x - p0.x, ay = (double)p1.y - p0.y, az = (double)p1.z - p0.z;
  const double bx = (double)p2.x - p0.x, by = (double)p2.y - p0.y, bz = (double)p2.z - p0.z;
  return SArea{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

double LengthOf(const SArea& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double Dot(const Vector3f& a, const Vector3f& b, const Vector3f& o) {
  return ((double)a.x - o.x) * ((double)b.x - o.x) + ((double)a.y - o.y) * ((double)b.y - o.y) +
         ((double)a.z - o.z) * ((double)b.z - o.z);
}

// The angle (0 to pi) whose sine and cosine are in the ratio `sine` (not
// negative) to `cosine`, within 1e-5 radians: atan2 itself took a fifth of
// the normals' time on a large model.
double AngleOf(double sine, double cosine) {
  const double across = std::fabs(cosine);
  const double most = std::max(sine, across);
  if (most == 0) return 0;
  const double a = std::min(sine, across) / most, s = a * a;
  double r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
  if (sine > across) r = kPi / 2 - r;
  return cosine < 0 ? kPi - r : r;
}

struct SCrease {
  float fMinCos;      // two faces of one side: dot >= this (the crease angle)
  double fSmoothCos;  // a face within half of it of the place's normal: dot >= this
};

void Add(SArea& sum, const Vector3f& unit, double weight) {
  sum.x += weight * unit.x;
  sum.y += weight * unit.y;
  sum.z += weight * unit.z;
}

Vector3f UnitOr(const SArea& sum, Vector3f fallback) {
  const double l = LengthOf(sum);
  return l > 0 ? Vector3f((float)(sum.x / l), (float)(sum.y / l), (float)(sum.z / l)) : fallback;
}

// The faces' unit normals (nothing for a face with no area), and each
// corner's angle, the weight its face has at the corner's place: by angle,
// a face counts as much however the surface round the place is cut into
// triangles (by area, a large face far across outweighs the small ones
// beside the place; by count, a fan of slivers outweighs one face).
struct SFaces {
  std::unique_ptr<Vector3f[]> pUnit;
  std::unique_ptr<float[]> pAngle;
};

bool MakeFaces(const Vector3f* positions, const unsigned char* indices, uint64_t triangles, SFaces& faces) {
  faces.pUnit = Take<Vector3f>(triangles);
  faces.pAngle = Take<float>(3 * triangles);
  if (!faces.pUnit || !faces.pAngle) return false;
  InSlices(triangles, [&](unsigned long begin, unsigned long end) {
    for (uint64_t t = begin; t < end; ++t) {
      const Vector3f& p0 = positions[ReadWorldUint(indices + 4 * (3 * t))];
      const Vector3f& p1 = positions[ReadWorldUint(indices + 4 * (3 * t + 1))];
      const Vector3f& p2 = positions[ReadWorldUint(indices + 4 * (3 * t + 2))];
      const SArea a = FaceNormal(p0, p1, p2);
      const double l = LengthOf(a);  // twice the area: each corner's |edge x edge|
      float* angle = &faces.pAngle[3 * t];
      if (!(l > 0)) {
        faces.pUnit[t] = Vector3f(0, 0, 0);
        angle[0] = angle[1] = angle[2] = 0;
        continue;
      }
      faces.pUnit[t] = Vector3f((float)(a.x / l), (float)(a.y / l), (float)(a.z / l));
      angle[0] = (float)AngleOf(l, Dot(p1, p2, p0));
      angle[1] = (float)AngleOf(l, Dot(p2, p0, p1));
      angle[2] = (float)AngleOf(l, Dot(p0, p1, p2));
    }
  });
  return true;
}

// FindPlaces on a thread of its own (a single core's work) while MakeFaces
// runs on every core.
bool FindPlacesBesideFaces(const Vector3f* positions, uint32_t vertices, uint32_t* placeOf, bool& own,
                           const unsigned char* indices, uint64_t triangles, SFaces& faces) {
  bool found = false;
  std::thread finding = StartBeside([&] { found = FindPlaces(positions, vertices, placeOf, own); });
  const bool made = MakeFaces(positions, indices, triangles, faces);
  if (finding.joinable()) finding.join();
  return found && made;
}

// Runs work(corner, place) over every corner in order, on every core: each
// core takes the corners of its own range of places, so that a place's
// corners come to one core, in their order (sums made in the same order
// every time).
template <class Work>
void ByPlace(const unsigned char* indices, uint64_t corners, const uint32_t* placeOf, uint32_t places,
             Work work) {
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    for (uint64_t c = 0; c < corners; ++c) {
      const uint32_t v = ReadWorldUint(indices + 4 * c);
      const uint32_t place = placeOf ? placeOf[v] : v;
      if (place >= begin && place < end) work(c, place);
    }
  });
}

// A place's sum of the faces round it (a face once for each of its corners
// there) and its length, side by side: one fetch for both. A creased
// place's length is made negative.
struct SPlaceSum {
  SArea sSum;
  double fLength;
};

// The normals of the `count` corners `corner` of one creased place, whose
// faces' weighted sum points `all` (zero where they cancel out), into
// `normals`. A corner's side is the faces within the crease angle of its
// own face: where the side's normal lies within half the crease angle of
// `all` (the faces across the corner are a sliver's few, or meet its own at
// less than the crease) the corner shades with `all`, as the smooth places
// do; otherwise it keeps its side's. A face with no area takes `all`.
void ShadeCreasedPlace(const uint32_t* corner, uint32_t count, const SFaces& faces, const SCrease& crease,
                       const Vector3f& all, Vector3f* normals) {
  const bool none = all.x == 0 && all.y == 0 && all.z == 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t t = corner[k] / 3;
    const Vector3f own = faces.pUnit[t];
    if (own.x == 0 && own.y == 0 && own.z == 0) {
      normals[k] = none ? Vector3f(0, 1, 0) : all;
      continue;
    }
    SArea side{0, 0, 0};
    for (uint32_t m = 0; m < count; ++m) {
      const uint32_t f = corner[m] / 3;
      const Vector3f u = faces.pUnit[f];
      if (f == t || u.x * own.x + u.y * own.y + u.z * own.z >= crease.fMinCos)
        Add(side, u, faces.pAngle[corner[m]]);
    }
    const double l = LengthOf(side);
    const bool withAll = l > 0 && (side.x * all.x + side.y * all.y + side.z * all.z) / l >= crease.fSmoothCos;
    normals[k] = withAll ? all : UnitOr(side, own);
  }
}

}  // namespace

void CSmoothNormals::Release() {
  pPlaceOf.reset();
  pFirstCreased.reset();
  pCount.reset();
  pPlaceNormals.reset();
  pMembers.reset();
  pCornerNormals.reset();
  pAsked.reset();
  qwCreasedCorners = 0;
  bOwnPlaces = true;
}

Vector3f CSmoothNormals::Next(uint32_t vertex) {
  const uint32_t place = PlaceOf(vertex);
  if (Smooth(place)) return pPlaceNormals[place];
  return pCornerNormals[pFirstCreased[place] + pAsked[place]++];
}

int CSmoothNormals::Build(const Vector3f* positions, uint32_t vertexCount, const unsigned char* indices,
                          uint64_t cornerCount, double creaseDegrees) {
  Release();
  const uint64_t n = cornerCount - cornerCount % 3;
  const uint32_t places = vertexCount;
  pPlaceOf = Take<uint32_t>(places);
  pFirstCreased = Take<uint32_t>(places);
  pCount = Take<uint32_t>(places);
  pPlaceNormals = Take<Vector3f>(places);
  std::unique_ptr<SPlaceSum[]> sum = Take<SPlaceSum>(places);
  SFaces faces;
  if (!pPlaceOf || !pFirstCreased || !pCount || !pPlaceNormals || !sum ||
      !FindPlacesBesideFaces(positions, vertexCount, pPlaceOf.get(), bOwnPlaces, indices, n / 3, faces)) {
    Release();
    return 0;
  }
  const uint32_t* placeOf = bOwnPlaces ? nullptr : pPlaceOf.get();
  if (bOwnPlaces) pPlaceOf.reset();

  InSlices(places, [&](unsigned long begin, unsigned long end) {
    std::fill(sum.get() + begin, sum.get() + end, SPlaceSum{{0, 0, 0}, 0});
    std::fill(pCount.get() + begin, pCount.get() + end, 0u);
  });
  ByPlace(indices, n, placeOf, places, [&](uint64_t c, uint32_t p) {
    Add(sum[p].sSum, faces.pUnit[c / 3], faces.pAngle[c]);
    ++pCount[p];
  });
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    for (uint64_t p = begin; p < end; ++p) sum[p].fLength = LengthOf(sum[p].sSum);
  });
  // A place is smooth all round when every face of it with an area lies
  // within half the crease angle of the sum.
  const SCrease crease{(float)std::cos(creaseDegrees * kPi / 180.0),
                       std::cos(creaseDegrees / 2 * kPi / 180.0)};
  ByPlace(indices, n, placeOf, places, [&](uint64_t c, uint32_t p) {
    SPlaceSum& s = sum[p];
    const Vector3f u = faces.pUnit[c / 3];
    const SArea& all = s.sSum;
    const double l = s.fLength;
    if ((u.x != 0 || u.y != 0 || u.z != 0) &&
        !(l > 0 && (u.x * all.x + u.y * all.y + u.z * all.z) / l >= crease.fSmoothCos))
      s.fLength = -1;
  });
  uint64_t creased = 0;
  for (uint32_t p = 0; p < places; ++p) {
    if (sum[p].fLength < 0) {
      pFirstCreased[p] = (uint32_t)creased;
      creased += pCount[p];
    } else {
      pFirstCreased[p] = kSmooth;
    }
  }
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    for (uint64_t p = begin; p < end; ++p)
      pPlaceNormals[p] = UnitOr(sum[p].sSum, sum[p].fLength >= 0 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 0));
  });
  sum.reset();
  qwCreasedCorners = creased;
  if (creased == 0) return 1;

  // The corners of each creased place, listed together in their order.
  pMembers = Take<uint32_t>(creased);
  pCornerNormals = Take<Vector3f>(creased);
  pAsked = Take<uint32_t>(places);
  if (!pMembers || !pCornerNormals || !pAsked) {
    Release();
    return 0;
  }
  std::fill(pAsked.get(), pAsked.get() + places, 0u);
  ByPlace(indices, n, placeOf, places, [&](uint64_t c, uint32_t p) {
    if (pFirstCreased[p] != kSmooth) pMembers[pFirstCreased[p] + pAsked[p]++] = (uint32_t)c;
  });
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    for (uint64_t p = begin; p < end; ++p) {
      pAsked[p] = 0;
      if (pFirstCreased[p] == kSmooth) continue;
      ShadeCreasedPlace(pMembers.get() + pFirstCreased[p], pCount[p], faces, crease, pPlaceNormals[p],
                        pCornerNormals.get() + pFirstCreased[p]);
    }
  });
  return 1;
}
