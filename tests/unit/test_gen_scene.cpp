// Scene generator: the sample scene and benchmark scenes load in the viewer's
// parser, suit its flat shading and made-up texture coordinates, put objects
// where the light and the camera look, and data/ matches its generator.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceMaths.h"
#include "SceneGen.h"
#include "TestSupport.h"
#include "WorldFile.h"

namespace {

// Looks up corner c (0 to 2) of a triangle: vIndices holds three vertex numbers per triangle and
// vPositions three floats per vertex. For example, corner 1 of triangle 2 reads vIndices[7], say
// 5, and returns vPositions[15..17]. No index is checked, so every index must be below the vertex
// count.
SVec Corner(const SMesh& mesh, size_t triangle, int c) {
  const float* p = &mesh.vPositions[3 * mesh.vIndices[3 * triangle + c]];
  return {p[0], p[1], p[2]};
}

// The face normal the viewer computes: (p1 - p0) x (p2 - p1), normalised.
SVec FaceNormal(const SMesh& mesh, size_t t) {
  SVec p0 = Corner(mesh, t, 0), p1 = Corner(mesh, t, 1), p2 = Corner(mesh, t, 2);
  SVec n = Cross(p1 - p0, p2 - p1);
  // A collapsed triangle has a zero-length cross product, so dividing here gives non-finite
  // components rather than a unit vector.
  return n * (1.0 / Length(n));
}

// Distance along the ray to the triangle, or -1 when the ray misses it.
double RayHit(SVec origin, SVec dir, SVec a, SVec b, SVec c) {
  // Solves for the hit point as barycentric weights u and v on edges e1 and e2 and a distance t
  // along dir, dividing each by det, the triple product of the edges and dir.
  SVec e1 = b - a, e2 = c - a, p = Cross(dir, e2);
  double det = Dot(e1, p);
  // A det near zero means the ray runs parallel to the triangle's plane; that case is counted as a
  // miss rather than dividing by almost nothing.
  if (std::fabs(det) < 1e-12) return -1;
  SVec s = origin - a;
  double u = Dot(s, p) / det;
  SVec q = Cross(s, e1);
  double v = Dot(dir, q) / det;
  // The hit is inside the triangle only when both weights are non-negative and their sum is at
  // most 1; an edge hit counts.
  if (u < 0 || v < 0 || u + v > 1) return -1;
  double t = Dot(e2, q) / det;
  // Only hits strictly ahead of the origin count, so callers can treat any result above 0 as a
  // crossing and -1 as none.
  return t > 1e-9 ? t : -1;
}

// Collects everything WriteWorld emits into one buffer. The sink always returns true, so a false
// result can only come from the writer itself, and that is recorded as a test failure while the
// bytes gathered so far are still returned.
std::vector<unsigned char> WorldBytes(const SMesh& mesh) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(WriteWorld(mesh, [&](const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    bytes.insert(bytes.end(), p, p + size);
    return true;
  }));
  return bytes;
}

// Parses `bytes` as the viewer does and returns the mesh it holds.
SMesh ParseBack(const std::vector<unsigned char>& bytes) {
  SWorldView w;
  std::string error;
  SMesh mesh;
  // When parsing fails, the mesh returned is empty. Callers then fail their own triangle checks
  // instead of reading an unparsed view.
  EXPECT_EQ(1, ParseWorld(bytes.data(), bytes.size(), w, error)) << error;
  if (!error.empty()) return mesh;
  // The parser must consume the whole buffer, so trailing bytes after the last section are caught.
  EXPECT_EQ(bytes.size(), w.qwUsedBytes);
  EXPECT_EQ(0u, w.dwNumTVerts);
  // The texture-triangle block is 12 bytes per triangle and must be all zero. The loop stops at
  // the first nonzero byte so that only one failure is reported.
  for (size_t i = 0; i < (size_t)w.iTriangleCount * 12; ++i) {
    if (w.pTTriangles[i] != 0) {
      ADD_FAILURE() << "texture triangle byte " << i << " is not zero";
      break;
    }
  }
  // Positions and indices are decoded through ReadWorldFloat and ReadWorldUint in 4-byte steps,
  // three per vertex and three per triangle.
  mesh.vPositions.resize((size_t)w.iVertexCount * 3);
  for (size_t i = 0; i < mesh.vPositions.size(); ++i)
    mesh.vPositions[i] = ReadWorldFloat(w.pVertices + 4 * i);
  mesh.vIndices.resize((size_t)w.iTriangleCount * 3);
  for (size_t i = 0; i < mesh.vIndices.size(); ++i) mesh.vIndices[i] = ReadWorldUint(w.pIndices + 4 * i);
  return mesh;
}

