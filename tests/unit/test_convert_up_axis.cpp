// The up axis vantrel-convert chooses when --up names none: small models
// written here in several formats and turned several ways, read back through
// the real importer; --up overriding it; the line that says which axis and
// why; and a Z-up STL drawn standing by the real viewer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Convert.h"
#include "ConvertFixtures.h"
#include "ModelRuns.h"

namespace {

using namespace convert_test;

// A mesh of any shape, in the fixtures' record (corners and triangles).
using SShape = SBoxModel;

void Append(SShape& to, const SShape& part) {
  const uint32_t first = (uint32_t)to.corners.size();
  to.corners.insert(to.corners.end(), part.corners.begin(), part.corners.end());
  for (const auto& t : part.triangles) to.triangles.push_back({first + t[0], first + t[1], first + t[2]});
}

// An ellipsoid round `centre` with radii `r`, outward faces counter-clockwise.
SShape Ellipsoid(Vec3 centre, Vec3 r, int rings = 12, int segments = 24) {
  SShape s;
  for (int i = 0; i <= rings; ++i) {
    const double polar = M_PI * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double around = 2 * M_PI * j / segments;
      s.corners.push_back({centre[0] + r[0] * std::sin(polar) * std::cos(around),
                           centre[1] + r[1] * std::cos(polar),
                           centre[2] - r[2] * std::sin(polar) * std::sin(around)});
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = i * segments + j, b = i * segments + (j + 1) % segments;
      const uint32_t c = a + segments, d = b + segments;
      s.triangles.push_back({a, c, d});
      s.triangles.push_back({a, d, b});
    }
  return s;
}

// An upright cylinder with flat ends: a scan's torso cut level at its base.
SShape Cylinder(double radius, double y0, double y1, int segments = 24) {
  SShape s;
  for (int j = 0; j < segments; ++j) {
    const double a = 2 * M_PI * j / segments;
    s.corners.push_back({radius * std::cos(a), y0, -radius * std::sin(a)});
    s.corners.push_back({radius * std::cos(a), y1, -radius * std::sin(a)});
  }
  const uint32_t bottom = (uint32_t)s.corners.size(), top = bottom + 1;
  s.corners.push_back({0, y0, 0});
  s.corners.push_back({0, y1, 0});
  for (int j = 0; j < segments; ++j) {
    const uint32_t a = 2 * j, b = 2 * ((j + 1) % segments);
    s.triangles.push_back({a, b, b + 1});
    s.triangles.push_back({a, b + 1, a + 1});
    s.triangles.push_back({bottom, b, a});
    s.triangles.push_back({top, a + 1, b + 1});
  }
  return s;
}

// Y-up shapes. A four-legged animal: a round body on thin legs, standing
// on four small feet far apart.
SShape Animal() {
  SShape s = Ellipsoid({0, 1.6, 0}, {1.6, 0.7, 0.6});
  for (double x : {-1.0, 1.0})
    for (double z : {-0.35, 0.35}) Append(s, Box({x - 0.1, 0, z - 0.1}, {x + 0.1, 1.2, z + 0.1}));
  return s;
}

// A bust as a scanner leaves it: head on shoulders, cut flat at the chest.
SShape Bust() {
  SShape s = Cylinder(1.0, 0, 1.2);
  Append(s, Ellipsoid({0, 1.9, 0}, {0.5, 0.7, 0.55}));
  return s;
}

// The bust with a scanner's stray speck below its base: one small loose
// triangle, which it does not stand on.
SShape BustWithSpeck() {
  SShape s = Bust();
  SShape speck;
  speck.corners = {{0.3, -0.5, 0.3}, {0.4, -0.5, 0.3}, {0.3, -0.5, 0.2}};
  speck.triangles = {{0, 2, 1}};
  Append(s, speck);
  return s;
}

// A head without a base, as a modeller's monkey head is: a round cranium
// with a flattened back, a muzzle whose chin is the lowest point, and two
// flat ears. Standing, it rests on its chin alone; on its back it would lie
// on the flat patch, a base of about a tenth of its footprint.
SShape MonkeyHead() {
  SShape s = Ellipsoid({0, 0.2, -0.05}, {0.75, 0.75, 0.7}, 24, 48);
  for (Vec3& c : s.corners) c[2] = std::max(c[2], -0.65);
  Append(s, Ellipsoid({0, -0.25, 0.45}, {0.45, 0.35, 0.35}));
  for (double x : {-1.0, 1.0}) Append(s, Ellipsoid({x, 0.45, -0.1}, {0.35, 0.3, 0.08}));
  return s;
}

// A terrain seen only from above: an open grid of hills facing +y.
SShape Terrain() {
  SShape s;
  const int n = 8;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) s.corners.push_back({(double)i, 0.3 * std::sin(i) * std::cos(j), (double)j});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const uint32_t a = i * (n + 1) + j, b = a + n + 1;
      s.triangles.push_back({a, a + 1, b});
      s.triangles.push_back({b, a + 1, b + 1});
    }
  return s;
}

