// Model mode's geometry from world files at the edges of what a float holds:
// the model is placed, shaded and joined into vertices with every place
// finite and every normal of unit length, or refused with a reason.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelScene.h"
#include "WorldFile.h"

namespace {

struct SGeometryCase {
  const char* pName;
  std::vector<float> vVertices;  // x, y, z each
  std::vector<uint32_t> vIndices;
  const char* pRefusal;  // null: built; else a part of the reason given
};

void ExpectSound(const SModelGeometry& g) {
  for (uint64_t v = 0; v < g.qwVertices; ++v) {
    const Vector3f p = g.pPositions[v], n = g.pNormals[v];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "vertex " << v;
    EXPECT_NEAR(std::sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z), 1.0, 1e-5)
        << "vertex " << v;
  }
  for (uint64_t c = 0; c < g.qwCorners; ++c) EXPECT_LT(g.pIndices[c], g.qwVertices);
}

const float kBig = 1e29f;            // a model this wide still fits
const float kHuge = 0.6f * FLT_MAX;  // two of these overflow when added
const float kTiny = 1e-30f;          // edges this short square to nothing in a float
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ModelGeometryTest, ModelsAtTheEdgesOfAFloat) {
  const std::vector<SGeometryCase> cases = {
      {"a point near the largest float", {0, 0, -kHuge}, {0, 0, 0}, nullptr},
      {"a triangle whose cross product overflows a float",
       {0, 0, 0, kBig, 0, 0, 0, kBig, 0},
       {0, 1, 2},
       nullptr},
      {"a triangle whose cross product underflows a float",
       {1, 1, 1, 1 + kTiny * 1e7f, 1, 1, 1, 1 + kTiny * 1e7f, 1},
       {0, 1, 2},
       nullptr},
      {"a model wider than a ground can be laid under",
       {-kHuge, 0, 0, kHuge, 0, 0, 0, 1, 0},
       {0, 1, 2},
       "too large to place"},
      {"a vertex that is not a number", {0, 0, 0, kNaN, 0, 0, 0, 1, 0}, {0, 1, 2}, "not at a finite place"},
  };
  for (const SGeometryCase& test : cases) {
    SCOPED_TRACE(test.pName);
    const std::vector<unsigned char> bytes = EncodeWorld(test.vVertices, test.vIndices);
    SWorldView world;
    std::string error;
    ASSERT_EQ(ParseWorld(bytes.data(), bytes.size(), world, error), 1) << error;
    for (bool ground : {true, false}) {
      SModelScene scene;
      SModelGeometry geometry;
      const int built = BuildModelGeometry(world, ground, scene, geometry, error);
      if (test.pRefusal) {
        EXPECT_EQ(built, 0);
        EXPECT_NE(error.find(test.pRefusal), std::string::npos) << error;
        EXPECT_EQ(geometry.pPositions, nullptr);
        continue;
      }
      ASSERT_EQ(built, 1) << error;
      EXPECT_EQ(geometry.qwCorners, geometry.qwModelCorners + (ground ? 6u : 0u));
      ExpectSound(geometry);
      EXPECT_GE(scene.sBox.fMin[1], 0.0f);
      EXPECT_GT(scene.fRadius, 0.0);
      ReleaseModelGeometry(geometry);
    }
  }
}

}  // namespace
