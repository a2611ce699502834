// Clusters of consecutive triangles with their boxes, and the frustum test.
#include "Clusters.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// How far outside a plane a box must lie before it counts as outside, as a
// share of the size of the numbers OpenGL compares when it clips: it
// transforms in single precision (a few parts in 10^7), so a few hundred
// times that leaves no doubt.
const double kOutsideMargin = 1e-4;

// The box of the corners indices[first, end) name. A corner that is not a
// finite number could land anywhere: then the box spans all space. Whether
// one is not is told from its bits at the end, so that the loop has no
// branch and the compiler can keep the box in registers.
void Bound(const float* positions, const uint32_t* indices, unsigned long first, unsigned long end,
           SCluster& c) {
  const float inf = std::numeric_limits<float>::infinity();
  float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  uint32_t notFinite = 0;
  for (unsigned long i = first; i < end; ++i) {
    const float* p = positions + 3 * (size_t)indices[i];
    for (int d = 0; d < 3; ++d) {
      uint32_t bits;
      std::memcpy(&bits, &p[d], 4);
      notFinite |= (uint32_t)((bits & 0x7f800000u) == 0x7f800000u);
      lo[d] = p[d] < lo[d] ? p[d] : lo[d];
      hi[d] = p[d] > hi[d] ? p[d] : hi[d];
    }
  }
  for (int d = 0; d < 3; ++d) {
    c.fMin[d] = notFinite ? -inf : lo[d];
    c.fMax[d] = notFinite ? inf : hi[d];
  }
}

}  // namespace

size_t ClusterCount(unsigned long indexCount) {
  unsigned long triangles = indexCount / 3;
  return (size_t)((triangles + kClusterTriangles - 1) / kClusterTriangles);
}

void BuildClusters(const float* positions, const uint32_t* indices, unsigned long indexCount, SCluster* out) {
  const unsigned long whole = indexCount - indexCount % 3;
  const unsigned long run = 3 * kClusterTriangles;
  size_t k = 0;
  for (unsigned long first = 0; first < whole; first += run, ++k) {
    SCluster& c = out[k];
    c.dwFirst = (uint32_t)first;
    c.dwCount = (uint32_t)(whole - first < run ? whole - first : run);
    Bound(positions, indices, first, first + c.dwCount, c);
  }
}

SFrustum FrustumOf(const float projection[16], const float modelView[16]) {
  // m = projection * modelView; row r, column c lies at [c * 4 + r].
  double m[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += (double)projection[k * 4 + r] * (double)modelView[c * 4 + k];
      m[r][c] = sum;
    }
  // Inside the clip volume: -w <= x, y, z <= w, that is w + x >= 0, w - x >= 0, ...
  SFrustum f;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      double sign = side == 0 ? 1.0 : -1.0;
      for (int c = 0; c < 4; ++c) {
        f.dPlane[2 * axis + side][c] = m[3][c] + sign * m[axis][c];
        f.dScale[2 * axis + side][c] = std::fabs(m[3][c]) + std::fabs(m[axis][c]);
      }
    }
  return f;
}

bool OutsideFrustum(const SFrustum& frustum, const SCluster& cluster) {
  for (int k = 0; k < 6; ++k) {
    const double* p = frustum.dPlane[k];
    const double* scale = frustum.dScale[k];
    // The corner of the box farthest along the plane's normal.
    double value = p[3], size = scale[3];
    for (int d = 0; d < 3; ++d) {
      double corner = p[d] >= 0 ? cluster.fMax[d] : cluster.fMin[d];
      if (p[d] != 0) value += p[d] * corner;
      if (scale[d] != 0) size += scale[d] * std::fabs(corner);
    }
    // NaN (an endless box) compares false: not outside.
    if (value < -kOutsideMargin * size) return true;
  }
  return false;
}

size_t VisibleRuns(const SCluster* clusters, size_t clusterCount, const SFrustum& frustum, uint32_t* pFirst,
                   uint32_t* pCount) {
  size_t runs = 0;
  for (size_t k = 0; k < clusterCount; ++k) {
    const SCluster& c = clusters[k];
    if (OutsideFrustum(frustum, c)) continue;
    if (runs > 0 && pFirst[runs - 1] + pCount[runs - 1] == c.dwFirst) {
      pCount[runs - 1] += c.dwCount;
    } else {
      pFirst[runs] = c.dwFirst;
      pCount[runs] = c.dwCount;
      ++runs;
    }
  }
  return runs;
}
