// Model mode's surfaces as a user sees them: scenes written here as
// World.obj and Materials.bin (the converter's output, with every material
// field set as the test needs), drawn by the real vantrel --model with
// --screenshot and no display, and measured in the PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"
#include "ModelRuns.h"
#include "ModelSurfaces.h"
#include "TestSupport.h"
#include "WorldFile.h"

namespace {

// ---- scenes ----

// Triangles with their own texture vertices (one per corner) and a
// material run per part.
struct SScene {
  std::vector<float> vVertices, vTexCoords;
  std::vector<uint32_t> vIndices;
  SMaterials sMaterials;

  void Run(uint32_t triangles, uint32_t material) { sMaterials.vRuns.push_back({triangles, material}); }

  // A quad, corners counter-clockwise seen from the side it faces, its
  // texture from (0, 0) at the first corner to (1, 1) at the third.
  void Quad(const float (&corners)[4][3], uint32_t material) {
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t first = (uint32_t)(vVertices.size() / 3);
    for (int k = 0; k < 4; ++k) {
      vVertices.insert(vVertices.end(), corners[k], corners[k] + 3);
      vTexCoords.insert(vTexCoords.end(), uv[k], uv[k] + 2);
    }
    vIndices.insert(vIndices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    Run(2, material);
  }

  // A box round (cx, cy, cz) of half-sizes h, its faces (as kCubeFaces)
  // drawn with `materials[face]`, a face with a negative one left open.
  void Box(const float (&centre)[3], const float (&half)[3], const int (&materials)[6]) {
    for (int face = 0; face < 6; ++face) {
      if (materials[face] < 0) continue;
      float corners[4][3];
      for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a) corners[k][a] = centre[a] + half[a] * kCubeFaces[face].fCorner[k][a];
      Quad(corners, (uint32_t)materials[face]);
    }
  }

  void Sphere(uint32_t material) {
    const SMesh mesh = SphereMesh(48, 96, 1.0);
    const uint32_t first = (uint32_t)(vVertices.size() / 3);
    vVertices.insert(vVertices.end(), mesh.vVertices.begin(), mesh.vVertices.end());
    vTexCoords.resize(vVertices.size() / 3 * 2, 0.0f);
    for (uint32_t i : mesh.vIndices) vIndices.push_back(first + i);
    Run((uint32_t)(mesh.vIndices.size() / 3), material);
  }

  void Write(const std::string& folder) const {
    ScratchWrite(folder, "World.obj", EncodeWorld(vVertices, vIndices, vTexCoords, vIndices));
    ScratchWrite(folder, "Materials.bin", EncodeMaterials(sMaterials));
  }

  static void ScratchWrite(const std::string& folder, const std::string& name,
                           const std::vector<unsigned char>& bytes) {
    mkdir(folder.c_str(), 0755);
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f) << folder << "/" << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

SMaterial Plain(float r, float g, float b, float roughness = 0.6f, float metal = 0) {
  SMaterial m;
  m.fColour[0] = r;
  m.fColour[1] = g;
  m.fColour[2] = b;
  m.fRoughness = roughness;
  m.fMetallic = metal;
  return m;
}

const int kSize[2] = {400, 300};

SPicture Drawn(const std::string& folder, bool ground = false) {
  SPicture picture;
  const SProgramRun run = DrawModelRun(folder, kSize[0], kSize[1], ground, picture);
  EXPECT_EQ(run.iStatus, 0) << run.sErr;
  EXPECT_EQ(run.sErr, "");
  return picture;
}

SPicture DrawnScene(const SScene& scene, const std::string& folder, bool ground = false) {
  scene.Write(folder);
  return Drawn(folder, ground);
}

// Whether a pixel is the background of a picture drawn without the ground:
// the sky's colour exactly (IsSky allows for the haze, and takes light
// greys for sky).
bool IsBackground(const unsigned char* c) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(c[k] - (int)(kModelSky[k] * 255 + 0.5f)) > 2) return false;
  return true;
}

// The model's pixels (drawn without the ground) at least `inset` pixels
// inside its outline, where the edge's blend with the sky is gone.
std::vector<const unsigned char*> Inside(const SPicture& p, int inset) {
  std::vector<const unsigned char*> pixels;
  for (int y = inset; y < p.iHeight - inset; ++y)
    for (int x = inset; x < p.iWidth - inset; ++x) {
      bool inside = true;
      for (int d = -inset; d <= inset && inside; d += inset)
        for (int e = -inset; e <= inset && inside; e += inset) inside = !IsBackground(p.Pixel(x + d, y + e));
      if (inside) pixels.push_back(p.Pixel(x, y));
    }
  return pixels;
}

