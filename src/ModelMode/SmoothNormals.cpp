// Smooth corner normals with creases kept: faces are grouped by the
// positions they share (an exact-match hash of the corners' coordinates),
// then each corner averages the faces of its group that meet its own face at
// less than the crease angle.
#include "SmoothNormals.h"

#include "LargeArrays.h"
#include "Slices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

const uint32_t kEmpty = UINT32_MAX;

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

template <class T>
std::unique_ptr<T[]> Take(uint64_t n) {
  std::unique_ptr<T[]> array(new (std::nothrow) T[n]);
  AdviseHugePages(array.get(), n * sizeof(T));
  return array;
}

// One number per distinct position, for every corner: `group[c]`. Corners
// of one vertex (`vertexOf`, below `vertices`) share a place without being
// looked up again: only each vertex's first corner goes through the hash.
bool GroupCorners(const Vector3f* corners, unsigned long n, const uint32_t* vertexOf, uint32_t vertices,
                  uint32_t* group, uint32_t& groups) {
  std::unique_ptr<uint32_t[]> groupOfVertex;
  if (vertexOf) {
    groupOfVertex = Take<uint32_t>(vertices);
    if (!groupOfVertex) return false;
    std::fill(groupOfVertex.get(), groupOfVertex.get() + vertices, kEmpty);
  }
  // Half empty at most: one entry per distinct place, of which there are no
  // more than vertices when they are numbered (a table that fits the cache
  // far better than one sized by the corners, six times as many).
  const uint64_t places = vertexOf ? std::min<uint64_t>(n, vertices) : n;
  uint64_t slots = 16;
  while (slots < 2 * places) slots *= 2;
  std::unique_ptr<uint32_t[]> table = Take<uint32_t>(slots);
  if (!table) return false;
  std::fill(table.get(), table.get() + slots, kEmpty);
  groups = 0;
  for (unsigned long c = 0; c < n; ++c) {
    uint32_t* known = vertexOf ? &groupOfVertex[vertexOf[c]] : nullptr;
    if (known && *known != kEmpty) {
      group[c] = *known;
      continue;
    }
    uint64_t s = HashOf(corners[c]) & (slots - 1);
    for (;; s = (s + 1) & (slots - 1)) {
      const uint32_t first = table[s];
      if (first == kEmpty) {
        table[s] = (uint32_t)c;
        group[c] = groups++;
        break;
      }
      if (SamePlace(corners[first], corners[c])) {
        group[c] = group[first];
        break;
      }
    }
    if (known) *known = group[c];
  }
  return true;
}

// Face normals as long as twice the face's area, in double precision: in
// single precision the cross product of a large model's edges overflows and a
// tiny one's underflows to nothing.
struct SArea {
  double x, y, z;
};

