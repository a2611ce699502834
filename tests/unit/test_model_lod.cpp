// The lighter copy model mode draws while the view moves: within its
// triangle budget, every part (material) kept, the model's box kept, the
// vertices the renderer already has named; none for a model within it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelFixtures.h"
#include "ModelLod.h"

namespace {

// Starts inverted, so the first vertex folded in sets both ends on each axis.
struct SBox {
  float fMin[3] = {1e30f, 1e30f, 1e30f};
  float fMax[3] = {-1e30f, -1e30f, -1e30f};
};

// Bounds only the vertices the parts' indices reach, so a vertex no triangle uses leaves the box
// unchanged.
SBox BoxOf(const std::vector<float>& positions, const std::vector<std::vector<GLuint>>& parts) {
  SBox box;
  for (const std::vector<GLuint>& part : parts)
    for (GLuint v : part)
      for (int k = 0; k < 3; ++k) {
        box.fMin[k] = std::min(box.fMin[k], positions[3 * (size_t)v + k]);
        box.fMax[k] = std::max(box.fMax[k], positions[3 * (size_t)v + k]);
      }
  return box;
}

// A mesh whose every triangle has vertices of its own, as an STL file's:
// nothing is shared until it is welded.
SMesh Unwelded(const SMesh& mesh) {
  SMesh split;
  for (uint32_t v : mesh.vIndices) {
    // The new index is the count of vertices copied so far, so each corner gets a fresh vertex and
    // the output has one vertex per corner.
    split.vIndices.push_back((uint32_t)split.vVertices.size() / 3);
    split.vVertices.insert(split.vVertices.end(), &mesh.vVertices[3 * (size_t)v],
                           &mesh.vVertices[3 * (size_t)v] + 3);
  }
  return split;
}

struct SLodCase {
  const char* pName;
  SMesh sMesh;
  std::vector<double> vShares;  // each part's fraction of the triangles, in order
  uint64_t qwBudget;
};

// Cuts the mesh's triangles into consecutive runs, one part per share; each SLodPart holds a start
// into the index array and a count of indices (three per triangle).
std::vector<SLodPart> PartsOf(const SMesh& mesh, const std::vector<double>& shares) {
  std::vector<SLodPart> parts;
  const long triangles = (long)mesh.vIndices.size() / 3;
  long first = 0;
  for (size_t k = 0; k < shares.size(); ++k) {
    // Every part but the last takes its share rounded down and the last takes the rest, so the
    // counts sum to the whole: with 39,600 triangles and shares 0.6, 0.0002, 0.3998 the parts get
    // 23,760, 7 and 15,833.
    const long count = k + 1 == shares.size() ? triangles - first : (long)(shares[k] * triangles);
    parts.push_back(SLodPart{mesh.vIndices.data() + 3 * first, 3 * count});
    first += count;
  }
  return parts;
}

TEST(ModelLodTest, CopyKeepsItsBudgetEveryPartAndTheBox) {
  const SMesh sphere = SphereMesh(100, 200, 1.0);  // 39,600 triangles
  const std::vector<SLodCase> cases = {
      {"one part", sphere, {1.0}, 4000},
      {"three parts, one of a few triangles", sphere, {0.6, 0.0002, 0.3998}, 4000},
      {"vertices split at every triangle (STL)", Unwelded(sphere), {0.5, 0.5}, 4000},
      {"a budget the grid must reach", sphere, {1.0}, 200},
  };
  for (const SLodCase& c : cases) {
    SCOPED_TRACE(c.pName);
    const std::vector<SLodPart> parts = PartsOf(c.sMesh, c.vShares);
    const uint64_t vertices = c.sMesh.vVertices.size() / 3;
    const std::vector<std::vector<GLuint>> light =
        SimplifyParts(c.sMesh.vVertices.data(), vertices, parts, c.qwBudget);
    ASSERT_EQ(light.size(), parts.size());
    uint64_t triangles = 0;
    for (size_t k = 0; k < light.size(); ++k) {
      EXPECT_EQ(light[k].size() % 3, 0u) << "part " << k;
      EXPECT_GT(light[k].size(), 0u) << "part " << k << " lost all its triangles";
      for (GLuint v : light[k]) ASSERT_LT(v, vertices);
      triangles += light[k].size() / 3;
    }
    // The budget may be exceeded by at most kModelLodPartTriangles for each part, which lets every
    // part keep some triangles.
    EXPECT_LE(triangles, c.qwBudget + (uint64_t)kModelLodPartTriangles * parts.size());
    EXPECT_GE(triangles, c.qwBudget / 4) << "far lighter than asked";
    const SBox full = BoxOf(c.sMesh.vVertices, {c.sMesh.vIndices});
    // Bounds the copy by the vertices it still uses; each end must stay within 0.05 of the full
    // model's.
    const SBox kept = BoxOf(c.sMesh.vVertices, light);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(kept.fMin[k], full.fMin[k], 0.05) << "axis " << k;
      EXPECT_NEAR(kept.fMax[k], full.fMax[k], 0.05) << "axis " << k;
    }
  }
}

TEST(ModelLodTest, AModelWithinTheBudgetHasNoCopy) {
  const SMesh sphere = SphereMesh(24, 48, 1.0);
  const std::vector<SLodPart> parts = PartsOf(sphere, {1.0});
  // A budget equal to the model's own triangle count asks for no copy, and an empty result means
  // none.
  EXPECT_TRUE(
      SimplifyParts(sphere.vVertices.data(), sphere.vVertices.size() / 3, parts, sphere.vIndices.size() / 3)
          .empty());
}

TEST(ModelLodTest, BudgetFollowsTheWindowsPixels) {
  // Doubling both sides quadruples the pixels, and the budget must quadruple with them.
  EXPECT_EQ(LodTriangleBudget(2048, 1536), 4 * LodTriangleBudget(1024, 768));
}

}  // namespace