double Lightest(const std::vector<const unsigned char*>& pixels, double& darkest) {
  double lightest = 0;
  darkest = 255;
  for (const unsigned char* c : pixels) {
    lightest = std::max(lightest, Luminance(c));
    darkest = std::min(darkest, Luminance(c));
  }
  return lightest;
}

// The tone map and sRGB encoding the viewer ends with, 0 to 255.
double Shown(double linear) {
  const double k = kModelToneKnee, over = std::max(0.0, linear - k) / (1 - k);
  const double mapped = std::min(linear, k) + (1 - k) * over / (1 + over);
  const double encoded = mapped <= 0.0031308 ? 12.92 * mapped : 1.055 * std::pow(mapped, 1 / 2.4) - 0.055;
  return 255 * encoded;
}

double Decoded(double srgb) {
  const double c = srgb / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// ---- light ----

// A white diffuse sphere shows every side a model can turn to the default
// camera: none is near-black (the environment lights what the light does
// not reach), and the side facing the light stays just below white.
// In linear units the darkest side gets about the sky's light (0.16 to
// 0.19), the brightest kModelSunLight and the sky's: shown 123 and 247.
const double kWhiteDarkest = 110;
const double kWhiteBrightestLeast = 235;
const double kWhiteBrightestMost = 252;

TEST(ModelSurfacesTest, WhiteDiffuseModelIsNeverNearBlackNorWhite) {
  ScratchDir dir;
  SScene scene;
  scene.sMaterials.vMaterials.push_back(Plain(1, 1, 1, 1.0f));
  scene.Sphere(0);
  const SPicture p = DrawnScene(scene, "white");
  double darkest = 0;
  const double lightest = Lightest(Inside(p, 3), darkest);
  EXPECT_GT(darkest, kWhiteDarkest);
  EXPECT_GT(lightest, kWhiteBrightestLeast);
  EXPECT_LT(lightest, kWhiteBrightestMost);
}

// ---- materials ----

// The highlight of a dark sphere: its pixels brighter than halfway from the
// sphere's darkest to its lightest. Rougher, the light spreads wider.
long HighlightPixels(const SPicture& p) {
  const std::vector<const unsigned char*> pixels = Inside(p, 2);
  double darkest = 0;
  const double lightest = Lightest(pixels, darkest);
  long n = 0;
  for (const unsigned char* c : pixels) n += Luminance(c) > (darkest + lightest) / 2;
  return n;
}

TEST(ModelSurfacesTest, HighlightWidensFromPolishedToRough) {
  ScratchDir dir;
  long last = 0;
  for (float roughness : {0.05f, 0.15f, 0.3f, 0.5f}) {
    SCOPED_TRACE("roughness " + std::to_string(roughness));
    SScene scene;
    scene.sMaterials.vMaterials.push_back(Plain(0.02f, 0.02f, 0.02f, roughness));
    scene.Sphere(0);
    const long highlight = HighlightPixels(DrawnScene(scene, "sphere"));
    EXPECT_GT(highlight, 0);
    EXPECT_GT(highlight, last * 2) << "no wider than the smoother sphere's " << last;

    last = highlight;
  }
}

// The lightest pixel of the picture: the highlight's middle.
const unsigned char* Brightest(const SPicture& p) {
  const std::vector<const unsigned char*> pixels = Inside(p, 2);
  const auto sum = [](const unsigned char* c) { return c[0] + c[1] + c[2]; };
  const unsigned char* best = pixels.empty() ? p.Pixel(0, 0) : pixels[0];
  for (const unsigned char* c : pixels)
    if (sum(c) > sum(best)) best = c;
  return best;
}

// A metal reflects in its own colour; a dielectric's reflection is white
// over its colour. The metal, with no diffuse light at all, still shows
// its colour everywhere: it reflects the environment.
TEST(ModelSurfacesTest, MetalHighlightTakesItsColourAndDielectricsStayWhite) {
  ScratchDir dir;
  struct SCase {
    const char* sName;
    float fMetal;
    bool bRedHighlight;
  } cases[] = {{"metal", 1, true}, {"dielectric", 0, false}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    SScene scene;
    scene.sMaterials.vMaterials.push_back(Plain(0.9f, 0, 0, 0.3f, t.fMetal));
    scene.Sphere(0);
    const SPicture p = DrawnScene(scene, t.sName);
    const unsigned char* h = Brightest(p);
    SCOPED_TRACE("highlight " + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " +
                 std::to_string(h[2]));
    if (t.bRedHighlight) {
      EXPECT_GT(h[0], 200);
      EXPECT_LT(h[1], 0.35 * h[0]);
    } else {
      EXPECT_GT(h[1], 200);
      EXPECT_GT(h[2], 200);
    }
    long dark = 0;
    const std::vector<const unsigned char*> pixels = Inside(p, 2);
    for (const unsigned char* c : pixels) dark += c[0] < 60;
    EXPECT_LT(dark, (long)pixels.size() / 100) << "red below 60 in " << dark << " of " << pixels.size();
  }
}

// A slab whose top faces up to the light, the rest blue.
SScene Slab(const SMaterial& top) {
  SScene scene;
  scene.sMaterials.vMaterials = {top, Plain(0.02f, 0.02f, 0.6f)};
  scene.Box({0, 0.1f, 0}, {2, 0.1f, 2}, {1, 1, 0, 1, 1, 1});
  return scene;
}

// The top's pixels: neither sky nor the sides' blue, in the middle of the top.
std::vector<double> TopLuminances(const SPicture& p) {
  std::vector<double> top;
  for (const unsigned char* c : Inside(p, 4))
    if (!(c[2] > 2 * c[0] && c[2] > 2 * c[1])) top.push_back(Luminance(c));
  return top;
}

double Spread(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double mean = 0, square = 0;
  for (double x : v) mean += x;
  mean /= v.size();
  for (double x : v) square += (x - mean) * (x - mean);
  return std::sqrt(square / v.size());
}

// A normal map of ridges across u: the normal tilted +-40 degrees towards
// u in alternate bands, as a tangent-space map stores it.
void WriteRidges(const std::string& path) {
  const int tilt = (int)(127 * std::sin(40 * kPi / 180)), up = (int)(127 * std::cos(40 * kPi / 180));
  WritePng(path, 64, 64, [&](int x, int) {
    const int u = 128 + ((x / 8) % 2 ? tilt : -tilt);
    return (uint32_t)u << 24 | 128u << 16 | (uint32_t)(128 + up) << 8 | 255u;
  });
}

// The light meets the slab's top at 55 degrees: ridges turned to it and
// from it shade differently, where the plain top is even.
TEST(ModelSurfacesTest, NormalMapShowsReliefWhereThePlainSurfaceIsEven) {
  ScratchDir dir;
  mkdir("ridged", 0755);
  WriteRidges("ridged/ridges.png");
  SMaterial ridged = Plain(0.8f, 0.35f, 0.05f, 0.9f);
  ridged.sTextures[kSlotNormal] = "ridges.png";
  ridged.sUses[kSlotNormal].fScale[0] = ridged.sUses[kSlotNormal].fScale[1] = 4;
  const double plain = Spread(TopLuminances(DrawnScene(Slab(Plain(0.8f, 0.35f, 0.05f, 0.9f)), "plain")));
  const double relief = Spread(TopLuminances(DrawnScene(Slab(ridged), "ridged")));
  EXPECT_LT(plain, 6) << "the plain top is not even";
  EXPECT_GT(relief, 10) << "the ridges do not show (the plain top's spread is " << plain << ")";
}

// A black cube glows with its emission, the factor alone or times its
// (sRGB) texture, whatever the light does.
TEST(ModelSurfacesTest, EmissiveBlackCubeGlows) {
  ScratchDir dir;
  struct SCase {
    const char* sName;
    float fEmissive;
    bool bTexture;
    double fLeast, fMost;  // the cube's mean luminance
  } cases[] = {
      {"dark", 0, false, 0, 70},
      {"factor", 4, false, 240, 256},
      {"factor times a mid-grey texture", 1, true, Shown(Decoded(128)) - 10, Shown(Decoded(128)) + 25},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    mkdir(t.sName, 0755);
    WritePng(std::string(t.sName) + "/glow.png", 4, 4, [](int, int) { return 0x808080ffu; });
    SMaterial black = Plain(0, 0, 0, 1.0f);
    for (float& e : black.fEmissive) e = t.fEmissive;
    if (t.bTexture) black.sTextures[kSlotEmissive] = "glow.png";
    SScene scene;
    scene.sMaterials.vMaterials.push_back(black);
    scene.Box({0, 1, 0}, {1, 1, 1}, {0, 0, 0, 0, 0, 0});
    const SPicture picture = DrawnScene(scene, t.sName);  // the pixels point into it
    const std::vector<const unsigned char*> pixels = Inside(picture, 3);
    ASSERT_FALSE(pixels.empty());
    double mean = 0;
    for (const unsigned char* c : pixels) mean += Luminance(c) / pixels.size();
    EXPECT_GE(mean, t.fLeast);
    EXPECT_LE(mean, t.fMost);
  }
}

// ---- sides and see-through surfaces ----

// A box open at the front (+z, towards the camera), its inside seen
// through the opening: a single-sided box shows only its outside faces
// (the sky shows through the opening), a double-sided one its back wall's
// inside too, not dark.
TEST(ModelSurfacesTest, OnlyDoubleSidedSurfacesShowFromBehind) {
  ScratchDir dir;
  struct SCase {
    const char* sName;
    bool bDoubleSided;
  } cases[] = {{"single", false}, {"double", true}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    SScene scene;
    SMaterial green = Plain(0.1f, 0.7f, 0.1f);
    green.bDoubleSided = t.bDoubleSided;
    scene.sMaterials.vMaterials.push_back(green);
    scene.Box({0, 1, 0}, {1, 1, 1}, {0, 0, 0, 0, -1, 0});
    const SPicture p = DrawnScene(scene, t.sName);
    const SPixelBox box = NonSkyBox(p);
    // The middle of the opening, below the top's edge.
    const unsigned char* c = p.Pixel((int)box.CentreX(), box.iMinY + box.Height() * 2 / 3);
    SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
    if (t.bDoubleSided) {
      EXPECT_FALSE(IsBackground(c));
      EXPECT_GT(c[1], 80) << "the inside is drawn dark";
    } else {
      EXPECT_TRUE(IsBackground(c));
    }
  }
}

// A half-transparent red pane in front of a blue box, listed before it:
// drawn after it, blended over it, purple; opaque, red.
TEST(ModelSurfacesTest, SeeThroughPaneBlendsOverWhatIsBehind) {
  ScratchDir dir;
  struct SCase {
    const char* sName;
    int iAlphaMode;
    bool bPurple;
  } cases[] = {{"blend", kAlphaBlend, true}, {"opaque", kAlphaOpaque, false}};
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    SScene scene;
    SMaterial pane = Plain(1, 0, 0, 0.6f);
    pane.fColour[3] = 0.5f;
    pane.iAlphaMode = t.iAlphaMode;
    scene.sMaterials.vMaterials = {pane, Plain(0, 0, 1)};
    const float corners[4][3] = {{-1.5f, 0, 2}, {1.5f, 0, 2}, {1.5f, 2.5f, 2}, {-1.5f, 2.5f, 2}};
    scene.Quad(corners, 0);
    scene.Box({0, 1, 0}, {1, 1, 1}, {1, 1, 1, 1, 1, 1});
    const SPicture p = DrawnScene(scene, t.sName);
    const SPixelBox box = NonSkyBox(p);
    const unsigned char* c = p.Pixel((int)box.CentreX(), (int)box.CentreY());
    SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
    EXPECT_GT(c[0], 80);
    EXPECT_LT(c[1], 60);
    if (t.bPurple)
      EXPECT_GT(c[2], 80);
    else
      EXPECT_LT(c[2], 40);
  }
}

