// A model's own looks as a user sees them: small models with textures,
// materials and vertex colours, written here, converted by the real
// vantrel-convert --materials and drawn by the real vantrel --model with
// --screenshot and no display; the colours are read back from the PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ModelRuns.h"
#include "Thumbnail.h"
#include "TestSupport.h"

namespace {

// ---- fixtures ----

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

enum EHue { kRed, kGreen, kBlue, kYellow, kMagenta, kCyan, kHues };
const uint32_t kHueRgba[kHues] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff, 0xff00ffff, 0x00ffffff};
const char* const kHueNames[kHues] = {"red", "green", "blue", "yellow", "magenta", "cyan"};

// The clear hue of a lit pixel, or -1 for grey, sky, ground and mixtures:
// each channel either near the brightest or far below it, judged above the
// least channel (the white of the environment a surface reflects a little
// of on every channel).
int HueOf(const unsigned char* rgb) {
  const int least = std::min(rgb[0], std::min(rgb[1], rgb[2]));
  const int most = std::max(rgb[0], std::max(rgb[1], rgb[2])) - least;
  if (most < 40) return -1;
  int pattern = 0;
  for (int k = 0; k < 3; ++k) {
    const int c = rgb[k] - least;
    if (c > 0.7 * most)
      pattern |= 4 >> k;
    else if (c > 0.3 * most)
      return -1;
  }
  const int patterns[kHues] = {4, 2, 1, 6, 5, 3};
  for (int h = 0; h < kHues; ++h)
    if (patterns[h] == pattern) return h;
  return -1;
}

struct SHueCount {
  long iPixels[kHues] = {};
  double fMeanX[kHues] = {};
  double fMeanY[kHues] = {};
  double Share(int hue, const SPicture& p) const { return (double)iPixels[hue] / (p.iWidth * p.iHeight); }
};

SHueCount CountHues(const SPicture& p) {
  SHueCount c;
  for (int y = 0; y < p.iHeight; ++y)
    for (int x = 0; x < p.iWidth; ++x) {
      const int h = HueOf(p.Pixel(x, y));
      if (h < 0) continue;
      ++c.iPixels[h];
      c.fMeanX[h] += x;
      c.fMeanY[h] += y;
    }
  for (int h = 0; h < kHues; ++h)
    if (c.iPixels[h]) {
      c.fMeanX[h] /= c.iPixels[h];
      c.fMeanY[h] /= c.iPixels[h];
    }
  return c;
}

// Corners and faces of a box of half-size `half` at x = `dx`; its vertices
// and texture vertices numbered from `first` (OBJ counts from 1).
std::string BoxObj(float half, float dx, int first, bool texCoords) {
  std::string obj;
  for (const SFace& f : kCubeFaces)
    for (const auto& c : f.fCorner)
      obj += "v " + std::to_string(c[0] * half + dx) + " " + std::to_string(c[1] * half + half) + " " +
             std::to_string(c[2] * half) + "\n";
  for (int face = 0; face < 6; ++face) {
    const int a = first + 4 * face;
    if (texCoords)
      obj += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(a + 1) + "/" +
             std::to_string(a + 1) + " " + std::to_string(a + 2) + "/" + std::to_string(a + 2) + " " +
             std::to_string(a + 3) + "/" + std::to_string(a + 3) + "\n";
    else
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 2) + " " +
             std::to_string(a + 3) + "\n";
  }
  return obj;
}

