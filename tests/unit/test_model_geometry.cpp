// Model mode's geometry from world files at the edges of what a float holds:
// the model is placed, shaded and joined into vertices with every place
// finite and every normal of unit length, or refused with a reason.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelFixtures.h"
#include "ModelGeometry.h"
#include "SmoothNormals.h"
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
      {"a cloud's point that is not a number",
       {0, 0, 0, 1, kNaN, 0, 0, 1, 0},
       {},
       "point 1 is not at a finite"},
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

// A cube's eight corners once more, each moved a little off its place,
// with a vertex no triangle uses, not at a finite place.
SMesh WithUnusedVertex(SMesh mesh) {
  mesh.vVertices.insert(mesh.vVertices.begin() + 3, {kNaN, kNaN, kNaN});
  for (uint32_t& i : mesh.vIndices)
    if (i >= 1) ++i;
  return mesh;
}

// A sheet whose two halves have vertices of their own along the line they
// share (as a model's parts do where their texture coordinates differ),
// the second turned down `drop` for each unit out from that line.
SMesh SplitFold(float drop) {
  SMesh mesh;
  mesh.vVertices = {-1, 0, -1, -1, 0, 1, 0, 0,     1, 0, 0,     -1,   // the first half
                    0,  0, -1, 0,  0, 1, 1, -drop, 1, 1, -drop, -1};  // the second, from the line
  mesh.vIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  return mesh;
}

struct SSharingCase {
  const char* pName;
  SMesh sMesh;
  bool bTexCoords;  // each corner with texture coordinates of its own: (corner mod 2, 0)
};

// Every corner is drawn at its own vertex's place, with the normal the
// smoothing gives that corner, and the vertices of one file vertex differ
// from each other in normal or texture coordinates: nothing is drawn twice,
// nothing is joined that differs.
TEST(ModelGeometryTest, EachCornerDrawnAtItsVertexWithItsNormal) {
  std::vector<SSharingCase> cases;
  SMesh mesh;
  for (const char* kind : {"car", "sphere"}) {
    EXPECT_TRUE(FixtureMesh(kind, mesh));
    cases.push_back({kind, mesh, false});
    cases.push_back({kind, mesh, true});
  }
  cases.push_back({"a cube with an unused vertex", WithUnusedVertex(BoxMesh(1, 1, 1)), false});
  cases.push_back({"a gentle fold (14 degrees) between two parts", SplitFold(0.25f), false});
  cases.push_back({"a sharp fold (63 degrees) between two parts", SplitFold(2), false});
  for (const SSharingCase& test : cases) {
    SCOPED_TRACE(std::string(test.pName) + (test.bTexCoords ? ", texture coordinates by corner" : ""));
    const SMesh& m = test.sMesh;
    std::vector<float> texCoords;
    std::vector<uint32_t> texTriangles;
    if (test.bTexCoords) {
      texCoords = {0, 0, 1, 0};
      for (size_t c = 0; c < m.vIndices.size(); ++c) texTriangles.push_back((uint32_t)(c % 2));
    }
    const std::vector<unsigned char> bytes = EncodeWorld(m.vVertices, m.vIndices, texCoords, texTriangles);
    SWorldView world;
    std::string error;
    ASSERT_EQ(ParseWorld(bytes.data(), bytes.size(), world, error), 1) << error;
    SModelLooks looks;
    looks.bFound = true;
    looks.bTexCoords = test.bTexCoords;
    SModelScene scene;
    SModelGeometry g;
    ASSERT_EQ(BuildModelGeometry(world, &looks, true, scene, g, error), 1) << error;
    ExpectSound(g);
    const uint64_t n = m.vIndices.size();
    // The places as drawn, and the shift that placed them.
    std::vector<Vector3f> placed(m.vVertices.size() / 3, Vector3f(0, 0, 0));
    for (uint64_t c = 0; c < n; ++c) placed[m.vIndices[c]] = g.pPositions[g.pIndices[c]];
    const uint32_t j0 = m.vIndices[0];
    const Vector3f shift =
        Vector3f(m.vVertices[3 * j0], m.vVertices[3 * j0 + 1], m.vVertices[3 * j0 + 2]) - placed[j0];
    CSmoothNormals smooth;
    ASSERT_EQ(smooth.Build(placed.data(), (uint32_t)placed.size(),
                           reinterpret_cast<const unsigned char*>(m.vIndices.data()), n, kModelCreaseDegrees),
              1);
    std::vector<std::set<uint32_t>> drawnOf(placed.size());
    for (uint64_t c = 0; c < n; ++c) {
      const uint32_t j = m.vIndices[c], v = g.pIndices[c];
      Vector3f file(m.vVertices[3 * j], m.vVertices[3 * j + 1], m.vVertices[3 * j + 2]);
      const Vector3f expected = file - shift, normal = smooth.Next(j);
      ASSERT_EQ(std::memcmp(&g.pPositions[v], &expected, sizeof expected), 0) << "corner " << c;
      ASSERT_EQ(std::memcmp(&g.pNormals[v], &normal, sizeof normal), 0) << "corner " << c;
      if (test.bTexCoords) {
        ASSERT_EQ(g.pTexCoords[v].u, (float)(c % 2)) << "corner " << c;
      }
      drawnOf[j].insert(v);
    }
    std::set<uint32_t> all;
    for (const std::set<uint32_t>& drawn : drawnOf) {
      for (uint32_t a : drawn)
        for (uint32_t b : drawn)
          EXPECT_TRUE(a == b || std::memcmp(&g.pNormals[a], &g.pNormals[b], sizeof(Vector3f)) != 0 ||
                      g.pTexCoords[a].u != g.pTexCoords[b].u)
              << "vertices " << a << " and " << b << " are one";
      all.insert(drawn.begin(), drawn.end());
    }
    EXPECT_EQ(all.size() + 6, g.qwVertices) << "vertices no corner draws";
    for (uint64_t c = n; c < g.qwCorners; ++c)
      EXPECT_GE(g.pIndices[c], all.size()) << "the ground's corner " << c;
    ReleaseModelGeometry(g);
  }
}