SArea FaceNormal(const Vector3f* p) {
  const double ax = (double)p[1].x - p[0].x, ay = (double)p[1].y - p[0].y, az = (double)p[1].z - p[0].z;
  const double bx = (double)p[2].x - p[0].x, by = (double)p[2].y - p[0].y, bz = (double)p[2].z - p[0].z;
  return SArea{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

double LengthOf(const SArea& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

const double kPi = 3.14159265358979323846;
// A group whose faces all lie within half the crease angle, less this, of
// their sum is smooth all round: no two of its faces meet at the crease, and
// the margin is far above the rounding of the test.
const double kSmoothMarginDegrees = 0.5;

struct SCrease {
  float fMinCos;      // two faces closer than the crease angle: dot >= this
  double fSmoothCos;  // a face within half of it (less the margin) of the sum
};

void Add(SArea& sum, const SArea& a) {
  sum.x += a.x;
  sum.y += a.y;
  sum.z += a.z;
}

Vector3f UnitOr(const SArea& sum, Vector3f fallback) {
  const double l = LengthOf(sum);
  return l > 0 ? Vector3f((float)(sum.x / l), (float)(sum.y / l), (float)(sum.z / l)) : fallback;
}

// The normals of the `count` corners `corner` of one position. Each corner
// averages the faces that meet its own at less than the crease angle (its
// own always; all of them when its own has no area). Where the faces are
// smooth all round, that is every face for every corner: the sum, made once
// in the same order, gives each the same normal.
void ShadeGroup(const uint32_t* corner, uint32_t count, const SArea* area, const Vector3f* unit,
                const SCrease& crease, Vector3f* normals) {
  SArea all{0, 0, 0};
  for (uint32_t k = 0; k < count; ++k) Add(all, area[corner[k] / 3]);
  const double l = LengthOf(all);
  bool smooth = l > 0;
  for (uint32_t k = 0; k < count && smooth; ++k) {
    const Vector3f u = unit[corner[k] / 3];
    smooth = (u.x * all.x + u.y * all.y + u.z * all.z) / l >= crease.fSmoothCos;
  }
  if (smooth) {
    const Vector3f normal = UnitOr(all, Vector3f(0, 1, 0));
    for (uint32_t k = 0; k < count; ++k) normals[corner[k]] = normal;
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t t = corner[k] / 3;
    const Vector3f own = unit[t];
    const bool flat = own.x == 0 && own.y == 0 && own.z == 0;
    SArea sum{0, 0, 0};
    for (uint32_t m = 0; m < count; ++m) {
      const uint32_t f = corner[m] / 3;
      const Vector3f u = unit[f];
      if (f == t || flat || u.x * own.x + u.y * own.y + u.z * own.z >= crease.fMinCos) Add(sum, area[f]);
    }
    normals[corner[k]] = UnitOr(sum, Vector3f(0, 1, 0));
  }
}

}  // namespace

int SmoothCornerNormals(const Vector3f* corners, unsigned long cornerCount, const uint32_t* vertexOf,
                        uint32_t vertices, double creaseDegrees, Vector3f* normals) {
  const unsigned long n = cornerCount - cornerCount % 3;
  const unsigned long triangles = n / 3;
  if (n == 0) return 1;
  std::unique_ptr<uint32_t[]> group = Take<uint32_t>(n);
  std::unique_ptr<SArea[]> area = Take<SArea>(triangles);
  std::unique_ptr<Vector3f[]> unit = Take<Vector3f>(triangles);
  uint32_t groups = 0;
  if (!group || !area || !unit || !GroupCorners(corners, n, vertexOf, vertices, group.get(), groups))
    return 0;
  std::unique_ptr<uint32_t[]> first = Take<uint32_t>((uint64_t)groups + 1);
  std::unique_ptr<uint32_t[]> members = Take<uint32_t>(n);
  if (!first || !members) return 0;

  InSlices(triangles, [&](unsigned long begin, unsigned long end) {
    for (unsigned long t = begin; t < end; ++t) {
      area[t] = FaceNormal(corners + 3 * t);
      const double l = LengthOf(area[t]);
      unit[t] = l > 0 ? Vector3f((float)(area[t].x / l), (float)(area[t].y / l), (float)(area[t].z / l))
                      : Vector3f(0, 0, 0);
    }
  });
  // The corners at each position, listed together in their order (counts,
  // then starts); a corner's face is corner / 3.
  std::fill(first.get(), first.get() + groups + 1, 0u);
  for (unsigned long c = 0; c < n; ++c) ++first[group[c] + 1];
  for (uint32_t g = 0; g < groups; ++g) first[g + 1] += first[g];
  std::unique_ptr<uint32_t[]> next = Take<uint32_t>(groups);
  if (!next) return 0;
  std::memcpy(next.get(), first.get(), sizeof(uint32_t) * groups);
  for (unsigned long c = 0; c < n; ++c) members[next[group[c]]++] = (uint32_t)c;
  next.reset();

  const SCrease crease{(float)std::cos(creaseDegrees * kPi / 180.0),
                       std::cos(std::max(0.0, creaseDegrees / 2 - kSmoothMarginDegrees) * kPi / 180.0)};
  InSlices(groups, [&](unsigned long begin, unsigned long end) {
    for (unsigned long g = begin; g < end; ++g)
      ShadeGroup(members.get() + first[g], first[g + 1] - first[g], area.get(), unit.get(), crease, normals);
  });
  return 1;
}
