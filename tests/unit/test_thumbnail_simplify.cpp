// vantrel-thumbnail's lighter model: a converted scene of more triangles than
// a budget is simplified to within it, keeping its looks. Each texture
// vertex keeps its own coordinates, colour, normal, second coordinates and
// tangent together; no triangle stretches across a texture seam; each
// triangle keeps its material; the model keeps its extent; Materials.bin
// still fits World.obj. A scene within the budget is left byte for byte.
#include <gtest/gtest.h>

#include <cmath>

#include "Config.h"
#include "MaterialsFile.h"
#include "TestSupport.h"
#include "Thumbnail.h"
#include "WorldFile.h"

namespace {

const volatile sig_atomic_t kGoOn = 0;

// A wavy square sheet of n x n quads (2 n^2 triangles) over x, z in 0..1.
// With looks, its texture vertices carry a texture seam down x = 0.5 (the
// right side's u is x + kRightU, the left's x) and each one's values all
// follow from its own x, z and side: colour (255 x, 255 z, 255 on the
// right), second coordinates (z, x), a normal leaning with x and z, a
// tangent whose w is the side. Rows below z = 0.5 have material 0, the rest
// material 1. `welded`: texture vertices shared between triangles, as the
// converter writes them; otherwise each triangle has its own three.
struct SSheet {
  int iN = 0;
  bool bLooks = false;
  bool bWelded = true;
  bool bOneTexVertex = false;  // every corner drawn with texture vertex 0, wherever it is
};

const float kRightU = 10;

struct SScene {
  std::vector<unsigned char> vWorld;
  std::vector<unsigned char> vMaterials;  // empty: none
};

float Wave(int i) { return 0.05f * std::sin(0.3f * i); }

SScene MakeSheet(const SSheet& s) {
  const int n = s.iN;
  std::vector<float> xyz, uv;
  std::vector<uint32_t> indices, texTriangles;
  SMaterials looks;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) xyz.insert(xyz.end(), {(float)j / n, Wave(i), (float)i / n});
  const auto position = [&](int i, int j) { return (uint32_t)(i * (n + 1) + j); };
  // Texture vertex of grid point (i, j) on the left (0) or right (1) side.
  const auto addTexVertex = [&](int i, int j, int side) {
    const float x = (float)j / n, z = (float)i / n;
    uv.insert(uv.end(), {x + side * kRightU, z});
    looks.vColours.insert(looks.vColours.end(),
                          {(unsigned char)std::lround(255 * x), (unsigned char)std::lround(255 * z),
                           (unsigned char)(255 * side), 255});
    looks.vTexCoords1.insert(looks.vTexCoords1.end(), {z, x});
    looks.vNormals.insert(looks.vNormals.end(), {x - 0.5f, 1, z - 0.5f});
    looks.vTangents.insert(looks.vTangents.end(), {1, 0, 0, side ? -1.0f : 1.0f});
    return (uint32_t)(uv.size() / 2 - 1);
  };
  std::vector<uint32_t> shared[2];
  if (s.bLooks && s.bWelded)
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) shared[side].push_back(addTexVertex(i, j, side));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int side = 2 * j >= n;
      const int corners[6][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& c : corners) {
        indices.push_back(position(c[0], c[1]));
        if (s.bLooks)
          texTriangles.push_back(s.bWelded ? shared[side][position(c[0], c[1])]
                                           : addTexVertex(c[0], c[1], side));
      }
    }
  SScene scene;
  if (s.bOneTexVertex) texTriangles.clear();  // written as zeros
  scene.vWorld = EncodeWorld(xyz, indices, uv, texTriangles);
  if (!s.bLooks) return scene;
  looks.vMaterials.resize(2);
  looks.vMaterials[1].fColour[0] = 0.5f;
  looks.vRuns = {{(uint32_t)(n * n), 0}, {(uint32_t)(n * n), 1}};  // rows in order: each half one run
  scene.vMaterials = EncodeMaterials(looks);
  return scene;
}