// ---- textures ----

// A wall facing the camera, its texture red on the left half and blue on
// the right; the runs of colour across it, left to right.
std::vector<char> RunsAcross(const SPicture& p) {
  const SPixelBox box = NonSkyBox(p);
  std::vector<char> runs;
  const int y = (int)box.CentreY();
  for (int x = box.iMinX + 2; x <= box.iMaxX - 2; ++x) {
    const unsigned char* c = p.Pixel(x, y);
    const char hue = c[0] > 2 * c[2] + 30 ? 'r' : c[2] > 2 * c[0] + 30 ? 'b' : 0;
    if (hue && (runs.empty() || runs.back() != hue)) runs.push_back(hue);
  }
  return runs;
}

TEST(ModelSurfacesTest, TextureTransformMovesTheTexture) {
  ScratchDir dir;
  struct SCase {
    const char* sName;
    float fOffsetU, fScaleU, fRotation;
    std::string sRuns;
  } cases[] = {
      {"as it is", 0, 1, 0, "rb"},
      {"moved half across", 0.5f, 1, 0, "br"},
      {"twice across", 0, 2, 0, "rbrb"},
      {"turned half round", 0, 1, (float)kPi, "br"},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    mkdir(t.sName, 0755);
    WritePng(std::string(t.sName) + "/halves.png", 16, 4,
             [](int x, int) { return x < 8 ? 0xff0000ffu : 0x0000ffffu; });
    SMaterial wall = Plain(1, 1, 1);
    wall.sTexture = "halves.png";
    wall.sUses[kSlotBaseColour].fOffset[0] = t.fOffsetU;
    wall.sUses[kSlotBaseColour].fScale[0] = t.fScaleU;
    wall.sUses[kSlotBaseColour].fRotation = t.fRotation;
    SScene scene;
    scene.sMaterials.vMaterials = {wall, Plain(0.5f, 0.5f, 0.5f)};
    scene.Box({0, 1, 0}, {2, 1, 0.1f}, {1, 1, 1, 1, 0, 1});
    const std::vector<char> runs = RunsAcross(DrawnScene(scene, t.sName));
    EXPECT_EQ(std::string(runs.begin(), runs.end()), t.sRuns);
  }
}