// Every triangle has a proper normal (no collapsed or sliver triangle), and
// the coordinates the viewer gives vertex j, (j mod 2, j mod 3), cover half
// a texture tile, unmirrored when the triangle is seen from the front.
void ExpectTrianglesSoundForTheViewer(const SMesh& mesh) {
  int bad = 0;
  // Stops after five bad triangles so one broken mesh does not flood the output.
  for (size_t t = 0; t < mesh.TriangleCount() && bad < 5; ++t) {
    SVec p0 = Corner(mesh, t, 0), p1 = Corner(mesh, t, 1), p2 = Corner(mesh, t, 2);
    // The cross-product length is twice the triangle's area, and it equals the product of the two
    // edge lengths times the sine of the angle between them. The check below therefore rejects
    // triangles whose corner angle has a sine of 1e-4 or less.
    double area = Length(Cross(p1 - p0, p2 - p1)), edges = Length(p1 - p0) * Length(p2 - p1);
    uint32_t j[3] = {mesh.vIndices[3 * t], mesh.vIndices[3 * t + 1], mesh.vIndices[3 * t + 2]};
    int du1 = (int)(j[1] % 2) - (int)(j[0] % 2), dv1 = (int)(j[1] % 3) - (int)(j[0] % 3);
    int du2 = (int)(j[2] % 2) - (int)(j[0] % 2), dv2 = (int)(j[2] % 3) - (int)(j[0] % 3);
    // Signed twice-area in texture space, from the coordinates (j mod 2, j mod 3). Indices (0, 3,
    // 1) give (0,0), (1,0), (1,1): du1=1, dv1=0, du2=1, dv2=1, so 1*1-1*0=1 and the triangle
    // passes. The order (0, 1, 3) gives -1 (mirrored), and (0, 1, 2) gives 2 (a whole tile), so
    // both fail.
    int uvTwiceArea = du1 * dv2 - du2 * dv1;
    // Written as a negated comparison so that a NaN area, from a degenerate triangle, also counts
    // as bad.
    if (!(area > 1e-4 * edges) || uvTwiceArea != 1) {
      ADD_FAILURE() << "triangle " << t << ": area " << area << " for edges " << edges
                    << ", twice its texture area " << uvTwiceArea;
      ++bad;
    }
  }
}

// Each solid is closed with its faces outwards: a point just behind any face
// is inside the solid (a ray from it crosses the surface an odd number of times).
void ExpectSolidsFaceOutwards(const std::vector<SSceneObject>& objects) {
  // One fixed unit direction, tilted away from every axis, is used for all parity rays so that
  // they do not run along the faces of axis-aligned solids.
  const SVec dir = SVec{0.3017, 0.8121, 0.4996} * (1.0 / Length({0.3017, 0.8121, 0.4996}));
  for (const SSceneObject& object : objects) {
    // Non-solid objects, such as the ground, are open surfaces, so they are skipped; parity is
    // only meaningful for closed meshes.
    if (!object.bSolid) continue;
    const SMesh& mesh = object.sMesh;
    int bad = 0;
    for (size_t t = 0; t < mesh.TriangleCount() && bad < 3; ++t) {
      SVec centre = (Corner(mesh, t, 0) + Corner(mesh, t, 1) + Corner(mesh, t, 2)) * (1.0 / 3.0);
      // Steps 0.01 against the face normal. With outward winding, this point lies just inside the
      // solid.
      SVec behind = centre - FaceNormal(mesh, t) * 0.01;
      int crossings = 0;
      // The ray is tested against every triangle of the same object, so the check costs the square
      // of the triangle count per solid.
      for (size_t k = 0; k < mesh.TriangleCount(); ++k)
        if (RayHit(behind, dir, Corner(mesh, k, 0), Corner(mesh, k, 1), Corner(mesh, k, 2)) > 0) ++crossings;
      // An odd number of crossings means the point is inside. An even count means either the
      // normal points inwards or a hole let the ray escape.
      if (crossings % 2 != 1) {
        ADD_FAILURE() << object.sName << ": triangle " << t << " faces inwards or the solid is open";
        ++bad;
      }
    }
  }
}