// The scene as read back, every check of the viewer's passed.
struct SReadBack {
  std::string sWorldBytes, sMaterialsBytes;
  SWorldView sWorld = {};
  SMaterials sLooks;

  float Position(uint32_t corner, int k) const {
    return ReadWorldFloat(sWorld.pVertices +
                          12 * (size_t)ReadWorldUint(sWorld.pIndices + 4 * (size_t)corner) + 4 * k);
  }
  uint32_t TexVertex(uint32_t corner) const { return ReadWorldUint(sWorld.pTTriangles + 4 * (size_t)corner); }
  float U(uint32_t t) const { return ReadWorldFloat(sWorld.pTVertices + 8 * (size_t)t); }
  float V(uint32_t t) const { return ReadWorldFloat(sWorld.pTVertices + 8 * (size_t)t + 4); }
  int Side(uint32_t t) const { return U(t) >= kRightU / 2; }
};

void ReadBack(const ScratchDir& dir, bool looks, SReadBack& r) {
  r.sWorldBytes = dir.Read("World.obj");
  std::string error;
  ASSERT_TRUE(ParseWorld((const unsigned char*)r.sWorldBytes.data(), r.sWorldBytes.size(), r.sWorld, error))
      << error;
  ASSERT_TRUE(CheckTextureTriangles(r.sWorld, error)) << error;
  if (!looks) return;
  r.sMaterialsBytes = dir.Read("Materials.bin");
  ASSERT_TRUE(ParseMaterials((const unsigned char*)r.sMaterialsBytes.data(), r.sMaterialsBytes.size(),
                             (uint64_t)r.sWorld.iTriangleCount, r.sWorld.dwNumTVerts, r.sLooks, error))
      << "Materials.bin no longer fits World.obj: " << error;
}

SBounds BoundsOf(const SReadBack& r) {
  SBounds b = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  for (uint32_t c = 0; c < 3 * (uint32_t)r.sWorld.iTriangleCount; ++c)
    for (int k = 0; k < 3; ++k) {
      b.fMin[k] = std::fmin(b.fMin[k], r.Position(c, k));
      b.fMax[k] = std::fmax(b.fMax[k], r.Position(c, k));
    }
  return b;
}

// Each texture vertex's values still belong together: all follow from the
// same x, z and side.
void ExpectTexVerticesWhole(const SReadBack& r) {
  const SMaterials& l = r.sLooks;
  ASSERT_EQ(l.vColours.size(), 4 * (size_t)r.sWorld.dwNumTVerts);
  ASSERT_EQ(l.vNormals.size(), 3 * (size_t)r.sWorld.dwNumTVerts);
  ASSERT_EQ(l.vTexCoords1.size(), 2 * (size_t)r.sWorld.dwNumTVerts);
  ASSERT_EQ(l.vTangents.size(), 4 * (size_t)r.sWorld.dwNumTVerts);
  const auto off = [](float a, float b) { return std::fabs(a - b) > 1e-4f; };
  long wrong = 0;
  for (uint32_t t = 0; t < r.sWorld.dwNumTVerts; ++t) {
    const int side = r.Side(t);
    const float x = r.U(t) - side * kRightU, z = r.V(t);
    // A colour within its rounding (255 x may lie half-way between two).
    wrong += std::fabs(l.vColours[4 * t] - 255 * x) > 0.51f ||
             std::fabs(l.vColours[4 * t + 1] - 255 * z) > 0.51f || l.vColours[4 * t + 2] != 255 * side ||
             off(l.vTexCoords1[2 * t], z) || off(l.vTexCoords1[2 * t + 1], x) ||
             off(l.vNormals[3 * t], x - 0.5f) || off(l.vNormals[3 * t + 2], z - 0.5f) ||
             l.vTangents[4 * t + 3] != (side ? -1.0f : 1.0f);
  }
  EXPECT_EQ(wrong, 0) << "texture vertices whose values came from different vertices";
}