// A mid-grey texture (sRGB 128, 0.216 linear) on the slab's top: it shows
// as the same grey given as the material's linear colour, and as the tone
// map predicts for a diffuse surface the light meets at about 55 degrees
// with the sky's light, within 8 of 255 (the highlight's and the
// environment's reflections add about 3).
TEST(ModelSurfacesTest, SrgbTextureIsDecodedBeforeItIsLit) {
  ScratchDir dir;
  mkdir("textured", 0755);
  WritePng("textured/grey.png", 4, 4, [](int, int) { return 0x808080ffu; });
  SMaterial textured = Plain(1, 1, 1, 1.0f);
  textured.sTexture = "grey.png";
  const float linear = (float)Decoded(128);
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / v.size();
  };
  const double fromTexture = mean(TopLuminances(DrawnScene(Slab(textured), "textured")));
  const double fromColour =
      mean(TopLuminances(DrawnScene(Slab(Plain(linear, linear, linear, 1.0f)), "colour")));
  const double sky = (kModelSkyLight[0] * 0.299 + kModelSkyLight[1] * 0.587 + kModelSkyLight[2] * 0.114);
  const double predicted = Shown(linear * (kModelSunLight * std::sin(55 * kPi / 180) + sky));
  EXPECT_NEAR(fromTexture, fromColour, 3);
  EXPECT_NEAR(fromTexture, predicted, 8);
}