// A cube whose corners each have a texture vertex of their own, all at the
// same texture coordinates, with the file's normals `normal(corner, place)`.
struct SFileNormalsCase {
  const char* pName;
  std::function<Vector3f(size_t corner, Vector3f place)> fNormal;
  // What each corner is drawn with: its file normal made of unit length,
  // or (for the corners this names) the computed normal.
  std::function<bool(size_t corner)> fComputed;
};

Vector3f Unit(Vector3f v) {
  const double l = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
  return Vector3f((float)(v.x / l), (float)(v.y / l), (float)(v.z / l));
}

// Where the file has normals, each corner is drawn with its own, made of
// unit length (the model is only moved, so they need no turning); one too
// short to have a direction falls back to the computed normal. Corners of
// one vertex are joined exactly where their normals agree.
TEST(ModelGeometryTest, FileNormalsStandWhereGiven) {
  const SMesh cube = BoxMesh(2, 2, 2);
  const auto never = [](size_t) { return false; };
  const std::vector<SFileNormalsCase> cases = {
      {"pointing out from the centre (a cube shaded round)",
       [](size_t, Vector3f p) { return p - Vector3f(0, 1, 0); }, never},
      {"pointing out from the centre, five units long",
       [](size_t, Vector3f p) {
         const Vector3f d = p - Vector3f(0, 1, 0);
         return Vector3f(5 * d.x, 5 * d.y, 5 * d.z);
       },
       never},
      {"each corner its own leaning way",
       [](size_t c, Vector3f) { return Vector3f(1, (float)(c % 3), (float)(c % 5) - 2); }, never},
      {"zero at every third corner",
       [](size_t c, Vector3f p) { return c % 3 == 0 ? Vector3f(0, 0, 0) : p - Vector3f(0, 1, 0); },
       [](size_t c) { return c % 3 == 0; }},
      {"zero everywhere", [](size_t, Vector3f) { return Vector3f(0, 0, 0); }, [](size_t) { return true; }},
  };
  for (const SFileNormalsCase& test : cases) {
    SCOPED_TRACE(test.pName);
    const size_t n = cube.vIndices.size();
    std::vector<uint32_t> texTriangles;
    const std::vector<float> texCoords(2 * n, 0.5f);
    SModelLooks looks;
    looks.bFound = looks.bTexCoords = true;
    for (size_t c = 0; c < n; ++c) {
      texTriangles.push_back((uint32_t)c);
      const uint32_t j = cube.vIndices[c];
      const Vector3f normal = test.fNormal(
          c, Vector3f(cube.vVertices[3 * j], cube.vVertices[3 * j + 1], cube.vVertices[3 * j + 2]));
      looks.sMaterials.vNormals.insert(looks.sMaterials.vNormals.end(), {normal.x, normal.y, normal.z});
    }
    const std::vector<unsigned char> bytes =
        EncodeWorld(cube.vVertices, cube.vIndices, texCoords, texTriangles);
    SWorldView world;
    std::string error;
    ASSERT_EQ(ParseWorld(bytes.data(), bytes.size(), world, error), 1) << error;
    SModelScene scene;
    SModelGeometry g;
    ASSERT_EQ(BuildModelGeometry(world, &looks, false, scene, g, error), 1) << error;
    ExpectSound(g);
    // The computed normals of the cube as placed: its own faces'.
    std::vector<Vector3f> placed(8);
    for (size_t c = 0; c < n; ++c) placed[cube.vIndices[c]] = g.pPositions[g.pIndices[c]];
    CSmoothNormals smooth;
    ASSERT_EQ(smooth.Build(placed.data(), 8, reinterpret_cast<const unsigned char*>(cube.vIndices.data()), n,
                           kModelCreaseDegrees),
              1);
    std::set<std::vector<float>> distinct;
    for (size_t c = 0; c < n; ++c) {
      const uint32_t j = cube.vIndices[c];
      const Vector3f file(looks.sMaterials.vNormals[3 * c], looks.sMaterials.vNormals[3 * c + 1],
                          looks.sMaterials.vNormals[3 * c + 2]);
      const Vector3f computed = smooth.Next(j);
      const Vector3f want = test.fComputed(c) ? computed : Unit(file);
      const Vector3f got = g.pNormals[g.pIndices[c]];
      EXPECT_NEAR(got.x, want.x, 1e-6) << "corner " << c;
      EXPECT_NEAR(got.y, want.y, 1e-6) << "corner " << c;
      EXPECT_NEAR(got.z, want.z, 1e-6) << "corner " << c;
      distinct.insert({(float)j, got.x, got.y, got.z});
    }
    EXPECT_EQ(g.qwVertices, distinct.size()) << "vertices joined that differ, or split that agree";
    ReleaseModelGeometry(g);
  }
}

