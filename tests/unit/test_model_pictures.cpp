// Model mode's first picture as a user sees it: small models made here,
// converted with the real vantrel-convert, drawn by the real vantrel with
// --screenshot and no display at all (headless EGL), and measured in the PNG
// it leaves. With --no-ground the background is the plain sky, so the model
// is every pixel that is not sky.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include <vector>

#include "Config.h"
#include "CpGl.h"
#include "ModelFixtures.h"
#include "ModelRuns.h"
#include "TestSupport.h"

namespace {

struct SSize {
  int iWidth, iHeight;
};

std::string SizeName(SSize size) { return std::to_string(size.iWidth) + "x" + std::to_string(size.iHeight); }

// The model's picture without the ground, and the box of its pixels.
SPixelBox ModelBoxIn(const std::string& folder, SSize size, SPicture& picture) {
  std::string error;
  if (!DrawModel(folder, size.iWidth, size.iHeight, false, picture, error)) {
    ADD_FAILURE() << error;
    return SPixelBox();
  }
  EXPECT_EQ(picture.iWidth, size.iWidth);
  EXPECT_EQ(picture.iHeight, size.iHeight);
  const SPixelBox box = NonSkyBox(picture);
  EXPECT_GT(box.iPixels, 0) << "the picture is all sky";
  return box;
}

// The ground's tests look at these models, each at 640 x 480.
const char* const kGroundTestKinds[] = {"sphere", "car", "tall"};
const SSize kGroundTestSize{640, 480};

// The model `kind` made in a folder of that name and changed there by
// `prepare` (when given), then drawn alone (`box` the box of its pixels) and
// on its ground.
bool DrawAloneAndOnGround(const char* kind, void (*prepare)(const std::string& folder), SPicture& alone,
                          SPixelBox& box, SPicture& onGround) {
  std::string error;
  if (!MakeModelFolder(kind, kind, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  if (prepare) prepare(kind);
  box = ModelBoxIn(kind, kGroundTestSize, alone);
  if (!DrawModel(kind, kGroundTestSize.iWidth, kGroundTestSize.iHeight, true, onGround, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return !testing::Test::HasFatalFailure();
}

// `check(alone, box, onGround)` for each of kGroundTestKinds, drawn by
// DrawAloneAndOnGround.
template <class Check>
void CheckEachModelOnGround(void (*prepare)(const std::string& folder), Check check) {
  ScratchDir dir;
  for (const char* kind : kGroundTestKinds) {
    SCOPED_TRACE(kind);
    SPicture alone, onGround;
    SPixelBox box;
    if (!DrawAloneAndOnGround(kind, prepare, alone, box, onGround)) return;
    check(alone, box, onGround);
  }
}

// A sphere seen from anywhere has a round outline: a projection stretched to
// the window's shape, or one that ignored a tall window, makes it an ellipse.
TEST(ModelPictureTest, SphereIsRoundAtEveryAspect) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(MakeModelFolder("sphere", "sphere", error)) << error;
  for (SSize size : {SSize{1024, 768}, SSize{400, 800}}) {
    SCOPED_TRACE(SizeName(size));
    SPicture picture;
    const SPixelBox box = ModelBoxIn("sphere", size, picture);
    const double ratio = (double)box.Width() / box.Height();
    EXPECT_NEAR(ratio, 1.0, 0.03) << "the sphere's box is " << box.Width() << " x " << box.Height()
                                  << " pixels";
  }
}

// The first picture frames the model: kModelFill of the picture in the
// direction it meets first, centred, whatever the model's shape and the
// window's.
TEST(ModelPictureTest, FramesAndCentresEveryShape) {
  ScratchDir dir;
  const SSize sizes[] = {{640, 360}, {300, 500}};
  for (const char* kind : {"tall", "car", "strip"}) {
    std::string error;
    ASSERT_TRUE(MakeModelFolder(kind, kind, error)) << error;
    for (SSize size : sizes) {
      SCOPED_TRACE(std::string(kind) + " at " + SizeName(size));
      SPicture picture;
      const SPixelBox box = ModelBoxIn(kind, size, picture);
      const double across = (double)box.Width() / size.iWidth, down = (double)box.Height() / size.iHeight;
      // A pixel either way at each edge, in the smaller picture's fraction.
      EXPECT_NEAR(std::max(across, down), kModelFill, 0.01)
          << "the model's box fills " << across << " of the width, " << down << " of the height";
      EXPECT_NEAR(box.CentreX() / size.iWidth, 0.5, 0.01) << "left " << box.iMinX << ", right " << box.iMaxX;
      EXPECT_NEAR(box.CentreY() / size.iHeight, 0.5, 0.01) << "top " << box.iMinY << ", bottom " << box.iMaxY;
    }
  }
}

// A flat 2-D mesh, a cut-out shape 2 wide and 3 long, is first seen face-on
// (from straight above, as it lies on the ground face up), filling the
// picture as any model does and in its own proportions, not as a sliver
// seen edgewise. Lying in its file, or standing facing +z as a figure drawn
// upright in a y-up OBJ is (the converter lays an open surface face up).
TEST(ModelPictureTest, FlatMeshIsSeenFaceOn) {
  ScratchDir dir;
  const SSize size{640, 480};
  const double across = 2, along = 3;
  for (bool standing : {false, true}) {
    SCOPED_TRACE(standing ? "standing in its file" : "lying in its file");
    SMesh mesh = DiscMesh(across, along, 48);
    if (standing)  // turned about x: +y to +z, its length along y
      for (size_t i = 0; i < mesh.vVertices.size(); i += 3) {
        const float z = mesh.vVertices[i + 2];
        mesh.vVertices[i + 2] = mesh.vVertices[i + 1];
        mesh.vVertices[i + 1] = -z;
      }
    const std::string folder = standing ? "standing" : "lying";
    std::string error;
    ASSERT_TRUE(MakeMeshFolder(mesh, folder, folder, error)) << error;
    SPicture picture;
    const SPixelBox box = ModelBoxIn(folder, size, picture);
    const double wide = (double)box.Width() / size.iWidth, high = (double)box.Height() / size.iHeight;
    EXPECT_GE(std::max(wide, high), 0.55) << wide << " of the width, " << high << " of the height";
    EXPECT_LE(std::max(wide, high), 0.85) << wide << " of the width, " << high << " of the height";
    EXPECT_NEAR((double)box.Width() / box.Height(), across / along, 0.05)
        << "the shape's box is " << box.Width() << " x " << box.Height() << " pixels";
  }
}

// ---- the ground and the shadow ----

// Nothing the viewer draws outside the model is this dark: only a hole in
// the picture (a clipped ground, a black background) is.
const double kBlack = 20;
// Down the middle of the picture the far ground fades into the sky: a row
// never differs from the next by as much as the ground's cut edge against
// the sky does (40 or more at this size; the fade's steepest step about 20).
const double kLargestFadeStep = 30;

// The first picture has the ground under the model with the model's shadow
// beside it, in view; the ground fades into the sky before its edge, and no
// part of the picture is a black hole.
TEST(ModelPictureTest, ShadowLiesBesideTheModelOnAGroundWithoutEdge) {
  CheckEachModelOnGround(nullptr, [](const SPicture& alone, const SPixelBox& box, const SPicture& picture) {
    const std::vector<bool> model = ModelMask(alone, 3);

    for (int x = 0; x < picture.iWidth; ++x) ASSERT_TRUE(IsSky(picture.Pixel(x, 0))) << "top row, x " << x;
    long black = 0;
    for (int y = 0; y < picture.iHeight; ++y)
      for (int x = 0; x < picture.iWidth; ++x)
        black += !model[(size_t)y * picture.iWidth + x] && Luminance(picture.Pixel(x, y)) < kBlack;
    EXPECT_EQ(black, 0) << "black pixels outside the model";

    double largestStep = 0;
    for (int y = 0; y + 1 < box.iMinY - 3; ++y) {
      const double step = std::fabs(Luminance(picture.Pixel(picture.iWidth / 2, y + 1)) -
                                    Luminance(picture.Pixel(picture.iWidth / 2, y)));
      largestStep = std::max(largestStep, step);
    }
    EXPECT_LT(largestStep, kLargestFadeStep) << "a hard edge above the model, down the middle";

    const long shadow = ShadowBeside(picture, model, box);
    EXPECT_GT(shadow, 0.02 * box.Width() * box.Height())
        << shadow << " shadowed ground pixels beside a model box of " << box.Width() << " x " << box.Height();
  });
}

// A thin line across the ground is this much darker than the ground two
// pixels to either side of it (the one the light's far plane drew was 4 to
// 28 darker at 640 x 480); the light and the haze change a plain ground by
// less than a level over four pixels.
const double kThinLineDip = 4;
// The model's and its shadow's soft edges are left out this far.
const int kModelEdgeGrow = 3;
const int kShadowEdgeGrow = 4;

// The folder's ground made one plain grey (tex2.bmp from a one-colour image,
// by the converter), so that only the light and the haze vary across it.
void MakeGroundPlain(const std::string& folder) {
  const int side = 8;
  const std::vector<unsigned char> grey(side * side * 3, 150);
  ASSERT_TRUE(stbi_write_png("plain.png", side, side, 3, grey.data(), side * 3));
  const SProgramRun run = RunConverter({"--texture", "plain.png", folder + "/tex2.bmp"});
  ASSERT_EQ(run.iStatus, 0) << run.sErr;
}

// No thin dark line crosses the ground: where neither the model nor its
// shadow is, the ground is lit evenly, even where it leaves the light's
// view.
TEST(ModelPictureTest, GroundHasNoThinLineBesideTheModel) {
  CheckEachModelOnGround(
      MakeGroundPlain, [](const SPicture& alone, const SPixelBox&, const SPicture& picture) {
        std::vector<bool> excluded = ModelMask(alone, kModelEdgeGrow);
        const std::vector<bool> shadow =
            Grown(ShadowMask(picture, excluded), picture.iWidth, picture.iHeight, kShadowEdgeGrow);
        for (size_t i = 0; i < excluded.size(); ++i) excluded[i] = excluded[i] || shadow[i];
        EXPECT_EQ(ThinDarkPixels(picture, excluded, kThinLineDip), 0)
            << "pixels of a thin dark line on the ground";
      });
}

// ---- the surface ----

// Across the lit side of a smoothly shaded sphere 400 pixels wide the
// brightness changes about 5 levels a pixel at most; where two flat faces
// meet at an edge (a coarse sphere's, a box's) it jumps by 60 or more, and
// a box whose edges are smoothed away still steps by about 30 where its
// faces' fans meet.
const double kSmoothStep = 12, kEdgeStep = 45;
// A coarse sphere's faces meet at about 45 degrees, not a box's 90: on its
// lit side, in the tone map's shoulder, its edges step by about 38.
const double kFacetStep = 30;
const double kLitShare = 1.0 / 3;

// Whether the pixel and every pixel within `margin` of it are the model's:
// away from its outline, where the sky's edge makes steps of its own.
bool Inside(const SPicture& picture, int x, int y, int margin) {
  for (int dy = -margin; dy <= margin; ++dy)
    for (int dx = -margin; dx <= margin; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= picture.iWidth || py >= picture.iHeight || IsSky(picture.Pixel(px, py)))
        return false;
    }
  return true;
}

// The largest step in brightness from a pixel of the model to the next one
// right or down, both well inside its outline and among the `share` of its
// pixels that are brightest (the light's side: where the light grazes a
// coarse model, its flat faces shadow themselves in stripes): a few levels
// across a smoothly shaded surface, tens where two flat faces meet at an
// edge.
double LargestStepInside(const SPicture& picture, double share) {
  const int margin = 3;
  std::vector<double> inside;
  for (int y = 0; y < picture.iHeight; ++y)
    for (int x = 0; x < picture.iWidth; ++x)
      if (Inside(picture, x, y, margin)) inside.push_back(Luminance(picture.Pixel(x, y)));
  if (inside.empty()) return 0;
  const size_t darker = (size_t)((double)inside.size() * (1 - share));
  std::nth_element(inside.begin(), inside.begin() + darker, inside.end());
  const double bright = inside[darker];
  const auto lit = [&](int x, int y) {
    return Inside(picture, x, y, margin) && Luminance(picture.Pixel(x, y)) >= bright;
  };
  double largest = 0;
  for (int y = 0; y + 1 < picture.iHeight; ++y)
    for (int x = 0; x + 1 < picture.iWidth; ++x) {
      if (!lit(x, y)) continue;
      const double here = Luminance(picture.Pixel(x, y));
      if (lit(x + 1, y)) largest = std::max(largest, std::fabs(Luminance(picture.Pixel(x + 1, y)) - here));
      if (lit(x, y + 1)) largest = std::max(largest, std::fabs(Luminance(picture.Pixel(x, y + 1)) - here));
    }
  return largest;
}

Vector3f CornerOf(const SMesh& mesh, size_t corner) {
  const uint32_t j = mesh.vIndices[corner];
  return Vector3f(mesh.vVertices[3 * j], mesh.vVertices[3 * j + 1], mesh.vVertices[3 * j + 2]);
}

// A coarse sphere as a Wavefront OBJ with `vn` normals, converted with its
// looks: each corner's normal pointing out from the centre (smooth), or
// its face's (faceted). False, with `error`, when it does not convert.
bool ConvertSphereWithNormals(const std::string& folder, bool faceted, std::string& error) {
  const SMesh sphere = SphereMesh(6, 8, 1.0);
  // Painted green, whose steps show in brightness most: a lit light grey
  // would pass for sky, and a light colour's lit side lies in the tone
  // map's shoulder, where steps are compressed.
  std::ofstream(folder + ".mtl") << "newmtl green\nKd 0.1 0.55 0.1\n";
  std::string obj = "mtllib " + folder + ".mtl\nusemtl green\n";
  for (size_t k = 0; k < sphere.vVertices.size(); k += 3)
    obj += "v " + std::to_string(sphere.vVertices[k]) + " " + std::to_string(sphere.vVertices[k + 1]) + " " +
           std::to_string(sphere.vVertices[k + 2]) + "\n";
  for (size_t c = 0; c < sphere.vIndices.size(); ++c) {
    const size_t first = c - c % 3;
    Vector3f normal = CornerOf(sphere, c);
    if (faceted) {
      Vector3f a = CornerOf(sphere, first), b = CornerOf(sphere, first + 1), d = CornerOf(sphere, first + 2);
      normal = (b - a).CrossProduct(d - a);
    }
    obj += "vn " + std::to_string(normal.x) + " " + std::to_string(normal.y) + " " +
           std::to_string(normal.z) + "\n";
  }
  for (size_t c = 0; c < sphere.vIndices.size(); c += 3) {
    obj += "f";
    for (size_t k = c; k < c + 3; ++k)
      obj += " " + std::to_string(sphere.vIndices[k] + 1) + "//" + std::to_string(k + 1);
    obj += "\n";
  }
  std::ofstream(folder + ".obj") << obj;
  const SProgramRun run = ConvertWithLooks(folder + ".obj", folder);
  if (run.iStatus != 0) error = "vantrel-convert failed: " + run.sErr;
  return run.iStatus == 0;
}

// The model is shaded with the file's own normals where it has them: an
// OBJ sphere of 48 flat faces whose `vn` point out from the centre looks
// round, without an edge between its faces; given its faces' normals, it
// shows every edge.
TEST(ModelPictureTest, FileNormalsShadeTheSurface) {
  ScratchDir dir;
  const SSize size{400, 400};
  for (bool faceted : {false, true}) {
    SCOPED_TRACE(faceted ? "faceted normals" : "smooth normals");
    const std::string folder = faceted ? "faceted" : "smooth";
    std::string error;
    ASSERT_TRUE(ConvertSphereWithNormals(folder, faceted, error)) << error;
    SPicture picture;
    ModelBoxIn(folder, size, picture);
    const double step = LargestStepInside(picture, kLitShare);
    if (faceted)
      EXPECT_GT(step, kFacetStep) << "no edge between the faces";
    else
      EXPECT_LT(step, kSmoothStep) << "an edge across the surface";
  }
}

// Where the file has no normals the viewer's own shade a coarse curved
// surface without a seam and keep a part's edges sharp: a sphere of six
// segments (60 degrees between its faces round it) looks round on its lit
// side, and a box whose faces are cut into fans of slivers shows its edges
// between faces that are each one flat shade.
TEST(ModelPictureTest, ComputedNormalsSmoothCurvesAndKeepEdges) {
  ScratchDir dir;
  const SSize size{400, 400};
  std::string error;
  SPicture sphere, box;
  ASSERT_TRUE(MakeModelFolder("coarse", "coarse", error)) << error;
  ModelBoxIn("coarse", size, sphere);
  EXPECT_LT(LargestStepInside(sphere, kLitShare), kSmoothStep) << "a seam across the coarse sphere";
  ASSERT_TRUE(MakeModelFolder("fanned", "fanned", error)) << error;
  ModelBoxIn("fanned", size, box);
  EXPECT_GT(LargestStepInside(box, 1.0), kEdgeStep) << "the box's edges are smoothed away";
}

}  // namespace
