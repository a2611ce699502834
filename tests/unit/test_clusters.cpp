// Clusters and the frustum test: runs cover the index array in order, boxes
// hold their corners, and a box is called outside only when no point of it
// can reach the clip volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Clusters.h"

namespace {

// Column-major, as glGetFloatv returns them.
struct SMatrix {
  float m[16];
};

SMatrix Identity() {
  SMatrix r{};
  for (int i = 0; i < 4; ++i) r.m[i * 5] = 1;
  return r;
}

SMatrix Multiply(const SMatrix& a, const SMatrix& b) {
  SMatrix r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += (double)a.m[k * 4 + row] * b.m[col * 4 + k];
      r.m[col * 4 + row] = (float)sum;
    }
  return r;
}

// glFrustum's matrix.
SMatrix Frustum(double l, double r, double b, double t, double n, double f) {
  SMatrix p{};
  p.m[0] = (float)(2 * n / (r - l));
  p.m[5] = (float)(2 * n / (t - b));
  p.m[8] = (float)((r + l) / (r - l));
  p.m[9] = (float)((t + b) / (t - b));
  p.m[10] = (float)(-(f + n) / (f - n));
  p.m[11] = -1;
  p.m[14] = (float)(-2 * f * n / (f - n));
  return p;
}

// The viewer's camera: the 0.2 x 0.2 window at 0.1, far plane 1000.
SMatrix CameraProjection() { return Frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000.0); }

// glRotate about x then y, then glTranslate, as both passes build a view.
SMatrix View(double pitch, double yaw, double tx, double ty, double tz) {
  const double k = 3.14159265358979323846 / 180.0;
  SMatrix rx = Identity(), ry = Identity(), t = Identity();
  rx.m[5] = (float)std::cos(pitch * k);
  rx.m[6] = (float)std::sin(pitch * k);
  rx.m[9] = (float)-std::sin(pitch * k);
  rx.m[10] = (float)std::cos(pitch * k);
  ry.m[0] = (float)std::cos(yaw * k);
  ry.m[2] = (float)-std::sin(yaw * k);
  ry.m[8] = (float)std::sin(yaw * k);
  ry.m[10] = (float)std::cos(yaw * k);
  t.m[12] = (float)tx;
  t.m[13] = (float)ty;
  t.m[14] = (float)tz;
  return Multiply(Multiply(rx, ry), t);
}

SCluster Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return SCluster{0, 3, {x0, y0, z0}, {x1, y1, z1}};
}

// Is the point inside the clip volume of projection * view, in double precision?
bool Reaches(const SMatrix& p, const SMatrix& v, double x, double y, double z) {
  SMatrix m = Multiply(p, v);
  double c[4];
  for (int r = 0; r < 4; ++r) c[r] = m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + m.m[12 + r];
  return std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3] && std::fabs(c[2]) <= c[3];
}

TEST(Clusters, RunsCoverTheWholeTrianglesInOrder) {
  struct SCase {
    unsigned long indices;
    std::vector<uint32_t> counts;  // indices per run
  };
  const unsigned long full = 3 * kClusterTriangles;
  const SCase cases[] = {
      {0, {}},
      {3, {3}},
      {full, {(uint32_t)full}},
      {full + 3, {(uint32_t)full, 3}},
      {2 * full + 6 + 2, {(uint32_t)full, (uint32_t)full, 6}},  // two indices past the last triangle
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.indices);
    std::vector<float> positions = {0, 0, 0};
    std::vector<uint32_t> indices(c.indices, 0);
    ASSERT_EQ(ClusterCount(c.indices), c.counts.size());
    std::vector<SCluster> clusters(c.counts.size());
    BuildClusters(positions.data(), indices.data(), c.indices, clusters.data());
    uint32_t next = 0;
    for (size_t k = 0; k < clusters.size(); ++k) {
      EXPECT_EQ(clusters[k].dwFirst, next);
      EXPECT_EQ(clusters[k].dwCount, c.counts[k]);
      next += clusters[k].dwCount;
    }
  }
}

TEST(Clusters, BoxIsTheBoundsOfTheCornersItsIndicesName) {
  // Two clusters over a mesh whose vertices are named out of order.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-500, 500);
  const unsigned long indexCount = 3 * kClusterTriangles + 30;
  std::vector<float> positions(3 * 100);
  for (float& p : positions) p = coordinate(random);
  std::vector<uint32_t> indices(indexCount);
  for (uint32_t& i : indices) i = random() % 100;

  std::vector<SCluster> clusters(ClusterCount(indexCount));
  ASSERT_EQ(clusters.size(), 2u);
  BuildClusters(positions.data(), indices.data(), indexCount, clusters.data());
  for (const SCluster& c : clusters)
    for (int d = 0; d < 3; ++d) {
      float lo = std::numeric_limits<float>::infinity(), hi = -lo;
      for (uint32_t i = c.dwFirst; i < c.dwFirst + c.dwCount; ++i) {
        lo = std::min(lo, positions[3 * indices[i] + d]);
        hi = std::max(hi, positions[3 * indices[i] + d]);
      }
      EXPECT_EQ(c.fMin[d], lo);
      EXPECT_EQ(c.fMax[d], hi);
    }
}