// Where the file has second texture coordinates and tangents, every corner
// is drawn with its texture vertex's, joined only where they agree too.
TEST(ModelGeometryTest, FileSecondCoordinatesAndTangentsStand) {
  const SMesh cube = BoxMesh(2, 2, 2);
  const size_t n = cube.vIndices.size();
  std::vector<uint32_t> texTriangles;
  SModelLooks looks;
  looks.bFound = looks.bTexCoords = true;
  for (size_t c = 0; c < n; ++c) {
    texTriangles.push_back((uint32_t)c);
    looks.sMaterials.vTexCoords1.insert(looks.sMaterials.vTexCoords1.end(), {(float)(c % 2), (float)(c % 3)});
    looks.sMaterials.vTangents.insert(looks.sMaterials.vTangents.end(), {0, 0, 1, c % 5 == 0 ? -1.0f : 1.0f});
  }
  const std::vector<unsigned char> bytes =
      EncodeWorld(cube.vVertices, cube.vIndices, std::vector<float>(2 * n, 0.5f), texTriangles);
  SWorldView world;
  std::string error;
  ASSERT_EQ(ParseWorld(bytes.data(), bytes.size(), world, error), 1) << error;
  SModelScene scene;
  SModelGeometry g;
  ASSERT_EQ(BuildModelGeometry(world, &looks, true, scene, g, error), 1) << error;
  ASSERT_TRUE(g.pTexCoords1 && g.pTangents);
  std::set<std::vector<float>> distinct;
  for (size_t c = 0; c < n; ++c) {
    const uint32_t v = g.pIndices[c];
    EXPECT_EQ(g.pTexCoords1[v].u, looks.sMaterials.vTexCoords1[2 * c]) << "corner " << c;
    EXPECT_EQ(g.pTexCoords1[v].v, looks.sMaterials.vTexCoords1[2 * c + 1]) << "corner " << c;
    EXPECT_EQ(std::memcmp(g.pTangents[v].fXyzw, &looks.sMaterials.vTangents[4 * c], 16), 0) << "corner " << c;
    const Vector3f normal = g.pNormals[v];
    distinct.insert({(float)cube.vIndices[c], normal.x, normal.y, normal.z, g.pTexCoords1[v].u,
                     g.pTexCoords1[v].v, g.pTangents[v].fXyzw[3]});
  }
  EXPECT_EQ(g.qwVertices, distinct.size() + 6) << "vertices joined that differ, or split that agree";
  ReleaseModelGeometry(g);
}

