// Point clouds as a user sees them: a scanned ball (points on a sphere in
// rings, as a scanner's sweeps leave them) written as a PLY of points and
// no faces, converted with the real vantrel-convert and drawn by the real
// vantrel with --screenshot and no display, measured in the PNG it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelRuns.h"
#include "TestSupport.h"

namespace {

const int kWidth = 640, kHeight = 480;
// kPointCloudGrey encoded for the screen.
const int kGrey = 160;

struct SBall {
  bool bColours;  // painted green
  bool bNormals;  // pointing out of the ball
};

// Points on a ball of radius 1 whose centre is 1 up: rings from pole to
// pole, each ring's points as far apart as the rings.
std::string BallPly(SBall ball) {
  const int rings = 120;
  std::ostringstream body;
  int count = 0;
  for (int r = 1; r < rings; ++r) {
    const double polar = M_PI * r / rings;
    const int around = std::max(3, (int)std::lround(2 * rings * std::sin(polar)));
    for (int s = 0; s < around; ++s, ++count) {
      const double a = 2 * M_PI * s / around;
      const double n[3] = {std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
      body << n[0] << " " << n[1] + 1 << " " << n[2];
      if (ball.bColours) body << " 40 190 60";
      if (ball.bNormals) body << " " << n[0] << " " << n[1] << " " << n[2];
      body << "\n";
    }
  }
  std::string header = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(count) +
                       "\nproperty float x\nproperty float y\nproperty float z\n";
  if (ball.bColours) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  if (ball.bNormals) header += "property float nx\nproperty float ny\nproperty float nz\n";
  return header + "end_header\n" + body.str();
}

// The ball converted into FOLDER and drawn, with or without the ground.
void DrawBall(SBall ball, const std::string& folder, bool ground, SPicture& picture) {
  std::ofstream(folder + ".ply") << BallPly(ball);
  const SProgramRun convert = ConvertWithLooks(folder + ".ply", folder);
  ASSERT_EQ(convert.iStatus, 0) << convert.sErr;
  const SProgramRun draw = DrawModelRun(folder, kWidth, kHeight, ground, picture);
  ASSERT_EQ(draw.iStatus, 0) << draw.sErr;
}

// The mean colour of the pixels that are not sky.
std::vector<double> MeanColour(const SPicture& picture) {
  std::vector<double> sum(3, 0);
  long n = 0;
  for (int y = 0; y < picture.iHeight; ++y)
    for (int x = 0; x < picture.iWidth; ++x) {
      const unsigned char* p = picture.Pixel(x, y);
      if (IsSky(p)) continue;
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++n;
    }
  for (double& s : sum) s /= std::max(1L, n);
  return sum;
}

// The most common colour of the pixels that are not sky, and the share of
// them it colours (within two levels a channel).
struct SCommonColour {
  int iRgb[3] = {0, 0, 0};
  double fShare = 0;
};

SCommonColour MostCommonColour(const SPicture& picture) {
  std::map<int, long> counts;
  long n = 0;
  for (int y = 0; y < picture.iHeight; ++y)
    for (int x = 0; x < picture.iWidth; ++x) {
      const unsigned char* p = picture.Pixel(x, y);
      if (IsSky(p)) continue;
      ++counts[p[0] << 16 | p[1] << 8 | p[2]];
      ++n;
    }
  SCommonColour common;
  int mode = 0;
  long most = 0;
  for (const auto& c : counts)
    if (c.second > most) most = c.second, mode = c.first;
  for (int k = 0; k < 3; ++k) common.iRgb[k] = (mode >> (16 - 8 * k)) & 255;
  long near = 0;
  for (const auto& c : counts) {
    bool close = true;
    for (int k = 0; k < 3; ++k)
      close = close && std::abs(((c.first >> (16 - 8 * k)) & 255) - common.iRgb[k]) <= 2;
    if (close) near += c.second;
  }
  common.fShare = (double)near / std::max(1L, n);
  return common;
}

// A cloud is framed as a mesh is, its points closing into a surface (the
// ball's box is round and solid: no sky shows through its middle), in its
// own colour, with its shadow on the ground beside it.
TEST(PointCloudPictureTest, CloudIsFramedSolidAndCastsItsShadow) {
  ScratchDir dir;
  SPicture alone, picture;
  DrawBall({true, false}, "ball", false, alone);
  const SPixelBox box = NonSkyBox(alone);
  const double fill = std::max((double)box.Width() / kWidth, (double)box.Height() / kHeight);
  EXPECT_GE(fill, 0.55) << box.Width() << " x " << box.Height();
  EXPECT_LE(fill, 0.85) << box.Width() << " x " << box.Height();
  EXPECT_NEAR((double)box.Width() / box.Height(), 1.0, 0.05);
  // A disc fills pi / 4 of its box; gaps between the points would show sky.
  EXPECT_GT((double)box.iPixels / ((double)box.Width() * box.Height()), 0.75) << box.iPixels << " pixels";
  const std::vector<double> colour = MeanColour(alone);
  EXPECT_GT(colour[1], colour[0] + 40) << "not the cloud's green";
  EXPECT_GT(colour[1], colour[2] + 40) << "not the cloud's green";

  DrawBall({true, false}, "ball", true, picture);
  const long shadow = ShadowBeside(picture, ModelMask(alone, 3), box);
  EXPECT_GT(shadow, 0.02 * box.Width() * box.Height()) << shadow << " shadowed ground pixels";
}

// Points with normals are lit as a surface is, their brightness changing
// across the ball; without normals they show their colour as it is (darker
// only in shadow), a mid grey when they have none.
TEST(PointCloudPictureTest, NormalsLightThePointsAndOthersShowTheirColour) {
  ScratchDir dir;
  SPicture lit, plain, green;
  DrawBall({false, true}, "lit", false, lit);
  DrawBall({false, false}, "plain", false, plain);
  DrawBall({true, false}, "green", false, green);
  const SCommonColour litCommon = MostCommonColour(lit), plainCommon = MostCommonColour(plain),
                      greenCommon = MostCommonColour(green);
  EXPECT_LT(litCommon.fShare, 0.2) << "lit points of one colour";
  EXPECT_GT(plainCommon.fShare, 0.5) << "points without normals shaded";
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(plainCommon.iRgb[k], kGrey, 3) << "channel " << k;
  // The file's 40, 190, 60 as they are: a scan's colours are the screen's.
  const int expected[3] = {40, 190, 60};
  EXPECT_GT(greenCommon.fShare, 0.5);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(greenCommon.iRgb[k], expected[k], 3) << "channel " << k;
}

}  // namespace