// Turns: a right-handed rotation, so windings keep their sense.
using FTurn = std::function<Vec3(Vec3)>;
const FTurn kAsIs = [](Vec3 p) { return p; };
const FTurn kUpToZ = [](Vec3 p) { return Vec3{p[0], -p[2], p[1]}; };        // +y goes to +z
const FTurn kUpsideDown = [](Vec3 p) { return Vec3{p[0], -p[1], -p[2]}; };  // +y goes to -y
const FTurn kUpToMinusZ = [](Vec3 p) { return Vec3{p[0], p[2], -p[1]}; };   // +y goes to -z

SShape Turned(SShape s, const FTurn& turn) {
  for (Vec3& c : s.corners) c = turn(c);
  return s;
}

std::string AsAsciiPly(const SShape& s) {
  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(s.corners.size()) +
                     "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                     std::to_string(s.triangles.size()) +
                     "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Vec3& c : s.corners) text += Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + "\n";
  for (const auto& t : s.triangles)
    text += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  return text;
}

// One mesh at the root of the scene, its buffer embedded.
std::string AsGltf(const SShape& s) {
  std::string buffer;
  Vec3 lo = s.corners[0], hi = s.corners[0];
  for (const Vec3& c : s.corners)
    for (int k = 0; k < 3; ++k) {
      PutF32(buffer, (float)c[k]);
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  const size_t positions = buffer.size();
  for (const auto& t : s.triangles)
    for (uint32_t i : t) PutU32(buffer, i);
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],\"accessors\":["
         "{\"bufferView\":0,\"componentType\":5126,\"count\":" +
         std::to_string(s.corners.size()) + ",\"type\":\"VEC3\",\"min\":[" + Num(lo[0]) + "," + Num(lo[1]) +
         "," + Num(lo[2]) + "],\"max\":[" + Num(hi[0]) + "," + Num(hi[1]) + "," + Num(hi[2]) +
         "]},{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(s.triangles.size() * 3) +
         ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
         std::to_string(positions) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions) +
         ",\"byteLength\":" + std::to_string(buffer.size() - positions) +
         "}],\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
         ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer) + "\"}]}";
}

// A Collada file whose <up_axis> is Z_UP: the reader turns it y-up itself.
std::string AsZUpCollada(const SShape& s) {
  std::string points, triangles;
  for (const Vec3& c : s.corners) points += Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + " ";
  for (const auto& t : s.triangles)
    triangles += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " ";
  const std::string n = std::to_string(s.corners.size());
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\"><asset><up_axis>Z_UP</up_axis></asset><library_geometries>"
         "<geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"" +
         std::to_string(3 * s.corners.size()) + "\">" + points +
         "</float_array><technique_common><accessor source=\"#pa\" count=\"" + n +
         "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
         "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source><vertices id=\"v\">"
         "<input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"" +
         std::to_string(s.triangles.size()) +
         "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + triangles +
         "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene "
         "id=\"s\">"
         "<node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>"
         "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

std::string Written(const std::string& name, const SShape& s) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "obj") return BoxAsObj(s);
  if (ext == "ply") return AsAsciiPly(s);
  if (ext == "stl") return BoxAsBinaryStl(s);
  if (ext == "gltf") return AsGltf(s);
  return AsZUpCollada(s);
}

struct SUpCase {
  const char* sName;  // the file, whose extension gives its format
  std::function<SShape()> fShape;
  FTurn fTurn;
  const char* sUp;   // the axis chosen
  const char* sWhy;  // a part of the reason given
};