// Takes the first non-solid object as the ground and returns nullptr when there is none; the tests
// assert on that before using it.
const SSceneObject* FindGround(const std::vector<SSceneObject>& objects) {
  for (const SSceneObject& object : objects)
    if (!object.bSolid) return &object;
  return nullptr;
}

// Converts to double before adding, so the midpoint of each axis is taken without float rounding.
SVec BoundsCentre(const SBounds& b) {
  return {0.5 * ((double)b.fMin[0] + b.fMax[0]), 0.5 * ((double)b.fMin[1] + b.fMax[1]),
          0.5 * ((double)b.fMin[2] + b.fMax[2])};
}

TEST(GenSceneSample, ParsesAndEveryTriangleSuitsTheViewer) {
  // Runs the whole path a user gets: build the scene, merge it into one mesh, write World.obj
  // bytes, then parse them back as the viewer would.
  SMesh mesh = ParseBack(WorldBytes(MergeScene(BuildSampleScene())));
  EXPECT_GE(mesh.TriangleCount(), 5000u);
  EXPECT_LE(mesh.TriangleCount(), 40000u) << "the sample is meant to load at once";
  ExpectTrianglesSoundForTheViewer(mesh);

  // Straight below the starting camera lies the ground, a little under it, facing up.
  double nearest = 1e30;
  SVec normal = {0, 0, 0};
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
    // Casts a ray straight down from the origin, where the tests below place the starting camera,
    // and keeps the nearest hit and its normal.
    double d = RayHit({0, 0, 0}, {0, -1, 0}, Corner(mesh, t, 0), Corner(mesh, t, 1), Corner(mesh, t, 2));
    if (d > 0 && d < nearest) {
      nearest = d;
      normal = FaceNormal(mesh, t);
    }
  }
  // The ground must be hit between 1 and 20 units below; if nothing is hit, nearest stays at 1e30
  // and this bound fails.
  EXPECT_GE(nearest, 1.0);
  EXPECT_LE(nearest, 20.0);
  // A y component above 0.999 keeps the normal within about 2.6 degrees of straight up.
  EXPECT_GT(normal.y, 0.999);
}

TEST(GenSceneSample, SolidsAreClosedAndGroundFacesUp) {
  std::vector<SSceneObject> scene = BuildSampleScene();
  ExpectSolidsFaceOutwards(scene);
  const SSceneObject* ground = FindGround(scene);
  ASSERT_NE(nullptr, ground);
  // Every ground triangle, not only the one under the camera, must face up by the same 0.999
  // margin.
  for (size_t t = 0; t < ground->sMesh.TriangleCount(); ++t)
    ASSERT_GT(FaceNormal(ground->sMesh, t).y, 0.999) << "ground triangle " << t;
}

TEST(GenSceneSample, ObjectsStandOnTheGroundWhereTheLightAndTheCameraLook) {
  std::vector<SSceneObject> scene = BuildSampleScene();
  const SSceneObject* ground = FindGround(scene);
  ASSERT_NE(nullptr, ground);
  SBounds floor = MeshBounds(ground->sMesh);
  int solids = 0, lit = 0, ahead = 0;
  for (const SSceneObject& object : scene) {
    if (!object.bSolid) continue;
    ++solids;
    SBounds b = MeshBounds(object.sMesh);
    // The 1e-4 tolerance lets an object's base sit exactly on the ground top despite float
    // rounding.
    EXPECT_GE(b.fMin[1], floor.fMax[1] - 1e-4) << object.sName << " sinks into the ground";
    // The x and z extent must lie within the ground's footprint; height is not limited.
    EXPECT_TRUE(b.fMin[0] >= floor.fMin[0] && b.fMax[0] <= floor.fMax[0] && b.fMin[2] >= floor.fMin[2] &&
                b.fMax[2] <= floor.fMax[2])
        << object.sName << " is off the ground";
    // Only the centre of each object's bounds is tested against the frustums, so a partly visible
    // object counts by its middle.
    SVec c = BoundsCentre(b);
    if (InDefaultLightView(c.x, c.y, c.z)) ++lit;
    if (InStartView(c.x, c.y, c.z)) ++ahead;
  }
  EXPECT_GE(solids, 24);
  EXPECT_GE(lit, 15) << "too few objects throw shadows";
  EXPECT_GE(ahead, 10) << "too few objects in the first picture";
}