// The cube of six colours: one 30 x 20 texture of 3 x 2 blocks, face k
// mapped onto the middle of block k (top row +x, -x, +y; bottom row -y,
// +z, -z), so a texture upside down or turned shows other colours.
void WriteSixColourCube() {
  const int faceHue[6] = {kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};
  WritePng("cube.png", 30, 20, [&](int x, int y) { return kHueRgba[faceHue[(y / 10) * 3 + x / 10]]; });
  std::string obj = "mtllib cube.mtl\nusemtl painted\n";
  for (int face = 0; face < 6; ++face) {
    const float u0 = (face % 3) / 3.0f + 0.05f, u1 = u0 + 1 / 3.0f - 0.1f;
    const float v1 = 1 - (face / 3) * 0.5f - 0.05f, v0 = v1 - 0.4f;  // v = 0 is the image's bottom
    for (auto uv : {std::make_pair(u0, v0), {u1, v0}, {u1, v1}, {u0, v1}})
      obj += "vt " + std::to_string(uv.first) + " " + std::to_string(uv.second) + "\n";
  }
  WriteText("cube.obj", obj + BoxObj(1, 0, 1, true));
  WriteText("cube.mtl", "newmtl painted\nKd 1 1 1\nmap_Kd cube.png\n");
}

// A wall 4 wide and 1 high facing the camera, its texture (left half red,
// right half blue) mapped with u from 0 to 4.
void WriteRepeatWall(const std::string& mapOptions) {
  WritePng("halves.png", 16, 4, [](int x, int) { return x < 8 ? kHueRgba[kRed] : kHueRgba[kBlue]; });
  WriteText("wall.obj",
            "mtllib wall.mtl\nusemtl halves\n"
            "v -2 0 0\nv 2 0 0\nv 2 1 0\nv -2 1 0\n"
            "vt 0 0\nvt 4 0\nvt 4 1\nvt 0 1\n"
            "f 1/1 2/2 3/3 4/4\n");
  WriteText("wall.mtl", "newmtl halves\nKd 1 1 1\nmap_Kd " + mapOptions + "halves.png\n");
}

// A scan 4 wide and 1 high: red vertices on the left, blue on the right.
void WriteScanPly() {
  WriteText("scan.ply",
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
            "property list uchar int vertex_indices\nend_header\n"
            "-2 0 0 255 0 0\n2 0 0 0 0 255\n2 1 0 0 0 255\n-2 1 0 255 0 0\n3 0 1 2\n3 0 2 3\n");
}

SPicture Drawn(const std::string& folder, bool ground = false) {
  SPicture picture;
  const SProgramRun run = DrawModelRun(folder, 400, 300, ground, picture);
  EXPECT_EQ(run.iStatus, 0) << run.sErr;
  EXPECT_EQ(run.sErr, "");
  return picture;
}

void Convert(const std::string& model, const std::string& folder) {
  const SProgramRun run = ConvertWithLooks(model, folder);
  ASSERT_EQ(run.iStatus, 0) << run.sErr;
}

// Lines of a program's standard error.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The pixel halfway down the model in column x (drawn with --no-ground).
const unsigned char* MiddleOfColumn(const SPicture& p, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < p.iHeight; ++y)
    if (!IsSky(p.Pixel(x, y))) {
      if (top < 0) top = y;
      bottom = y;
    }
  return p.Pixel(x, top < 0 ? 0 : (top + bottom) / 2);
}

// Runs of red and blue across the model, left to right (the blend where
// they meet is neither).
std::vector<int> RedBlueRunsAcross(const SPicture& p) {
  const SPixelBox box = NonSkyBox(p);
  std::vector<int> runs;
  for (int x = box.iMinX; x <= box.iMaxX; ++x) {
    const int h = HueOf(MiddleOfColumn(p, x));
    if ((h == kRed || h == kBlue) && (runs.empty() || runs.back() != h)) runs.push_back(h);
  }
  return runs;
}

// ---- textures ----

