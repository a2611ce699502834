// The fixed numbers, written out once: every other test uses the names, so
// this is where a changed value shows.
#include <gtest/gtest.h>

#include "Config.h"

namespace {

TEST(ConfigTest, HoldsTheViewersFixedNumbers) {
  EXPECT_EQ(kWindowWidth, 640);
  EXPECT_EQ(kWindowHeight, 480);
  EXPECT_EQ(kFramePeriodMs, 40u);

  EXPECT_EQ(kCameraHalfWidth, 0.1);
  EXPECT_EQ(kCameraHalfHeight, 0.1);
  EXPECT_EQ(kCameraNear, 0.1);
  EXPECT_EQ(kCameraFar, 1000.0);

  EXPECT_EQ(kLightX, -60.0f);
  EXPECT_EQ(kLightY, 310.0f);
  EXPECT_EQ(kLightZ, 200.0f);
  EXPECT_EQ(kLightPitch, 40.0f);
  EXPECT_EQ(kLightYaw, 230.0f);
  EXPECT_EQ(kLightNear, 0.1f);
  EXPECT_EQ(kLightFar, 1000.0f);
  EXPECT_EQ(kLightWidth, 0.2f);
  EXPECT_EQ(kLightHeight, 0.2f);
  EXPECT_EQ(kShadowMapSize, 1024);
  EXPECT_EQ(kTextureSize, 1024);

  EXPECT_EQ(kMoveStep, 5.0f);
  EXPECT_EQ(kStrafeRescale, 5.0f);
  EXPECT_EQ(kLightMoveStep, 5.0f);
  EXPECT_EQ(kLightTurnStep, 0.3f);
  EXPECT_EQ(kMouseTurnPerPixel, 0.3);
  EXPECT_EQ(kHeldKeySlots, 10);
}

}  // namespace