// The two frustums follow the viewer's conventions: view = Rx(pitch) Ry(yaw)
// translate(-eye), 45 degrees to each side, depth from 0.1 to 1000.
TEST(GenSceneSample, FrustumsFollowTheViewerConventions) {
  struct SCase {
    const char* name;
    bool light;
    SVec p;
    bool inside;
  };
  // The light's axis: (cos 40 sin 230, -sin 40, -cos 40 cos 230).
  const SVec axis = {-0.5868241, -0.6427876, 0.4924039}, light = {kLightX, kLightY, kLightZ};
  // Each pair of cases straddles a boundary. Distances 999 and 1001 lie on either side of the far
  // plane at 1000. With 45-degree half angles the camera sees points where |x| <= -z, so x=0.99 at
  // z=-1 is inside and 1.01 is outside. On the ground at y=-10, depth 11 is inside because 10 <
  // 11, and depth 9 is outside. Moving 320/0.6427876 along the axis drops y by exactly 320.
  const SCase cases[] = {
      {"ground where the light's axis meets it", true, light + axis * (320 / 0.6427876), true},
      {"999 units along the light's axis", true, light + axis * 999.0, true},
      {"past the light's far plane", true, light + axis * 1001.0, false},
      {"behind the light", true, light - axis * 10.0, false},
      {"ground right below the light", true, {kLightX, -10, kLightZ}, false},
      {"ground below the starting camera", true, {0, -10, 0}, false},
      {"straight ahead of the camera", false, {0, 0, -1}, true},
      {"behind the camera", false, {0, 0, 1}, false},
      {"right edge inside", false, {0.99, 0, -1}, true},
      {"right of the right edge", false, {1.01, 0, -1}, false},
      {"ground 11 units ahead", false, {0, -10, -11}, true},
      {"ground 9 units ahead", false, {0, -10, -9}, false},
  };
  for (const SCase& c : cases) {
    bool inside = c.light ? InDefaultLightView(c.p.x, c.p.y, c.p.z) : InStartView(c.p.x, c.p.y, c.p.z);
    EXPECT_EQ(c.inside, inside) << c.name;
  }
}

// Parameterised by the triangle count passed to BuildBenchmarkScene.
class GenSceneBenchmark : public testing::TestWithParam<uint32_t> {};

TEST_P(GenSceneBenchmark, HasAboutTheTrianglesAskedForAndParses) {
  uint32_t asked = GetParam();
  std::vector<SSceneObject> scene = BuildBenchmarkScene(asked, 1);
  SMesh mesh = ParseBack(WorldBytes(MergeScene(scene)));
  // The count must land within 15% of the request; for 10000 that is 8500 to 11500.
  EXPECT_GE(mesh.TriangleCount(), asked * 0.85);
  EXPECT_LE(mesh.TriangleCount(), asked * 1.15);
  ExpectTrianglesSoundForTheViewer(mesh);

  int solids = 0, seen = 0;
  for (const SSceneObject& object : scene) {
    if (!object.bSolid) continue;
    ++solids;
    SVec c = BoundsCentre(MeshBounds(object.sMesh));
    if (InDefaultLightView(c.x, c.y, c.z) || InStartView(c.x, c.y, c.z)) ++seen;
  }
  EXPECT_GE(solids, 8);
  // Integer division rounds the bar down: with 8 solids, 7 must be in one of the two views.
  EXPECT_GE(seen, solids * 9 / 10) << "objects should stand where they are seen";
}