// The camera sees the top, the front (+z) and one side; each shows its own
// block of the one texture, and the hidden faces' colours show nowhere.
TEST(ModelLooksTest, CubeShowsEachFacesColourOfOneTexture) {
  ScratchDir dir;
  WriteSixColourCube();
  const SProgramRun converted = ConvertWithLooks("cube.obj", "cube");
  ASSERT_EQ(converted.iStatus, 0) << converted.sErr;
  // Each corner of the cube once, however many faces and texture corners meet there.
  EXPECT_NE(converted.sOut.find("cube/World.obj: 8 vertices, 12 triangles, 24 texture vertices"),
            std::string::npos)
      << converted.sOut;
  const SPicture p = Drawn("cube");
  const SHueCount c = CountHues(p);
  std::string counts;
  for (int h = 0; h < kHues; ++h)
    counts += std::string(kHueNames[h]) + " " + std::to_string(c.iPixels[h]) + " ";
  SCOPED_TRACE(counts);
  EXPECT_GT(c.Share(kBlue, p), 0.03) << "the top (+y) is not blue";
  EXPECT_GT(c.Share(kMagenta, p), 0.03) << "the front (+z) is not magenta";
  EXPECT_NE(c.Share(kRed, p) > 0.03, c.Share(kGreen, p) > 0.03) << "not one side (+x red or -x green) seen";
  for (int hidden : {kYellow, kCyan})
    EXPECT_LT(c.Share(hidden, p), 0.001) << kHueNames[hidden] << " belongs to a hidden face";
  EXPECT_LT(c.fMeanY[kBlue], c.fMeanY[kMagenta]) << "the top is drawn below the front";
}

// Coordinates from 0 to 4: repeated, the two halves alternate four times;
// clamped (the material's -clamp on), the rest takes the edge's colour.
TEST(ModelLooksTest, TextureWrapsAsTheMaterialAsks) {
  struct SCase {
    const char* sName;
    const char* sMapOptions;
    std::vector<int> vRuns;
  } cases[] = {
      {"repeat", "", {kRed, kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue}},
      {"clamp", "-clamp on ", {kRed, kBlue}},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    ScratchDir dir;
    WriteRepeatWall(t.sMapOptions);
    Convert("wall.obj", "wall");
    EXPECT_EQ(RedBlueRunsAcross(Drawn("wall")), t.vRuns);
  }
}

// Two materials on one image, side by side, coordinates from 0 to 2: one
// texture serves both, and each still wraps its own way (repeated: the
// halves twice; clamped: once, then the edge's colour).
TEST(ModelLooksTest, MaterialsSharingAnImageEachWrapTheirOwnWay) {
  ScratchDir dir;
  WritePng("halves.png", 16, 4, [](int x, int) { return x < 8 ? kHueRgba[kRed] : kHueRgba[kBlue]; });
  WriteText("wall.obj",
            "mtllib wall.mtl\n"
            "v -2 0 0\nv 0 0 0\nv 0 1 0\nv -2 1 0\nv 2 0 0\nv 2 1 0\n"
            "vt 0 0\nvt 2 0\nvt 2 1\nvt 0 1\n"
            "usemtl repeat\nf 1/1 2/2 3/3 4/4\nusemtl clamp\nf 2/1 5/2 6/3 3/4\n");
  WriteText(
      "wall.mtl",
      "newmtl repeat\nKd 1 1 1\nmap_Kd halves.png\nnewmtl clamp\nKd 1 1 1\nmap_Kd -clamp on halves.png\n");
  Convert("wall.obj", "wall");
  EXPECT_EQ(RedBlueRunsAcross(Drawn("wall")), (std::vector<int>{kRed, kBlue, kRed, kBlue, kRed, kBlue}));
}

// ---- colours without textures ----

// Three boxes side by side, each with its material's diffuse colour.
TEST(ModelLooksTest, EachMaterialShowsItsColour) {
  ScratchDir dir;
  WriteText("three.mtl", "newmtl r\nKd 1 0 0\nnewmtl g\nKd 0 1 0\nnewmtl b\nKd 0 0 1\n");
  WriteText("three.obj", "mtllib three.mtl\nusemtl r\n" + BoxObj(0.5f, -2, 1, false) + "usemtl g\n" +
                             BoxObj(0.5f, 0, 25, false) + "usemtl b\n" + BoxObj(0.5f, 2, 49, false));
  Convert("three.obj", "three");
  const SPicture p = Drawn("three");
  const SHueCount c = CountHues(p);
  for (int h : {kRed, kGreen, kBlue}) EXPECT_GT(c.Share(h, p), 0.01) << kHueNames[h] << " is missing";
  EXPECT_LT(c.fMeanX[kRed], c.fMeanX[kGreen]);
  EXPECT_LT(c.fMeanX[kGreen], c.fMeanX[kBlue]);
}