TEST(Clusters, NonFiniteCornerMakesABoxNoViewSkips) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    // A triangle far behind the camera, one of whose corners is not a number.
    std::vector<float> positions = {0, 0, 5000, 1, 0, 5000, 0, bad, 5000};
    std::vector<uint32_t> indices = {0, 1, 2};
    SCluster c;
    BuildClusters(positions.data(), indices.data(), 3, &c);
    SMatrix v = Identity();
    EXPECT_FALSE(OutsideFrustum(FrustumOf(CameraProjection().m, v.m), c)) << bad;
  }
}

TEST(Clusters, BoxesAgainstTheCameraFrustum) {
  struct SCase {
    const char* name;
    SCluster box;
    bool outside;
  };
  // The camera at the origin looking along -z: 45 degrees each side, 0.1 to 1000.
  const SCase cases[] = {
      {"straight ahead", Box(-1, -1, -11, 1, 1, -9), false},
      {"round the eye", Box(-1, -1, -1, 1, 1, 1), false},
      {"behind the eye", Box(-1, -1, 1, 1, 1, 3), true},
      {"left of the frustum", Box(-30, -1, -11, -12, 1, -9), true},
      {"right of the frustum", Box(12, -1, -11, 30, 1, -9), true},
      {"below", Box(-1, -30, -11, 1, -12, -9), true},
      {"above", Box(-1, 12, -11, 1, 30, -9), true},
      // 1000 / 0.1 puts the far plane's two rows within 1e-4 of each other:
      // too close to call in single precision, so nothing is skipped there.
      {"beyond the far plane", Box(-1, -1, -9000, 1, 1, -5000), false},
      {"across the far plane", Box(-1, -1, -1200, 1, 1, -999), false},
      {"across the left plane", Box(-30, -1, -11, -10.5f, 1, -9), false},
      {"touching the left plane", Box(-30, -1, -10, -10, 1, -10), false},
      {"nearer than the near plane", Box(-0.01f, -0.01f, -0.05f, 0.01f, 0.01f, -0.01f), true},
      {"everywhere", Box(-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f), false},
  };
  SMatrix v = Identity();
  SFrustum f = FrustumOf(CameraProjection().m, v.m);
  for (const SCase& c : cases) EXPECT_EQ(OutsideFrustum(f, c.box), c.outside) << c.name;
}

// Whatever the view: a box called outside has no corner and no inner point
// inside the clip volume, and boxes around visible points are never called
// outside.
TEST(Clusters, OutsideOnlyWhenNoPointOfTheBoxIsInView) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-180, 180), place(-300, 300), size(0.01, 80), unit(0, 1);
  SMatrix p = CameraProjection();
  int outside = 0, inside = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    SMatrix v = View(angle(random) / 2, angle(random), place(random), place(random) / 4, place(random));
    float lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = (float)place(random);
      hi[d] = lo[d] + (float)size(random);
    }
    SCluster box = Box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    bool culled = OutsideFrustum(FrustumOf(p.m, v.m), box);
    bool seen = false;
    for (int k = 0; k < 8 + 64 && !seen; ++k) {
      double q[3];
      for (int d = 0; d < 3; ++d)
        q[d] = k < 8 ? ((k >> d) & 1 ? hi[d] : lo[d]) : lo[d] + unit(random) * (hi[d] - lo[d]);
      seen = Reaches(p, v, q[0], q[1], q[2]);
    }
    if (seen) {
      EXPECT_FALSE(culled) << "trial " << trial;
    }
    if (culled)
      ++outside;
    else
      ++inside;
  }
  // Both answers came up often, so the check above was put to the test.
  EXPECT_GT(outside, 1000);
  EXPECT_GT(inside, 200);
}

TEST(Clusters, VisibleRunsMergeNeighboursAndSkipTheRest) {
  // Clusters of 3 indices along -z ahead of the camera, some moved behind it.
  struct SCase {
    const char* pattern;  // v: in view, x: behind the camera
    std::vector<uint32_t> first, count;
  };
  const SCase cases[] = {
      {"vvvv", {0}, {12}},      {"xxxx", {}, {}},           {"vvxv", {0, 9}, {6, 3}},
      {"xvxv", {3, 9}, {3, 3}}, {"vxxvvx", {0, 9}, {3, 6}},
  };
  SMatrix v = Identity();
  SFrustum f = FrustumOf(CameraProjection().m, v.m);
  for (const SCase& c : cases) {
    std::vector<SCluster> clusters;
    for (size_t k = 0; c.pattern[k]; ++k) {
      float z = c.pattern[k] == 'v' ? -10.0f : 10.0f;
      clusters.push_back(SCluster{(uint32_t)(3 * k), 3, {-1, -1, z - 1}, {1, 1, z + 1}});
    }
    std::vector<uint32_t> first(clusters.size()), count(clusters.size());
    size_t runs = VisibleRuns(clusters.data(), clusters.size(), f, first.data(), count.data());
    first.resize(runs);
    count.resize(runs);
    EXPECT_EQ(first, c.first) << c.pattern;
    EXPECT_EQ(count, c.count) << c.pattern;
  }
}

}  // namespace