INSTANTIATE_TEST_SUITE_P(Sizes, GenSceneBenchmark, testing::Values(10000u, 250000u, 2000000u));

// The same seed must give identical World.obj bytes, and a different seed must change them.
TEST(GenSceneBenchmarkScene, SolidsAreClosedAndTheSeedDecides) {
  std::vector<SSceneObject> scene = BuildBenchmarkScene(10000, 1);
  ExpectSolidsFaceOutwards(scene);
  std::vector<unsigned char> first = WorldBytes(MergeScene(scene));
  EXPECT_EQ(first, WorldBytes(MergeScene(BuildBenchmarkScene(10000, 1))));
  EXPECT_NE(first, WorldBytes(MergeScene(BuildBenchmarkScene(10000, 2))));
}

TEST(GenScenePly, HeaderCountsAndRecordsMatchTheMesh) {
  SMesh mesh = MergeScene(BuildBenchmarkScene(10000, 1));
  std::string ply;
  ASSERT_TRUE(WritePly(mesh, [&](const void* data, size_t size) {
    ply.append((const char*)data, size);
    return true;
  }));
  const std::vector<std::string> lines = {"ply",
                                          "format binary_little_endian 1.0",
                                          "comment written by vantrel-gen-scene",
                                          "element vertex " + std::to_string(mesh.VertexCount()),
                                          "property float x",
                                          "property float y",
                                          "property float z",
                                          "element face " + std::to_string(mesh.TriangleCount()),
                                          "property list uchar int vertex_indices",
                                          "end_header"};
  std::string header;
  for (const std::string& line : lines) header += line + "\n";
  ASSERT_EQ(header, ply.substr(0, header.size()));
  // The body size is fixed by the header: 12 bytes per vertex (three floats) plus 13 per face (one
  // count byte and three 4-byte indices), with nothing after.
  ASSERT_EQ(header.size() + 12 * (size_t)mesh.VertexCount() + 13 * (size_t)mesh.TriangleCount(), ply.size());

  // The vertex block is the World.obj vertex section; faces are (3, a, b, c).
  std::vector<unsigned char> world = WorldBytes(mesh);
  // The first 4 bytes of the world file are skipped, then the vertex bytes must match exactly.
  // This also means both files store floats in the same byte order.
  EXPECT_EQ(0, std::memcmp(ply.data() + header.size(), world.data() + 4, 12 * (size_t)mesh.VertexCount()));
  const unsigned char* faces =
      (const unsigned char*)ply.data() + header.size() + 12 * (size_t)mesh.VertexCount();
  // Only the first and last face records are decoded; the size check above already fixes where
  // every record lies.
  for (size_t t : {(size_t)0, (size_t)mesh.TriangleCount() - 1}) {
    EXPECT_EQ(3, faces[13 * t]);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(mesh.vIndices[3 * t + c], ReadWorldUint(faces + 13 * t + 1 + 4 * c));
  }
}

// Gathers a writer's whole output into a string; the writer is passed in so WriteObj and WriteStl
// share this helper.
std::string FileText(const std::function<bool(const SMesh&, const ByteSink&)>& write, const SMesh& mesh) {
  std::string text;
  EXPECT_TRUE(write(mesh, [&](const void* data, size_t size) {
    text.append((const char*)data, size);
    return true;
  }));
  return text;
}