// A scan's colours are per vertex: red on the left, blue on the right,
// blended between (in linear light, encoded after: a tenth of the way in,
// a tenth of blue already shows as a third of red). The surface also
// reflects a little of the environment on every channel, the more where
// it is seen at a grazing angle: each end's own channel leads by far.
TEST(ModelLooksTest, PlyShowsItsVertexColours) {
  ScratchDir dir;
  WriteScanPly();
  Convert("scan.ply", "scan");
  const SPicture p = Drawn("scan");
  const SPixelBox box = NonSkyBox(p);
  const int inset = box.Width() / 30;
  const auto leads = [](const unsigned char* c, int k) {
    return c[k] > std::max(c[(k + 1) % 3], c[(k + 2) % 3]) + 100;
  };
  const unsigned char* left = MiddleOfColumn(p, box.iMinX + inset);
  const unsigned char* right = MiddleOfColumn(p, box.iMaxX - inset);
  EXPECT_TRUE(leads(left, 0)) << "not red on the left: " << (int)left[0] << " " << (int)left[1] << " "
                              << (int)left[2];
  EXPECT_TRUE(leads(right, 2)) << "not blue on the right: " << (int)right[0] << " " << (int)right[1] << " "
                               << (int)right[2];
  const unsigned char* middle = MiddleOfColumn(p, (int)box.CentreX());
  EXPECT_TRUE(middle[0] > 40 && middle[2] > 40 && middle[1] < 0.3 * std::min(middle[0], middle[2]))
      << "not a blend of red and blue between the vertices: " << (int)middle[0] << " " << (int)middle[1]
      << " " << (int)middle[2];
}

// ---- cut-outs ----

// A sheet 2 wide and 2 high as glTF, facing +x so that its shadow falls
// broad on the ground beside it in the picture: two squares back to back
// (each pass sees the one facing it), textured green with a square hole in
// the middle (alpha 0), with the alpha mode given. With no thickness, light
// grazing it still passes the hole.
void WriteHoledSlab(const char* alphaMode) {
  WritePng("holed.png", 32, 32, [](int x, int y) {
    return x >= 8 && x < 24 && y >= 8 && y < 24 ? 0x00ff0000u : kHueRgba[kGreen];
  });
  std::vector<float> positions, uvs;
  std::vector<uint16_t> indices;
  for (int face = 4; face < 6; ++face) {  // the cube's +z and -z faces, both at x = 0
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
      const auto& c = kCubeFaces[face].fCorner[k];
      positions.insert(positions.end(), {0, c[1] + 1, -c[0]});  // turned to face +x
      uvs.insert(uvs.end(), {uv[k][0], uv[k][1]});
    }
    const uint16_t a = (uint16_t)(4 * (face - 4));
    indices.insert(indices.end(),
                   {a, (uint16_t)(a + 1), (uint16_t)(a + 2), a, (uint16_t)(a + 2), (uint16_t)(a + 3)});
  }
  std::string bin((const char*)positions.data(), positions.size() * 4);
  bin.append((const char*)uvs.data(), uvs.size() * 4);
  bin.append((const char*)indices.data(), indices.size() * 2);
  WriteText("slab.bin", bin);
  const std::string p = std::to_string(positions.size() * 4), u = std::to_string(uvs.size() * 4),
                    i = std::to_string(indices.size() * 2),
                    pu = std::to_string(positions.size() * 4 + uvs.size() * 4);
  WriteText(
      "slab.gltf",
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":2,"
      "\"material\":0}]}],"
      "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}},\"alphaMode\":\"" +
          std::string(alphaMode) +
          "\",\"alphaCutoff\":0.5}],"
          "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"holed.png\"}],"
          "\"buffers\":[{\"uri\":\"slab.bin\",\"byteLength\":" +
          std::to_string(bin.size()) + "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
          p + "},{\"buffer\":0,\"byteOffset\":" + p + ",\"byteLength\":" + u +
          "},{\"buffer\":0,\"byteOffset\":" + pu + ",\"byteLength\":" + i +
          "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":8,\"type\":\"VEC3\","
          "\"min\":[0,0,-1],\"max\":[0,2,1]},{\"bufferView\":1,\"componentType\":5126,\"count\":8,"
          "\"type\":\"VEC2\"},{\"bufferView\":2,\"componentType\":5123,\"count\":12,\"type\":\"SCALAR\"}]}");
}