// Without the file's tangents, a model with a normal texture gets tangents
// made from its texture coordinates: along the way u grows on the surface,
// square to the normal, w -1 where the texture is mirrored; a model
// without normal textures gets none.
TEST(ModelGeometryTest, TangentsMadeForNormalTextures) {
  const struct {
    const char* pName;
    float fUAlongX;  // u = this x (the quad lies in y = 0 facing up)
    float fVAlongZ;  // v = this z
    bool bNormalTexture;
    Vector3f sTangent;  // expected
    float fW;
  } cases[] = {
      {"u along +x, v along +z", 1, 1, true, Vector3f(1, 0, 0), -1},
      {"u along -x (mirrored)", -1, 1, true, Vector3f(-1, 0, 0), 1},
      {"u along +x, v along -z", 1, -1, true, Vector3f(1, 0, 0), 1},
      {"without a normal texture", 1, 1, false, Vector3f(0, 0, 0), 0},
  };
  const SMesh quad = StripMesh(2, 1);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pName);
    std::vector<float> texCoords;
    for (size_t j = 0; j < quad.vVertices.size() / 3; ++j)
      texCoords.insert(texCoords.end(),
                       {test.fUAlongX * quad.vVertices[3 * j], test.fVAlongZ * quad.vVertices[3 * j + 2]});
    const std::vector<unsigned char> bytes =
        EncodeWorld(quad.vVertices, quad.vIndices, texCoords, quad.vIndices);
    SWorldView world;
    std::string error;
    ASSERT_EQ(ParseWorld(bytes.data(), bytes.size(), world, error), 1) << error;
    SModelLooks looks;
    looks.bFound = looks.bTexCoords = true;
    looks.sMaterials.vMaterials.resize(1);
    if (test.bNormalTexture) looks.sMaterials.vMaterials[0].sTextures[kSlotNormal] = "bumps.png";
    SModelScene scene;
    SModelGeometry g;
    ASSERT_EQ(BuildModelGeometry(world, &looks, false, scene, g, error), 1) << error;
    if (!test.bNormalTexture) {
      EXPECT_EQ(g.pTangents, nullptr);
    } else {
      ASSERT_NE(g.pTangents, nullptr);
      for (uint64_t v = 0; v < g.qwVertices; ++v) {
        const float* t = g.pTangents[v].fXyzw;
        EXPECT_NEAR(t[0], test.sTangent.x, 1e-6) << "vertex " << v;
        EXPECT_NEAR(t[1], test.sTangent.y, 1e-6) << "vertex " << v;
        EXPECT_NEAR(t[2], test.sTangent.z, 1e-6) << "vertex " << v;
        EXPECT_EQ(t[3], test.fW) << "vertex " << v;
      }
    }
    ReleaseModelGeometry(g);
  }
}

}  // namespace

