// Model mode's first picture as a user sees it: small models made here,
// converted with the real vantrel-convert, drawn by the real vantrel with
// --screenshot and no display at all (headless EGL), and measured in the PNG
// it leaves. With --no-ground the background is the plain sky, so the model
// is every pixel that is not sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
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
  ScratchDir dir;
  const SSize size{640, 480};
  for (const char* kind : {"sphere", "car", "tall"}) {
    SCOPED_TRACE(kind);
    std::string error;
    ASSERT_TRUE(MakeModelFolder(kind, kind, error)) << error;
    SPicture alone, picture;
    const SPixelBox box = ModelBoxIn(kind, size, alone);
    ASSERT_TRUE(DrawModel(kind, size.iWidth, size.iHeight, true, picture, error)) << error;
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
  }
}

}  // namespace
