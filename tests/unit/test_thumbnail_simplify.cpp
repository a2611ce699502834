// vantrel-thumbnail's lighter model: a mesh of more triangles than a
// budget (here smaller than the thumbnailer's, for a small fixture) has its vertices merged in a grid finer
// than the thumbnail's pixels. The merged mesh keeps the model's extent and each vertex's place mod 6 (which
// part of the texture the viewer's made-up coordinates sample: a flat model's colour sits at multiples of 6);
// a mesh within the budget, or one with texture coordinates of its own, is left byte for byte.
#include <gtest/gtest.h>

#include <cmath>

#include "Config.h"
#include "TestSupport.h"
#include "Thumbnail.h"
#include "WorldFile.h"

namespace {

const volatile sig_atomic_t kGoOn = 0;
const uint64_t kBudget = 500000;

// A wavy square sheet of N x N quads (2 N^2 triangles), each vertex at place
// `spacing` x its number, as the converter lays a flat model out.
std::vector<unsigned char> Sheet(int n, uint32_t spacing, bool withTexCoords) {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  const auto at = [&](int i, int j) { return spacing * (uint32_t)(i * (n + 1) + j); };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (uint32_t copy = 0; copy < spacing; ++copy)
        vertices.insert(vertices.end(), {(float)j / n, 0.05f * std::sin(0.3f * i), (float)i / n});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      indices.insert(indices.end(),
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
  std::vector<float> tex;
  if (withTexCoords) tex.assign(2 * vertices.size() / 3, 0.5f);
  return EncodeWorld(vertices, indices, tex);
}

struct SMeasured {
  int32_t iTriangles = 0;
  bool bAllAtMultiplesOf6 = true;
  SBounds sBounds = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
};

SMeasured Measure(const std::string& bytes) {
  SMeasured m;
  SWorldView w;
  std::string error;
  EXPECT_TRUE(ParseWorld((const unsigned char*)bytes.data(), bytes.size(), w, error)) << error;
  m.iTriangles = w.iTriangleCount;
  for (int32_t t = 0; t < 3 * w.iTriangleCount; ++t) {
    const uint32_t v = ReadWorldUint(w.pIndices + 4 * (size_t)t);
    m.bAllAtMultiplesOf6 &= v % 6 == 0;
    for (int k = 0; k < 3; ++k) {
      const float x = ReadWorldFloat(w.pVertices + 12 * (size_t)v + 4 * k);
      m.sBounds.fMin[k] = std::fmin(m.sBounds.fMin[k], x);
      m.sBounds.fMax[k] = std::fmax(m.sBounds.fMax[k], x);
    }
  }
  return m;
}

TEST(ThumbnailSimplify, ALargeMeshIsMergedFinerThanAPixelKeepingItsExtentAndPlaces) {
  ScratchDir dir;
  const int n = 600;  // 720,000 triangles: over the budget
  ASSERT_GT(2ull * n * n, kBudget);
  dir.Write("World.obj", Sheet(n, 6, false));
  const SMeasured before = Measure(dir.Read("World.obj"));
  std::string error;
  const int side = 128;  // 256 cells across the 600 quads
  ASSERT_TRUE(SimplifyForThumbnail(dir.Path() + "/World.obj", side, kBudget, kGoOn, error)) << error;
  const SMeasured after = Measure(dir.Read("World.obj"));
  EXPECT_LT(after.iTriangles, before.iTriangles / 2);
  EXPECT_GT(after.iTriangles, (int32_t)(kThumbnailCellsPerPixel * side * kThumbnailCellsPerPixel * side));
  EXPECT_TRUE(after.bAllAtMultiplesOf6)
      << "a merged vertex left its place mod 6: the model would lose its colour";
  // The sheet's extent, to within a cell.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(after.sBounds.fMin[k], before.sBounds.fMin[k], 1.0 / (kThumbnailCellsPerPixel * side));
    EXPECT_NEAR(after.sBounds.fMax[k], before.sBounds.fMax[k], 1.0 / (kThumbnailCellsPerPixel * side));
  }
}

TEST(ThumbnailSimplify, MeshesWithinTheBudgetOrWithTexCoordsAreLeftAsTheyAre) {
  const struct {
    const char* name;
    int n;
    bool texCoords;
  } cases[] = {{"within the budget", 200, false}, {"own texture coordinates", 600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("World.obj", Sheet(c.n, 1, c.texCoords));
    const std::string before = dir.Read("World.obj");
    std::string error;
    ASSERT_TRUE(SimplifyForThumbnail(dir.Path() + "/World.obj", 128, kBudget, kGoOn, error)) << error;
    EXPECT_TRUE(dir.Read("World.obj") == before);
  }
}

}  // namespace