// The OBJ holds the PLY's mesh: its vertices in order to six decimals, its
// triangles with the same corners counted from 1, and nothing a reader could
// take for anything else (every other line a comment).
TEST(GenSceneObj, HoldsTheMeshOfThePly) {
  SMesh mesh = MergeScene(BuildBenchmarkScene(10000, 1));
  std::istringstream in(FileText(WriteObj, mesh));
  SMesh read;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "v") {
      float x, y, z;
      ASSERT_TRUE(fields >> x >> y >> z) << "line " << lineNumber << ": " << line;
      read.vPositions.insert(read.vPositions.end(), {x, y, z});
    } else if (kind == "f") {
      uint32_t a, b, c;
      ASSERT_TRUE(fields >> a >> b >> c) << "line " << lineNumber << ": " << line;
      // OBJ counts vertices from 1, so each index is shifted down to match the mesh.
      read.vIndices.insert(read.vIndices.end(), {a - 1, b - 1, c - 1});
    } else {
      // Any line that is neither a vertex nor a face must be a comment. A blank line fails too,
      // because line[0] of an empty string is the terminating null.
      ASSERT_EQ('#', line[0]) << "line " << lineNumber << ": " << line;
      continue;
    }
    std::string rest;
    // A vertex or face line with a fourth field, such as a w coordinate or a quad corner, fails.
    EXPECT_FALSE(fields >> rest) << "line " << lineNumber << " goes on: " << line;
  }
  ASSERT_EQ(mesh.VertexCount(), read.VertexCount());
  EXPECT_EQ(mesh.vIndices, read.vIndices);
  for (size_t i = 0; i < mesh.vPositions.size(); ++i)
    ASSERT_NEAR(mesh.vPositions[i], read.vPositions[i], 5e-7 + 1e-7 * std::fabs(mesh.vPositions[i]))
        << "coordinate " << i;
}

// The STL holds the PLY's triangles corner for corner, bit for bit, each with
// its unit normal on the side the corners wind counter-clockwise around; its
// header is not taken for ASCII STL's "solid".
TEST(GenSceneStl, HoldsTheTrianglesOfThePly) {
  SMesh mesh = MergeScene(BuildBenchmarkScene(10000, 1));
  std::string stl = FileText(WriteStl, mesh);
  // Binary STL layout: an 80-byte header, a 4-byte triangle count at offset 80, then 50 bytes per
  // facet (normal, three corners, a 2-byte attribute).
  ASSERT_EQ(84 + 50 * (size_t)mesh.TriangleCount(), stl.size());
  // A binary file whose header begins with "solid" can be mistaken for ASCII STL by readers.
  EXPECT_NE("solid", stl.substr(0, 5)) << "the header would be taken for ASCII STL";
  const unsigned char* bytes = (const unsigned char*)stl.data();
  EXPECT_EQ(mesh.TriangleCount(), ReadWorldUint(bytes + 80));
  for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const unsigned char* facet = bytes + 84 + 50 * t;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(mesh.vPositions[3 * (size_t)mesh.vIndices[3 * t + c] + k],
                  ReadWorldFloat(facet + 12 + 12 * c + 4 * k))
            << "triangle " << t << ", corner " << c;
    SVec normal = {ReadWorldFloat(facet), ReadWorldFloat(facet + 4), ReadWorldFloat(facet + 8)};
    ASSERT_NEAR(1.0, Length(normal), 1e-5) << "triangle " << t;
    // Requiring agreement within about 2.6 degrees of the viewer's normal ties the STL normal to
    // the corners' winding, not merely to the plane.
    ASSERT_GT(Dot(normal, FaceNormal(mesh, t)), 0.999) << "triangle " << t;
    ASSERT_EQ(0, facet[48] | facet[49]) << "triangle " << t << " has an attribute word";
  }
}

// data/ is what the generator makes: the mesh up to float rounding of the
// trigonometry (a maths library may round a last bit differently), the
// texture byte for byte (made with integers only).
TEST(GenSceneData, CommittedFilesMatchTheGenerator) {
  std::string file = ReadFileBytes(SourcePath("data/World.obj"));
  SMesh committed = ParseBack(std::vector<unsigned char>(file.begin(), file.end()));
  SMesh generated = MergeScene(BuildSampleScene());
  // Indices must match exactly, while positions are allowed 1e-3 of drift from trigonometry
  // rounding on another platform.
  ASSERT_EQ(generated.vIndices, committed.vIndices) << "regenerate data/World.obj with vantrel-gen-scene";
  ASSERT_EQ(generated.vPositions.size(), committed.vPositions.size());
  for (size_t i = 0; i < generated.vPositions.size(); ++i)
    ASSERT_NEAR(generated.vPositions[i], committed.vPositions[i], 1e-3) << "coordinate " << i;

  std::string bmp = ReadFileBytes(SourcePath("data/tex2.bmp"));
  std::vector<unsigned char> texture = MakeTileTexture();
  // Compared as whole strings so that any differing byte, header included, fails.
  ASSERT_EQ(std::string(texture.begin(), texture.end()), bmp)
      << "regenerate data/tex2.bmp with vantrel-gen-scene";
}