// Each model read through the importer, as vantrel-convert reads it.
TEST(ConvertUpAxis, ChosenFromTheFormatTheFileAndHowTheModelStands) {
  const SUpCase cases[] = {
      // The format's usual up stays when the model stands that way too,
      // whatever else it could stand on (a box stands on any face).
      {"part.stl",
       [] {
         return Box({0, 0, 0}, {4, 3, 1});
       },
       kAsIs, "+z", "STL files are usually z-up"},
      {"animal.stl", Animal, kUpToZ, "+z", "STL files are usually z-up"},
      {"animal.obj", Animal, kAsIs, "+y", "OBJ files name no up axis"},
      {"bust.ply", Bust, kAsIs, "+y", "PLY files name no up axis"},
      // A tall post on its narrow end, and a long low box, are not laid down
      // for a wider base.
      {"post.obj",
       [] {
         return Box({0, 0, 0}, {0.5, 3, 0.4});
       },
       kAsIs, "+y", "OBJ files name no up axis"},
      {"car.ply",
       [] {
         return Box({0, 0, 0}, {4, 1, 1.8});
       },
       kAsIs, "+y", "PLY files name no up axis"},
      // A head without a clear base keeps the usual up, though it would
      // topple on its chin and its flat back holds it.
      {"monkey-head.obj", MonkeyHead, kAsIs, "+y", "OBJ files name no up axis"},
      {"monkey-head.stl", MonkeyHead, kUpToZ, "+z", "STL files are usually z-up"},
      // Another side replaces it when the model would topple on the usual one.
      {"animal-y.stl", Animal, kAsIs, "+y", "with +z up it would topple"},
      {"animal-z.obj", Animal, kUpToZ, "+z", "with +y up it would topple"},
      {"upside-down.obj", Animal, kUpsideDown, "-y", "stands on a base"},
      {"scan.ply", Bust, kUpToZ, "+z", "stands on a base"},
      {"speck.stl", BustWithSpeck, kUpToZ, "+z", "STL files are usually z-up"},
      // An open surface shows its front side up.
      {"terrain.obj", Terrain, kUpToMinusZ, "-z", "an open surface"},
      // glTF fixes its up; a Z_UP Collada file comes turned y-up by its reader.
      {"animal.gltf", Animal, kUpToZ, "+y", "glTF files are y-up"},
      {"post.dae",
       [] {
         return Box({0, 0, 0}, {0.5, 0.4, 3});
       },
       kAsIs, "+y", "the Collada reader turns"},
  };
  for (const SUpCase& c : cases) {
    SCOPED_TRACE(c.sName);
    ScratchDir dir;
    dir.Write(c.sName, Written(c.sName, Turned(c.fShape(), c.fTurn)));
    SWorldMesh mesh;
    std::string error;
    ASSERT_EQ(ImportModel(c.sName, mesh, error), 1) << error;
    const SUpChoice choice = ChooseUpAxis(c.sName, mesh);
    EXPECT_EQ(AxisName(choice.sUp), c.sUp) << choice.sWhy;
    EXPECT_NE(choice.sWhy.find(c.sWhy), std::string::npos) << choice.sWhy;
  }
}

// An animal on four round legs of many small faces, z-up.
SShape AnimalOnRoundLegs(size_t& firstLegTriangle) {
  SShape s = Ellipsoid({0, 1.6, 0}, {1.6, 0.7, 0.6});
  firstLegTriangle = s.triangles.size();
  for (double x : {-1.0, 1.0})
    for (double z : {-0.35, 0.35}) Append(s, Ellipsoid({x, 0.6, z}, {0.1, 0.6, 0.1}));
  return Turned(s, kUpToZ);
}

