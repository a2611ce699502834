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

void OpenBox(SCluster& c) {
  const float inf = std::numeric_limits<float>::infinity();
  for (int d = 0; d < 3; ++d) {
    c.fMin[d] = inf;
    c.fMax[d] = -inf;
  }
}

// A corner that is not a finite number could land anywhere: its box spans all space.
void Widen(SCluster& c, const float* p) {
  const float inf = std::numeric_limits<float>::infinity();
  for (int d = 0; d < 3; ++d) {
    if (!std::isfinite(p[d])) {
      for (int e = 0; e < 3; ++e) {
        c.fMin[e] = -inf;
        c.fMax[e] = inf;
      }
      return;
    }
    if (p[d] < c.fMin[d]) c.fMin[d] = p[d];
    if (p[d] > c.fMax[d]) c.fMax[d] = p[d];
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
    OpenBox(c);
    for (unsigned long i = first; i < first + c.dwCount; ++i) Widen(c, positions + 3 * (size_t)indices[i]);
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
