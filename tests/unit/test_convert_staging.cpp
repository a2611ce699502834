// vantrel-convert's staging and clean-up run as a user runs them: strip PLYs
// keep every triangle, degenerate triangles go, names that say another
// format are refused, text OBJs are recognised, axes turn the model, and
// --ground and --flat lay the file out for the viewer's made-up coordinates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Convert.h"
#include "ConvertFixtures.h"

namespace {

using namespace convert_test;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A strip of `quads` squares along x: 2 (quads + 1) vertices, two triangles
// per square, winding counter-clockwise seen from +z.
std::vector<float> StripVertices(int quads) {
  std::vector<float> v;
  for (int i = 0; i <= quads; ++i) v.insert(v.end(), {(float)i, 1, 0, (float)i, 0, 0});
  return v;
}

std::string AsciiStripPly(int quads, int strips) {
  const std::vector<float> v = StripVertices(quads);
  std::string s = "ply\nformat ascii 1.0\ncomment strips\nelement vertex " + std::to_string(v.size() / 3) +
                  "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                  "element tristrips 1\nproperty list int int vertex_indices\nend_header\n";
  for (size_t i = 0; i < v.size(); i += 3)
    s += Num(v[i]) + " " + Num(v[i + 1]) + " " + Num(v[i + 2]) + " 7\n";
  // The same strip `strips` times, with -1 between them.
  std::string list;
  int count = 0;
  for (int k = 0; k < strips; ++k) {
    if (k) list += " -1", ++count;
    for (int i = 0; i < 2 * (quads + 1); ++i) list += " " + std::to_string(i), ++count;
  }
  return s + std::to_string(count) + list + "\n";
}

std::string BinaryStripPly(int quads) {
  const std::vector<float> v = StripVertices(quads);
  std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(v.size() / 3) +
                  "\nproperty float x\nproperty float y\nproperty float z\n"
                  "element tristrips 1\nproperty list int int vertex_indices\nend_header\n";
  s.append((const char*)v.data(), v.size() * 4);
  const int32_t count = 2 * (quads + 1);
  s.append((const char*)&count, 4);
  for (int32_t i = 0; i < 2 * (quads + 1); ++i) s.append((const char*)&i, 4);
  return s;
}

struct SStripCase {
  const char* name;
  std::string ply;
  size_t triangles;
};

TEST(ConvertStrips, StripPlysKeepEveryTriangleFacingOneWay) {
  const SStripCase cases[] = {
      {"ascii", AsciiStripPly(50, 1), 100},
      {"ascii, three strips with restarts", AsciiStripPly(10, 3), 60},
      {"binary", BinaryStripPly(200), 400},
  };
  for (const SStripCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("scan.ply", c.ply);
    // In the file's own axes (a sheet facing +z would be turned face up).
    SRun run = RunConvertTool({"--up", "y", "--keep-degenerate", "scan.ply", "World.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    SParsedWorld w;
    ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
    ASSERT_EQ(w.triangles.size(), c.triangles);
    // Every second triangle of a strip is turned round: all face +z.
    for (const auto& t : w.triangles) {
      const Vec3 a = w.vertices[t[0]], b = w.vertices[t[1]], cc = w.vertices[t[2]];
      const double nz = (b[0] - a[0]) * (cc[1] - a[1]) - (b[1] - a[1]) * (cc[0] - a[0]);
      EXPECT_GT(nz, 0);
    }
  }
}

TEST(ConvertStrips, BrokenStripPlysAreRefusedInOneLine) {
  const std::string header =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element tristrips 1\nproperty list int int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
  const std::pair<const char*, std::string> cases[] = {
      {"vertex index 7 of 3 vertices", header + "3 0 1 7\n"},
      // Room for five items in the bytes left, three there.
      {"ends inside a list", header + "5 0 1 2\n\n\n\n\n"},
      {"claims 99999999 records", std::string(header).replace(header.find("vertex 3"), 8, "vertex 99999999")},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("bad.ply", c.second);
    SRun run = RunConvertTool({"bad.ply", "World.obj"});
    EXPECT_EQ(run.status, 1) << c.first;
    EXPECT_TRUE(Contains(run.err, "bad.ply: cannot read the model: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, c.first)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(ConvertCleanUp, DegenerateTrianglesAreDroppedAndCounted) {
  ScratchDir dir;
  // One real triangle, one with corners on a line, one with a repeated corner.
  dir.Write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nf 1 2 3\nf 1 2 4\nf 1 3 3\n");
  SRun dropped = RunConvertTool({"m.obj", "World.obj"});
  ASSERT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_TRUE(Contains(dropped.out, "1 triangle, ")) << dropped.out;
  EXPECT_TRUE(Contains(dropped.out, "dropped 2 triangles of zero area")) << dropped.out;
  SRun kept = RunConvertTool({"--keep-degenerate", "m.obj", "World.obj"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_FALSE(Contains(kept.out, "dropped")) << kept.out;
  SRun info = RunConvertTool({"--info", "World.obj"});
  EXPECT_TRUE(Contains(info.out, "degenerate triangles: 2")) << info.out;
}

// Looked for on every core: whichever triangles have no area, they go, and
// the others keep their order and their materials.
TEST(ConvertCleanUp, DegenerateTrianglesGoWhereverTheyLie) {
  const std::vector<std::vector<uint32_t>> cases = {{}, {0}, {999}, {0, 999}, {500, 501}, {3, 499, 998}};
  for (const std::vector<uint32_t>& flat : cases) {
    SCOPED_TRACE(::testing::PrintToString(flat));
    SWorldMesh mesh;
    for (uint32_t v = 0; v < 1002; ++v)
      mesh.vVertices.insert(mesh.vVertices.end(), {(float)v, (float)(v % 2), 0});
    std::vector<uint32_t> keptIndices, keptMaterials;
    for (uint32_t t = 0; t < 1000; ++t) {
      const bool zeroArea = std::count(flat.begin(), flat.end(), t) > 0;
      // A corner repeated: no area.
      const std::vector<uint32_t> corners = {t, t + 1, zeroArea ? t + 1 : t + 2};
      mesh.vIndices.insert(mesh.vIndices.end(), corners.begin(), corners.end());
      mesh.vTriangleMaterials.push_back(t % 7);
      if (zeroArea) continue;
      keptIndices.insert(keptIndices.end(), corners.begin(), corners.end());
      keptMaterials.push_back(t % 7);
    }
    EXPECT_EQ(DropDegenerateTriangles(mesh), flat.size());
    EXPECT_EQ(mesh.vIndices, keptIndices);
    EXPECT_EQ(mesh.vTriangleMaterials, keptMaterials);
  }
}

TEST(ConvertCleanUp, FewTrianglesForManyVerticesAreWarnedOf) {
  ScratchDir dir;
  // A PLY scan whose faces mostly went missing: 400 vertices, one face.
  std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 400\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  for (int i = 0; i < 400; ++i) ply += std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
  ply += "3 0 1 7\n";
  dir.Write("cloud.ply", ply);
  SRun run = RunConvertTool({"cloud.ply", "World.obj"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "only 1 triangle for 400 vertices")) << run.err;
}

TEST(ConvertNames, OutputsNamedForAnotherFormatAreRefused) {
  const std::pair<const char*, int> cases[] = {
      {"out.glb", 1},   {"model.ply", 1}, {"dir/World.OBJ", 0},
      {"World.obj", 0}, {"scene.obj", 0}, {"noext", 0},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("box.obj", BoxAsObj(Box({0, 0, 0}, {1, 1, 1})));
    mkdir((dir.Path() + "/dir").c_str(), 0777);
    SRun run = RunConvertTool({"box.obj", c.first});
    EXPECT_EQ(run.status, c.second) << c.first << ": " << run.err;
    if (c.second) {
      EXPECT_TRUE(
          Contains(run.err, std::string(c.first) + ": the output is the viewer's own World.obj format"))
          << run.err;
      EXPECT_TRUE(dir.Read(c.first).empty()) << c.first << " was written";
    }
  }
}

TEST(ConvertNames, InfoRecognisesATextObj) {
  ScratchDir dir;
  dir.Write("World.obj", BoxAsObj(Box({0, 0, 0}, {1, 1, 1})));
  SRun info = RunConvertTool({"--info", "World.obj"});
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Contains(info.err, "World.obj: is a text Wavefront OBJ model")) << info.err;
  EXPECT_TRUE(Contains(info.err, "convert it with vantrel-convert")) << info.err;
}

struct SAxisCase {
  std::vector<std::string> args;
  Vec3 lo;    // the 0..1 x 0..2 x 0..3 box's lowest corner afterwards: the turn's signs
  Vec3 size;  // and its extent
};

// Without --fit the model keeps its place and is only turned: its up to +y,
// its front to +z (the side a viewer framing it from +z sees).
TEST(ConvertAxes, UpAndFrontTurnTheModel) {
  const SAxisCase cases[] = {
      {{}, {0, 0, 0}, {1, 2, 3}},
      {{"--up", "z"}, {0, 0, -2}, {1, 3, 2}},  // z up, -y to the front
      {{"--up", "-x", "--front", "y"}, {-3, -1, 0}, {3, 1, 2}},
      {{"--up", "y", "--front", "x"}, {-3, 0, 0}, {3, 2, 1}},
      {{"--front", "-z"}, {-1, 0, -3}, {1, 2, 3}},  // turned round: the back faces +z
  };
  for (const SAxisCase& c : cases) {
    ScratchDir dir;
    dir.Write("box.obj", BoxAsObj(Box({0, 0, 0}, {1, 2, 3})));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"box.obj", "World.obj"});
    SRun run = RunConvertTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    SParsedWorld w;
    ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
    Vec3 lo, hi;
    WorldBounds(w, lo, hi);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.lo[k], 1e-5) << args[0] << " axis " << k;
      EXPECT_NEAR(hi[k] - lo[k], c.size[k], 1e-5) << args[0] << " axis " << k;
    }
    const Vec3 centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    EXPECT_TRUE(WindingPointsOutward(w, [centre](Vec3) { return centre; }));
  }
  SRun same = RunConvertTool({"--up", "z", "--front", "-z", "box.obj", "World.obj"});
  EXPECT_EQ(same.status, 2);
  EXPECT_TRUE(Contains(same.err, "different axes")) << same.err;
  SRun bad = RunConvertTool({"--up", "w", "box.obj", "World.obj"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "\"w\" is not an axis")) << bad.err;
}

// With --flat every corner of the model has a place j with j mod 6 = 0,
// where the viewer's coordinates are (0, 0): the texture's corner, which
// holds the model's colour; the ground's tiles use all six places.
TEST(ConvertFlat, ModelCornersSampleTheColourAtTheTexturesCorner) {
  ScratchDir dir;
  dir.Write("red.mtl", "newmtl red\nKd 0.2 0.4 0.6\n");
  dir.Write("box.obj", "mtllib red.mtl\nusemtl red\n" + BoxAsObj(Box({0, 0, 0}, {1, 2, 1})));
  SRun run = RunConvertTool({"--fit", "--ground", "--flat", "tex2.bmp", "box.obj", "World.obj"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "colour: 51 102 153 (the model's)")) << run.out;
  SParsedWorld w;
  ASSERT_TRUE(ParseWorldBytes(dir.Read("World.obj"), w));
  size_t modelTriangles = 0, groundTriangles = 0;
  for (const auto& t : w.triangles) {
    const bool ground = w.vertices[t[0]][1] == w.vertices[t[1]][1] &&
                        w.vertices[t[1]][1] == w.vertices[t[2]][1] && (t[0] % 6 != 0 || t[1] % 6 != 0);
    if (ground) {
      ++groundTriangles;
      EXPECT_TRUE(t[0] % 6 != t[1] % 6 && t[1] % 6 != t[2] % 6) << "a ground triangle samples one spot";
    } else {
      ++modelTriangles;
      EXPECT_EQ(t[0] % 6, 0u);
      EXPECT_EQ(t[1] % 6, 0u);
      EXPECT_EQ(t[2] % 6, 0u);
    }
  }
  EXPECT_EQ(modelTriangles, 12u);
  EXPECT_GT(groundTriangles, 1000u);
  // The BMP's corner texels hold the colour (rows bottom-up, blue first).
  const std::string bmp = dir.Read("tex2.bmp");
  ASSERT_GT(bmp.size(), 54u + 3 * 1024 * 1024 - 1);
  uint32_t offset;
  std::memcpy(&offset, bmp.data() + 10, 4);
  for (size_t texel : {0ul, 1023ul, 1023ul * 1024, 1024ul * 1024 - 1}) {
    const unsigned char* p = (const unsigned char*)bmp.data() + offset + 3 * texel;
    EXPECT_EQ((int)p[0], 153);
    EXPECT_EQ((int)p[1], 102);
    EXPECT_EQ((int)p[2], 51);
  }
}

}  // namespace