// Ground pixels (grey in both pictures) that the cut-out lets the light
// reach: clearly brighter in the second picture than in the first.
long LitOnlyInSecond(const SPicture& first, const SPicture& second) {
  const auto grey = [](const unsigned char* c) {
    return std::max(c[0], std::max(c[1], c[2])) - std::min(c[0], std::min(c[1], c[2])) < 24;
  };
  long n = 0;
  for (size_t i = 0; i < first.vRgb.size() && i < second.vRgb.size(); i += 3) {
    const unsigned char *a = &first.vRgb[i], *b = &second.vRgb[i];
    if (grey(a) && grey(b) && Luminance(b) - Luminance(a) > 40) ++n;
  }
  return n;
}

// The hole shows through the sheet and through its shadow: where the light
// passes the hole, the ground is lit; the rest of the shadow stays.
TEST(ModelLooksTest, AlphaMaskCutsTheModelAndItsShadow) {
  ScratchDir dir;
  SPicture pictures[2];
  const char* modes[2] = {"OPAQUE", "MASK"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(modes[k]);
    WriteHoledSlab(modes[k]);
    Convert("slab.gltf", modes[k]);
    pictures[k] = Drawn(modes[k], true);
  }
  const long green[2] = {CountHues(pictures[0]).iPixels[kGreen], CountHues(pictures[1]).iPixels[kGreen]};
  EXPECT_LT(green[1], green[0] * 0.9) << "the sheet has no hole: " << green[1] << " of " << green[0];
  const long hole = LitOnlyInSecond(pictures[0], pictures[1]);
  EXPECT_GT(hole, 300) << "the shadow has no hole";
  EXPECT_LT(LitOnlyInSecond(pictures[1], pictures[0]), 30) << "the opaque sheet lets light through";
}

// ---- what goes wrong ----

// A box whose material is green with a white texture: shown green with the
// texture or without it.
void WriteGreenBox() {
  WritePng("white.png", 4, 4, [](int, int) { return 0xffffffffu; });
  const std::string obj = "mtllib green.mtl\nusemtl green\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  std::string v, faces;
  int n = 1;
  for (const SFace& f : kCubeFaces) {
    for (const auto& c : f.fCorner)
      v += "v " + std::to_string(c[0]) + " " + std::to_string(c[1] + 1) + " " + std::to_string(c[2]) + "\n";
    faces += "f " + std::to_string(n) + "/1 " + std::to_string(n + 1) + "/2 " + std::to_string(n + 2) +
             "/3 " + std::to_string(n + 3) + "/4\n";
    n += 4;
  }
  WriteText("green.obj", obj + v + faces);
  WriteText("green.mtl", "newmtl green\nKd 0 1 0\nmap_Kd white.png\n");
}