// Triangles with a corner from the other side of the seam than the rest.
long AcrossTheSeam(const SReadBack& r) {
  long across = 0;
  for (uint32_t c = 0; c < 3 * (uint32_t)r.sWorld.iTriangleCount; c += 3)
    across += r.Side(r.TexVertex(c)) != r.Side(r.TexVertex(c + 1)) ||
              r.Side(r.TexVertex(c)) != r.Side(r.TexVertex(c + 2));
  return across;
}

// Triangles more than `margin` on the wrong side of z = 0.5 for their material.
long OnTheWrongMaterialSide(const SReadBack& r, float margin) {
  long wrong = 0;
  uint32_t t = 0;
  for (const SMaterialRun& run : r.sLooks.vRuns)
    for (uint32_t k = 0; k < run.dwTriangles; ++k, ++t) {
      const float z = (r.Position(3 * t, 2) + r.Position(3 * t + 1, 2) + r.Position(3 * t + 2, 2)) / 3;
      wrong += run.dwMaterial == 0 ? z > 0.5f + margin : z < 0.5f - margin;
    }
  return wrong;
}

// Corners whose texture vertex lies far from their position: coordinates
// and colours moved off their place.
long CornersFarFromTheirLooks(const SReadBack& r, float margin) {
  long far = 0;
  for (uint32_t c = 0; c < 3 * (uint32_t)r.sWorld.iTriangleCount; ++c) {
    const uint32_t t = r.TexVertex(c);
    far += std::fabs(r.U(t) - r.Side(t) * kRightU - r.Position(c, 0)) > margin ||
           std::fabs(r.V(t) - r.Position(c, 2)) > margin;
  }
  return far;
}

// Above and below the careful simplifier's limit (kThumbnailCarefulTriangles).
TEST(ThumbnailSimplify, ALargeModelFitsTheBudgetKeepingItsLooks) {
  const struct {
    const char* sName;
    int iN;
    uint64_t qwBudget;
  } cases[] = {{"careful", 200, 20000}, {"sloppy", 400, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sName);
    ASSERT_EQ(2ull * c.iN * c.iN <= kThumbnailCarefulTriangles, std::string(c.sName) == "careful");
    ScratchDir dir;
    const SScene scene = MakeSheet({c.iN, true, true});
    dir.Write("World.obj", scene.vWorld);
    dir.Write("Materials.bin", scene.vMaterials);
    std::string error;
    ASSERT_TRUE(SimplifyForThumbnail(dir.Path(), c.qwBudget, kGoOn, error)) << error;
    SReadBack r;
    ReadBack(dir, true, r);
    if (HasFatalFailure()) return;
    EXPECT_LE((uint64_t)r.sWorld.iTriangleCount, c.qwBudget);
    EXPECT_GE((uint64_t)r.sWorld.iTriangleCount, c.qwBudget / 3) << "simplified far past the budget";
    ExpectTexVerticesWhole(r);
    EXPECT_EQ(AcrossTheSeam(r), 0) << "triangles stretched across the texture";
    // A triangle of the simplified sheet is about 1/sqrt(budget / 2) across.
    const float triangle = 1 / std::sqrt(c.qwBudget / 2.0f);
    EXPECT_EQ(OnTheWrongMaterialSide(r, 2 * triangle), 0) << "triangles that changed their material";
    EXPECT_EQ(CornersFarFromTheirLooks(r, 3 * triangle), 0);
    const SBounds b = BoundsOf(r);
    for (int k : {0, 2}) {
      EXPECT_NEAR(b.fMin[k], 0, 2 * triangle);
      EXPECT_NEAR(b.fMax[k], 1, 2 * triangle);
    }
  }
}