TEST(GenSceneTexture, IsAPlainLightTwentyFourBitBmp) {
  std::vector<unsigned char> bmp = MakeTileTexture();
  // A 54-byte header plus 1024 rows of 3072 bytes; 3072 is a multiple of 4, so rows need no
  // padding.
  ASSERT_EQ(54u + 1024 * 1024 * 3, bmp.size());
  const unsigned char* h = bmp.data();
  EXPECT_EQ('B', h[0]);
  EXPECT_EQ('M', h[1]);
  // Little-endian header fields: file size at 2, pixel data offset at 10, info header size 40 at
  // 14, width and height at 18 and 22, bits per pixel (16-bit) at 28, compression at 30.
  EXPECT_EQ(bmp.size(), ReadWorldUint(h + 2));
  EXPECT_EQ(54u, ReadWorldUint(h + 10));
  EXPECT_EQ(40u, ReadWorldUint(h + 14));
  EXPECT_EQ(1024u, ReadWorldUint(h + 18));
  EXPECT_EQ(1024u, ReadWorldUint(h + 22));
  EXPECT_EQ(24, h[28] | (h[29] << 8));
  EXPECT_EQ(0u, ReadWorldUint(h + 30)) << "compressed";

  // Light enough and nearly grey, so that shadows read on it, yet not flat.
  double sum = 0, spread = 0, lo = 255, hi = 0;
  for (size_t i = 54; i < bmp.size(); i += 3) {
    // BMP stores each pixel in blue, green, red order.
    int b = bmp[i], g = bmp[i + 1], r = bmp[i + 2];
    double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    sum += luma;
    // The gap between a pixel's largest and smallest channel is 0 for pure grey; its average
    // measures how far the texture strays from grey.
    spread += std::max({r, g, b}) - std::min({r, g, b});
    lo = std::min(lo, luma);
    hi = std::max(hi, luma);
  }
  double pixels = 1024.0 * 1024.0;
  EXPECT_GT(sum / pixels, 140.0);
  EXPECT_LT(sum / pixels, 230.0);
  EXPECT_LT(spread / pixels, 40.0);
  EXPECT_GT(hi - lo, 50.0) << "no visible pattern";
}

struct SOptionCase {
  const char* name;
  std::vector<const char*> args;
  bool ok;
  const char* errorMentions;  // when !ok
};

class GenSceneOptions : public testing::TestWithParam<SOptionCase> {};