// A texture missing beside the model (the converter says so) or from the
// scene folder, or a FIFO there (the viewer says so, without waiting on it):
// one line naming it, and the model in its material's colour.
TEST(ModelLooksTest, MissingTextureGivesOneLineAndTheMaterialColour) {
  struct SCase {
    const char* sName;
    bool bBeforeConverting;
    const char* sNamed;
    bool bFifo;
  } cases[] = {{"beside the model", true, "white.png", false},
               {"in the scene folder", false, "texture-0.png", false},
               {"a FIFO in the scene folder", false, "texture-0.png", true}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    ScratchDir dir;
    WriteGreenBox();
    if (t.bBeforeConverting) unlink("white.png");
    const SProgramRun converted = ConvertWithLooks("green.obj", "green");
    ASSERT_EQ(converted.iStatus, 0) << converted.sErr;
    if (!t.bBeforeConverting) {
      ASSERT_EQ(unlink("green/texture-0.png"), 0);
      if (t.bFifo) {
        ASSERT_EQ(mkfifo("green/texture-0.png", 0644), 0);
      }
    }
    SPicture p;
    const SProgramRun drawn = DrawModelRun("green", 400, 300, false, p);
    ASSERT_EQ(drawn.iStatus, 0) << drawn.sErr;
    const std::vector<std::string> lines = Lines(converted.sErr + drawn.sErr);
    ASSERT_EQ(lines.size(), 1u) << converted.sErr + drawn.sErr;
    EXPECT_NE(lines[0].find(t.sNamed), std::string::npos) << lines[0];
    const SHueCount c = CountHues(p);
    EXPECT_GT(c.Share(kGreen, p), 0.05) << "the material's colour is not shown";
  }
}

// A damaged Materials.bin (or a FIFO in its place, which must not hang the
// viewer) or World.obj texture section: one line naming
// Materials.bin, and the model still shown, in light grey.
TEST(ModelLooksTest, DamagedLooksAreRefusedWithOneLineAndTheModelShown) {
  struct SCase {
    const char* sName;
    std::function<void()> fDamage;
  } cases[] = {
      {"cut short", [] { ASSERT_EQ(truncate("cube/Materials.bin", 10), 0); }},
      {"not a materials file",
       [] {
         std::string b = ReadFileBytes("cube/Materials.bin");
         b[0] = 'X';
         WriteText("cube/Materials.bin", b);
       }},
      {"a FIFO in its place",
       [] {
         ASSERT_EQ(unlink("cube/Materials.bin"), 0);
         ASSERT_EQ(mkfifo("cube/Materials.bin", 0644), 0);
       }},
      {"texture triangle beyond the texture vertices",
       [] {
         std::string w = ReadFileBytes("cube/World.obj");
         w.replace(w.size() - 4, 4, "\xff\xff\x00\x00", 4);
         WriteText("cube/World.obj", w);
       }},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    ScratchDir dir;
    WriteSixColourCube();
    Convert("cube.obj", "cube");
    t.fDamage();
    SPicture p;
    const SProgramRun run = DrawModelRun("cube", 400, 300, false, p);
    ASSERT_EQ(run.iStatus, 0) << run.sErr;
    const std::vector<std::string> lines = Lines(run.sErr);
    ASSERT_EQ(lines.size(), 1u) << run.sErr;
    EXPECT_NE(lines[0].find("Materials.bin"), std::string::npos) << lines[0];
    EXPECT_GT(NonSkyBox(p).iPixels, 10000) << "the model is not shown";
    const SHueCount c = CountHues(p);
    for (int h = 0; h < kHues; ++h)
      EXPECT_LT(c.Share(h, p), 0.001) << kHueNames[h] << " shown from damaged looks";
  }
}

// ---- thumbnails ----

// vantrel-thumbnail draws the model in its own looks, as vantrel-view does:
// the textured cube's top and front in their colours, the scan's red and
// blue vertices.
TEST(ModelLooksTest, ThumbnailShowsTheModelsLooks) {
  const struct {
    const char* sModel;
    std::function<void()> fWrite;
    std::vector<int> vHues;
  } cases[] = {{"cube.obj", WriteSixColourCube, {kBlue, kMagenta}},
               {"scan.ply", WriteScanPly, {kRed, kBlue}}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.sModel);
    ScratchDir dir;
    t.fWrite();
    SPicture p;
    const SProgramRun run = ThumbnailRun(t.sModel, 256, p);
    ASSERT_EQ(run.iStatus, 0) << run.sErr;
    const SHueCount c = CountHues(p);
    for (int h : t.vHues) EXPECT_GT(c.Share(h, p), 0.003) << kHueNames[h] << " is missing";
  }
}