// Each triangle with texture vertices of its own (an unwelded mesh): welded
// first, the simplified triangles keep three texture vertices of their own
// rather than one repeated.
TEST(ThumbnailSimplify, AnUnweldedModelIsWeldedFirst) {
  ScratchDir dir;
  const SScene scene = MakeSheet({200, true, false});
  dir.Write("World.obj", scene.vWorld);
  dir.Write("Materials.bin", scene.vMaterials);
  std::string error;
  ASSERT_TRUE(SimplifyForThumbnail(dir.Path(), 20000, kGoOn, error)) << error;
  SReadBack r;
  ReadBack(dir, true, r);
  if (HasFatalFailure()) return;
  EXPECT_LE(r.sWorld.iTriangleCount, 20000);
  long repeated = 0;
  for (uint32_t c = 0; c < 3 * (uint32_t)r.sWorld.iTriangleCount; c += 3)
    repeated += r.TexVertex(c) == r.TexVertex(c + 1) || r.TexVertex(c + 1) == r.TexVertex(c + 2) ||
                r.TexVertex(c) == r.TexVertex(c + 2);
  EXPECT_LT(repeated, r.sWorld.iTriangleCount / 20) << "triangles drawn in one texture vertex's colour";
  ExpectTexVerticesWhole(r);
}

// A model of positions alone (an STL): simplified on them, to its extent.
TEST(ThumbnailSimplify, AModelWithoutLooksFitsTheBudget) {
  ScratchDir dir;
  dir.Write("World.obj", MakeSheet({400, false, true}).vWorld);
  std::string error;
  ASSERT_TRUE(SimplifyForThumbnail(dir.Path(), 30000, kGoOn, error)) << error;
  SReadBack r;
  ReadBack(dir, false, r);
  if (HasFatalFailure()) return;
  EXPECT_LE(r.sWorld.iTriangleCount, 30000);
  EXPECT_GE(r.sWorld.iTriangleCount, 10000);
  EXPECT_EQ(r.sWorld.dwNumTVerts, 0u);
  const SBounds b = BoundsOf(r);
  for (int k : {0, 2}) {
    EXPECT_NEAR(b.fMin[k], 0, 0.02);
    EXPECT_NEAR(b.fMax[k], 1, 0.02);
  }
}

// Within the budget, or not as the converter writes it (a texture vertex
// met at many positions): the scene is drawn as it is.
TEST(ThumbnailSimplify, AModelWithinTheBudgetOrNotTheConvertersIsLeftAsItIs) {
  const struct {
    const char* sName;
    SSheet sSheet;
  } cases[] = {{"within the budget, positions alone", {100, false}},
               {"within the budget, with looks", {100, true}},
               {"a texture vertex at many positions", {200, true, true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sName);
    ScratchDir dir;
    const SScene scene = MakeSheet(c.sSheet);
    dir.Write("World.obj", scene.vWorld);
    if (c.sSheet.bLooks) dir.Write("Materials.bin", scene.vMaterials);
    std::string error;
    ASSERT_TRUE(SimplifyForThumbnail(dir.Path(), 20000, kGoOn, error)) << error;
    EXPECT_TRUE(dir.Read("World.obj") == std::string(scene.vWorld.begin(), scene.vWorld.end()));
    if (c.sSheet.bLooks) {
      EXPECT_TRUE(dir.Read("Materials.bin") == std::string(scene.vMaterials.begin(), scene.vMaterials.end()));
    }
  }
}

// The budget: two triangles a pixel, never more than the viewer draws
// within the thumbnailer's memory.
TEST(ThumbnailSimplify, TheBudgetGrowsWithTheThumbnailUpToTheViewersLimit) {
  EXPECT_EQ(ThumbnailTriangleBudget(128), (uint64_t)(kThumbnailTrianglesPerPixel * 128 * 128));
  EXPECT_LT(ThumbnailTriangleBudget(256), 1000000u) << "a million-triangle model is not made lighter";
  EXPECT_EQ(ThumbnailTriangleBudget(kThumbnailMaxSize), kThumbnailTriangleBudget);
}

}  // namespace