// ---- the texture transform's matrix ----

// Materials.bin's transform, in World.obj's coordinates: uv' = T(offset)
// R(-rotation) S(scale) uv (the converter has already turned glTF's into
// these; turning it again would move the texture the wrong way in v).
TEST(ModelSurfacesTest, TextureTransformMatrixFollowsTheMaterialsFile) {
  struct SCase {
    const char* sName;
    STextureUse sUse;
    float fIn[2], fOut[2];
  } cases[] = {
      {"none", {0, {0, 0}, {1, 1}, 0}, {0.25f, 0.75f}, {0.25f, 0.75f}},
      {"offset", {0, {0.5f, 0.25f}, {1, 1}, 0}, {0.1f, 0.6f}, {0.6f, 0.85f}},
      {"scale", {0, {0, 0}, {2, 3}, 0}, {0.25f, 0.75f}, {0.5f, 2.25f}},
      // A quarter turn: (u, v) -> (v, -u).
      {"rotation", {0, {0, 0}, {1, 1}, (float)(kPi / 2)}, {0.25f, 0.75f}, {0.75f, -0.25f}},
      {"all", {0, {0.5f, 0.25f}, {2, 3}, (float)(kPi / 2)}, {0.25f, 0.75f}, {2.75f, -0.25f}},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    float m[9];
    TextureTransformMatrix(t.sUse, m);
    const float u = m[0] * t.fIn[0] + m[3] * t.fIn[1] + m[6];
    const float v = m[1] * t.fIn[0] + m[4] * t.fIn[1] + m[7];
    EXPECT_NEAR(u, t.fOut[0], 1e-5);
    EXPECT_NEAR(v, t.fOut[1], 1e-5);
    EXPECT_NEAR(m[2] * t.fIn[0] + m[5] * t.fIn[1] + m[8], 1, 1e-6);
  }
}

}  // namespace