TEST_P(GenSceneOptions, AcceptsOrExplains) {
  const SOptionCase& c = GetParam();
  std::vector<const char*> argv = {"vantrel-gen-scene"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  SGenOptions options;
  // A sentinel value: after a refused command line, the path must still read "untouched".
  options.sWorldPath = "untouched";
  std::string error;
  // The program name is placed first, as in a real argv.
  int result = ParseGenOptions((int)argv.size(), argv.data(), options, error);
  EXPECT_EQ(c.ok ? 1 : 0, result) << error;
  if (!c.ok) {
    EXPECT_NE(std::string::npos, error.find(c.errorMentions)) << error;
    EXPECT_EQ("untouched", options.sWorldPath) << "a refused command line changes nothing";
  }
}

// These cases pin the limits: 1000 to 20000000 triangles are accepted (999 and 20000001 are
// refused). A seed may be as large as 18446744073709551615 but not one more. A seed without
// --triangles is refused with a message naming --triangles.
INSTANTIATE_TEST_SUITE_P(
    Table, GenSceneOptions,
    testing::Values(SOptionCase{"none", {}, true, ""}, SOptionCase{"help", {"--help"}, true, ""},
                    SOptionCase{"all",
                                {"--triangles", "20000000", "--seed", "18446744073709551615", "--world", "a",
                                 "--texture", "b", "--ply", "c", "--obj", "d", "--stl", "e", "--list"},
                                true,
                                ""},
                    SOptionCase{"unknown", {"--bogus"}, false, "--bogus"},
                    SOptionCase{"missing value", {"--triangles"}, false, "--triangles"},
                    SOptionCase{"empty path", {"--world", ""}, false, "--world"},
                    SOptionCase{"stl without a path", {"--stl"}, false, "--stl"},
                    SOptionCase{"too few", {"--triangles", "999"}, false, "--triangles"},
                    SOptionCase{"too many", {"--triangles", "20000001"}, false, "--triangles"},
                    SOptionCase{"not a number", {"--triangles", "12x"}, false, "12x"},
                    SOptionCase{"negative", {"--triangles", "-5"}, false, "-5"},
                    SOptionCase{"seed overflow",
                                {"--triangles", "5000", "--seed", "18446744073709551616"},
                                false,
                                "--seed"},
                    SOptionCase{"seed alone", {"--seed", "3"}, false, "--triangles"}),
    [](const testing::TestParamInfo<SOptionCase>& info) {
      // Characters other than letters and digits become underscores, since test parameter names
      // may contain only those.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return name;
    });

// The program as a user runs it: exit status, what it says on which stream,
// and the files it leaves.
TEST(GenSceneCommand, WritesTheFilesOrExplainsOnStandardError) {
  struct SRun {
    const char* args;
    int status;
    const char* outMentions;
    const char* errMentions;
  };
  const SRun runs[] = {
      {"--triangles 1000 --ply m.ply --obj m.obj --stl m.stl", 0, "triangles", ""},
      {"--help", 0, "Usage: vantrel-gen-scene", ""},
      {"--version", 0, "vantrel-gen-scene " VANTREL_VERSION "\n", ""},
      {"--triangles 5", 1, "", "vantrel-gen-scene: --triangles"},
      {"--frobnicate", 1, "", "unknown option '--frobnicate'"},
      {"--world no/such/folder/World.obj", 1, "", "cannot create no/such/folder/World.obj"},
  };
  for (const SRun& run : runs) {
    ScratchDir dir;
    // Both streams are redirected to files so each can be checked separately after the run.
    std::string command = std::string(VANTREL_GEN_SCENE_BIN) + " " + run.args + " >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    // A run killed by a signal has no exit status, so it fails here before the status is compared.
    ASSERT_TRUE(WIFEXITED(raw)) << run.args;
    EXPECT_EQ(run.status, WEXITSTATUS(raw)) << run.args;
    std::string out = dir.Read("out.txt"), err = dir.Read("err.txt");
    // An empty expected text always matches, since find("") returns 0.
    EXPECT_NE(std::string::npos, out.find(run.outMentions)) << run.args << ": " << out;
    if (*run.errMentions)
      EXPECT_NE(std::string::npos, err.find(run.errMentions)) << run.args << ": " << err;
    else
      EXPECT_EQ("", err) << run.args;
    const std::string args = run.args;
    // Refused runs, --help and --version must leave no world file; reading it must give nothing.
    if (run.status != 0 || args == "--help" || args == "--version") {
      EXPECT_EQ("", dir.Read("World.obj")) << run.args << " wrote a world";
      continue;
    }
    std::string world = dir.Read("World.obj");
    SMesh mesh = ParseBack(std::vector<unsigned char>(world.begin(), world.end()));
    // 1000 triangles were asked for, so 850 is the lower bound of the 15% margin.
    EXPECT_GE(mesh.TriangleCount(), 850u);
    EXPECT_EQ(MakeTileTexture().size(), dir.Read("tex2.bmp").size());
    EXPECT_EQ(0u, dir.Read("m.ply").find("ply\nformat binary_little_endian 1.0\n"));
    // The OBJ and STL are regenerated from the mesh parsed back out of World.obj and must match
    // byte for byte, so all three files hold the same mesh.
    EXPECT_EQ(FileText(WriteObj, mesh), dir.Read("m.obj"));
    EXPECT_EQ(FileText(WriteStl, mesh), dir.Read("m.stl"));
  }
}

}  // namespace