// The shape as an OBJ whose triangles from `firstFaceted` on are shaded
// flat: each has a normal of its own, so the reader keeps their corners
// apart; the others share one normal and their corners.
std::string AsObjFacetedFrom(const SShape& s, size_t firstFaceted) {
  std::string text = "vn 0 0 1\n";
  for (const Vec3& c : s.corners) text += "v " + Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + "\n";
  for (size_t t = 0; t < s.triangles.size(); ++t) {
    std::string normal = "1";
    if (t >= firstFaceted) {
      const Vec3 &a = s.corners[s.triangles[t][0]], &b = s.corners[s.triangles[t][1]],
                 &c = s.corners[s.triangles[t][2]];
      const Vec3 e{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      text += "vn " + Num(e[1] * f[2] - e[2] * f[1]) + " " + Num(e[2] * f[0] - e[0] * f[2]) + " " +
              Num(e[0] * f[1] - e[1] * f[0]) + "\n";
      normal = std::to_string(t - firstFaceted + 2);
    }
    text += "f";
    for (uint32_t i : s.triangles[t]) text += " " + std::to_string(i + 1) + "//" + normal;
    text += "\n";
  }
  return text;
}

// A part shaded flat in the file is still part of the model: corners the
// reader keeps apart for their normals are one point when the model is
// judged, so the faceted legs, each a dust of triangles far smaller than a
// scan's stray specks, are what the animal stands on.
TEST(ConvertUpAxis, FacetedPartsStillCarryTheModel) {
  ScratchDir dir;
  size_t firstLeg = 0;
  const SShape animal = AnimalOnRoundLegs(firstLeg);
  dir.Write("animal.obj", AsObjFacetedFrom(animal, firstLeg));
  SWorldMesh mesh;
  std::string error;
  ASSERT_EQ(ImportModel("animal.obj", mesh, error), 1) << error;
  ASSERT_GT(mesh.vVertices.size() / 3, animal.corners.size()) << "the legs' corners were joined";
  const SUpChoice choice = ChooseUpAxis("animal.obj", mesh);
  EXPECT_EQ(AxisName(choice.sUp), "+z") << choice.sWhy;
}

// Turned once, not twice: the Z_UP post stands along y as it is read.
TEST(ConvertUpAxis, ZUpColladaComesTurnedByItsReader) {
  ScratchDir dir;
  dir.Write("post.dae", AsZUpCollada(Box({0, 0, 0}, {0.5, 0.4, 3})));
  SWorldMesh mesh;
  std::string error;
  ASSERT_EQ(ImportModel("post.dae", mesh, error), 1) << error;
  SBounds b;
  ASSERT_TRUE(ComputeBounds(mesh, b));
  EXPECT_NEAR(b.fMax[1] - b.fMin[1], 3.0, 1e-5);
  EXPECT_NEAR(b.fMax[2] - b.fMin[2], 0.4, 1e-5);
}

// The FBX reader passes on the file's own up axis, which then decides.
TEST(ConvertUpAxis, FileSettingsNameTheUpAxis) {
  SWorldMesh mesh;
  mesh.vVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.vIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  const struct {
    int iFileUp;
    const char* sUp;
    const char* sWhy;
  } cases[] = {
      {3, "+z", "the file's own up axis"},
      {-2, "-y", "the file's own up axis"},
      {0, "+y", "FBX files are usually y-up"},
  };
  for (const auto& c : cases) {
    mesh.iFileUp = c.iFileUp;
    const SUpChoice choice = ChooseUpAxis("model.fbx", mesh);
    EXPECT_EQ(AxisName(choice.sUp), c.sUp) << c.iFileUp;
    EXPECT_NE(choice.sWhy.find(c.sWhy), std::string::npos) << choice.sWhy;
  }
}

// Meshes that pass the import's checks but have no shape to judge: all in
// one point, on one line, or spanning most of the float range (whose squares
// and areas overflow a float). Each gets its format's usual up.
TEST(ConvertUpAxis, ShapesWithoutABaseKeepTheUsualUp) {
  const float big = 3.0e38f;
  const struct {
    const char* sName;
    std::vector<float> vVertices;
    const char* sUp;
  } cases[] = {
      {"one point", {1, 2, 3, 1, 2, 3, 1, 2, 3}, "+z"},
      {"one line", {0, 0, 0, 1, 1, 1, 2, 2, 2}, "+z"},
      {"a box across the float range",
       {-big, -big, -big, big, -big, -big, big, big, -big, -big, big, -big,
        -big, -big, big,  big, -big, big,  big, big, big,  -big, big, big},
       "+z"},
  };
  for (const auto& c : cases) {
    SWorldMesh mesh;
    mesh.vVertices = c.vVertices;
    if (mesh.vVertices.size() == 9) {
      mesh.vIndices = {0, 1, 2};
    } else {
      const SBoxModel box = Box({0, 0, 0}, {1, 1, 1});
      for (const auto& t : box.triangles) mesh.vIndices.insert(mesh.vIndices.end(), t.begin(), t.end());
    }
    std::string error;
    ASSERT_EQ(CheckMesh(mesh, error), 1) << c.sName << ": " << error;
    const SUpChoice choice = ChooseUpAxis("part.stl", mesh);
    EXPECT_EQ(AxisName(choice.sUp), c.sUp) << c.sName << ": " << choice.sWhy;
    EXPECT_NE(choice.sWhy.find("STL files are usually z-up"), std::string::npos) << choice.sWhy;
  }
}

double Extent(const SParsedWorld& w, int axis) {
  Vec3 lo, hi;
  WorldBounds(w, lo, hi);
  return hi[axis] - lo[axis];
}

// As a user runs it: the line says the axis and why; --up names another
// one and wins; --front follows the chosen axis, and one along it is refused.
TEST(ConvertUpAxis, CommandLineSaysWhichAxisAndUpOverridesIt) {
  ScratchDir dir;
  dir.Write("post.stl", BoxAsBinaryStl(Box({0, 0, 0}, {0.5, 0.4, 3})));
  SRun chosen = RunConvertTool({"post.stl", "World.obj"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("\nup: +z (STL files are usually z-up)\n"), std::string::npos) << chosen.out;
  EXPECT_EQ(chosen.err, "");
  SParsedWorld w;
  ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
  EXPECT_NEAR(Extent(w, 1), 3.0, 1e-5);  // standing, as --up z stands it
  EXPECT_NEAR(Extent(w, 0), 0.5, 1e-5);  // its front, -y, turned to +z
  EXPECT_NEAR(Extent(w, 2), 0.4, 1e-5);

  SRun given = RunConvertTool({"--up", "y", "post.stl", "World.obj"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_NE(given.out.find("\nup: +y (as --up says)\n"), std::string::npos) << given.out;
  ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
  EXPECT_NEAR(Extent(w, 1), 0.4, 1e-5);  // lying along z, as the file has it
  EXPECT_NEAR(Extent(w, 2), 3.0, 1e-5);

  SRun front = RunConvertTool({"--front", "z", "post.stl", "World.obj"});
  EXPECT_EQ(front.status, 1);
  EXPECT_NE(front.err.find("post.stl: its up axis, +z (STL files are usually z-up"), std::string::npos)
      << front.err;
  EXPECT_NE(front.err.find("lies along --front +z"), std::string::npos) << front.err;
  SRun other = RunConvertTool({"--front", "x", "post.stl", "World.obj"});
  ASSERT_EQ(other.status, 0) << other.err;
  ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
  EXPECT_NEAR(Extent(w, 1), 3.0, 1e-5);
  EXPECT_NEAR(Extent(w, 2), 0.5, 1e-5);  // x, 0.5 wide, turned to face +z
}

// Drawn by the real viewer as vantrel-view shows it: a post standing along
// z in its STL file is taller than wide in the picture.
TEST(ConvertUpAxis, ZUpStlStandsInThePicture) {
  ScratchDir dir;
  dir.Write("post.stl", BoxAsBinaryStl(Box({0, 0, 0}, {0.5, 0.4, 3})));
  ASSERT_EQ(mkdir("scene", 0755), 0);
  SRun run = RunConvertTool({"--flat", "scene/tex2.bmp", "post.stl", "scene/World.obj"});
  ASSERT_EQ(run.status, 0) << run.err;
  SPicture picture;
  std::string error;
  ASSERT_TRUE(DrawModel("scene", 320, 240, false, picture, error)) << error;
  const SPixelBox box = NonSkyBox(picture);
  ASSERT_GT(box.iPixels, 0) << "the picture is all sky";
  EXPECT_GT(box.Height(), 2 * box.Width()) << box.Width() << " x " << box.Height();
}

// The surface is measured on every core, over runs of triangles: every run
// counts once, the last part-filled one too. Two thirds of this sheet's area
// faces +x and the rest, the last triangles, +y.
TEST(ConvertUpAxis, ASurfaceOfManyTrianglesIsMeasuredWhole) {
  const size_t facingX = 131072, facingY = 68928;
  SWorldMesh mesh;
  for (size_t t = 0; t < facingX + facingY; ++t) {
    const float z = (float)t;  // apart, so that no two share a corner
    const float corners[2][9] = {{0, 0, z, 0, 1, z, 0, 0, z + 1}, {0, 0, z, 0, 0, z + 1, 1, 0, z}};
    const float* c = corners[t < facingX ? 0 : 1];
    mesh.vVertices.insert(mesh.vVertices.end(), c, c + 9);
    for (uint32_t k = 0; k < 3; ++k) mesh.vIndices.push_back((uint32_t)(3 * t + k));
  }
  const SUpChoice choice = ChooseUpAxis("sheet.obj", mesh);
  EXPECT_EQ(AxisName(choice.sUp), "+x") << choice.sWhy;
  EXPECT_EQ(choice.sWhy, "an open surface, 66 % of it facing +x");
}

}  // namespace