namespace {

// A World.obj of points and no triangles: a sheet of `across` x `along`
// points `spacing` apart in z and farther in x (the sheet slopes up along x).
std::vector<float> SlopedSheet(int across, int along, float spacing) {
  std::vector<float> points;
  for (int i = 0; i < across; ++i)
    for (int k = 0; k < along; ++k)
      points.insert(points.end(), {i * spacing, 0.5f * i * spacing, k * spacing});
  return points;
}

struct SCloudBuilt {
  int iBuilt = 0;
  std::string sError;
  SModelScene sScene;
  SModelGeometry sGeometry;
};

SCloudBuilt BuildCloud(const std::vector<float>& points) {
  SCloudBuilt out;
  const std::vector<unsigned char> bytes = EncodeWorld(points, {});
  SWorldView world;
  EXPECT_EQ(ParseWorld(bytes.data(), bytes.size(), world, out.sError), 1) << out.sError;
  out.iBuilt = BuildModelGeometry(world, true, out.sScene, out.sGeometry, out.sError);
  return out;
}

}  // namespace

// A cloud is each of its points once, on the ground and centred, its
// indices one a point padded to whole triples with the last; its points are
// drawn kModelPointSpacings of its spacing across (to a point's nearest
// neighbour: 0.25 here, whichever point is looked at).
TEST(ModelGeometryTest, CloudsDrawEachPointOnceAtTheirSpacing) {
  SCloudBuilt cloud = BuildCloud(SlopedSheet(31, 29, 0.25f));
  ASSERT_EQ(cloud.iBuilt, 1) << cloud.sError;
  const SModelGeometry& g = cloud.sGeometry;
  const uint64_t points = 31 * 29;
  EXPECT_EQ(g.qwModelCorners, points + 1);
  EXPECT_EQ(g.qwCorners, points + 1 + 6);
  EXPECT_EQ(g.qwVertices, points + 6);
  for (uint64_t i = 0; i < points; ++i) ASSERT_EQ(g.pIndices[i], i);
  EXPECT_EQ(g.pIndices[points], points - 1);
  EXPECT_EQ(cloud.sScene.lTriangles, 0);
  EXPECT_NEAR(cloud.sScene.fPointSize, kModelPointSpacings * 0.25, 1e-4);
  // Lifted by half a point: the lowest discs stand on the ground.
  EXPECT_NEAR(cloud.sScene.sBox.fMin[1], kModelPointSpacings * 0.25 / 2, 1e-5);
  EXPECT_NEAR(cloud.sScene.sBox.fMin[0] + cloud.sScene.sBox.fMax[0], 0.0, 1e-5);
  ReleaseModelGeometry(cloud.sGeometry);
}

TEST(ModelGeometryTest, CloudsRefuseAPointNotAtAFinitePlace) {
  std::vector<float> points = SlopedSheet(4, 4, 1);
  points[3 * 5 + 1] = kNaN;
  SCloudBuilt cloud = BuildCloud(points);
  EXPECT_EQ(cloud.iBuilt, 0);
  EXPECT_EQ(cloud.sError, "point 5 is not at a finite place");
  EXPECT_EQ(cloud.sGeometry.pPositions, nullptr);
}