// A ball of 2 x kColumns x kRows triangles (fewer at its poles, where the
// converter drops those of no area), as a PLY with red vertices on one half
// (longitudes 0 to 180 degrees) and blue ones on the other, or as an OBJ
// with a texture of a red and a blue half around it. Both have a seam at
// longitude 0, where the colour or the texture coordinate jumps.
const int kColumns = 300, kRows = 100;

void WriteBigBall(bool textured) {
  std::string vertices, faces;
  for (int i = 0; i <= kRows; ++i)
    for (int j = 0; j <= kColumns; ++j) {
      const double u = (double)j / kColumns, v = (double)i / kRows, longitude = 2 * M_PI * u,
                   latitude = M_PI * v;
      const std::string xyz = std::to_string(std::sin(latitude) * std::sin(longitude)) + " " +
                              std::to_string(1 + std::cos(latitude)) + " " +
                              std::to_string(std::sin(latitude) * std::cos(longitude));
      if (textured)
        vertices += "v " + xyz + "\nvt " + std::to_string(u) + " " + std::to_string(1 - v) + "\n";
      else
        vertices += xyz + (j < kColumns / 2 ? " 255 0 0\n" : " 0 0 255\n");
    }
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) {
      // Counter-clockwise from outside: down the latitude, then along it.
      const int a = i * (kColumns + 1) + j, b = a + kColumns + 1;
      const int triangles[2][3] = {{a, b, a + 1}, {a + 1, b, b + 1}};
      for (const auto& t : triangles) {
        faces += textured ? "f" : "3";
        for (int k : t)
          faces +=
              textured ? " " + std::to_string(k + 1) + "/" + std::to_string(k + 1) : " " + std::to_string(k);
        faces += "\n";
      }
    }
  if (textured) {
    WritePng("halves.png", 16, 4, [](int x, int) { return x < 8 ? kHueRgba[kRed] : kHueRgba[kBlue]; });
    WriteText("ball.mtl", "newmtl halves\nKd 1 1 1\nmap_Kd halves.png\n");
    WriteText("ball.obj", "mtllib ball.mtl\nusemtl halves\n" + vertices + faces);
    return;
  }
  WriteText("ball.ply", "ply\nformat ascii 1.0\nelement vertex " +
                            std::to_string((kRows + 1) * (kColumns + 1)) +
                            "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                            "property uchar green\nproperty uchar blue\nelement face " +
                            std::to_string(2 * kRows * kColumns) +
                            "\nproperty list uchar int vertex_indices\nend_header\n" + vertices + faces);
}

// Over the thumbnail's triangle budget, the ball is simplified for its
// thumbnail: its red and blue show as they do when it is drawn whole, in
// the same places.
TEST(ModelLooksTest, ThumbnailOfAModelOverTheBudgetKeepsItsColours) {
  const int size = 128;
  ASSERT_GT(2ull * kColumns * kRows, ThumbnailTriangleBudget(size));
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "texture" : "vertex colours");
    ScratchDir dir;
    WriteBigBall(textured);
    const std::string model = textured ? "ball.obj" : "ball.ply";
    SPicture thumbnail, whole;
    const SProgramRun run = ThumbnailRun(model, size, thumbnail);
    ASSERT_EQ(run.iStatus, 0) << run.sErr;
    Convert(model, "whole");
    const SProgramRun drawn = DrawModelRun("whole", size, size, true, whole);
    ASSERT_EQ(drawn.iStatus, 0) << drawn.sErr;
    const SHueCount a = CountHues(thumbnail), b = CountHues(whole);
    for (int h : {kRed, kBlue}) {
      SCOPED_TRACE(kHueNames[h]);
      // The texture's halves blend in linear light: the band between them
      // reads as red rather than blue further across.
      EXPECT_GT(b.iPixels[h], size * size / 30) << "the whole ball does not show it";
      EXPECT_NEAR(a.iPixels[h], b.iPixels[h], 0.1 * b.iPixels[h]);
      EXPECT_NEAR(a.fMeanX[h], b.fMeanX[h], 2);
      EXPECT_NEAR(a.fMeanY[h], b.fMeanY[h], 2);
    }
  }
}

}  // namespace
