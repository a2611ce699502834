// Model mode's framing, checked against the reference maths: the camera
// FrameModel places shows the points at kModelFill of the picture, centred,
// as the renderer's eye (ReferenceMaths' SEye) and frustum would draw them;
// the light FitLight aims holds the model and its whole shadow in its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelFixtures.h"
#include "ModelFraming.h"
#include "ReferenceMaths.h"
#include "Turntable.h"

namespace {

std::vector<Vector3f> PointsOf(const SMesh& mesh, SVec shift = {0, 0, 0}) {
  std::vector<Vector3f> points;
  for (size_t i = 0; i + 2 < mesh.vVertices.size(); i += 3)
    points.push_back(Vector3f((float)(mesh.vVertices[i] + shift.x), (float)(mesh.vVertices[i + 1] + shift.y),
                              (float)(mesh.vVertices[i + 2] + shift.z)));
  return points;
}

SVec AsVec(Vector3f v) { return {v.x, v.y, v.z}; }

// A cone: a wide base and a point, so that the middle of its bounding box
// is not the middle of its picture.
std::vector<Vector3f> Cone() {
  std::vector<Vector3f> points = {Vector3f(0.3f, 5, 0.2f)};
  for (int k = 0; k < 16; ++k)
    points.push_back(Vector3f(2 * std::cos(k * 0.3927f), 0, 2 * std::sin(k * 0.3927f)));
  return points;
}

struct SPointSet {
  const char* pName;
  std::vector<Vector3f> vPoints;
};

std::vector<SPointSet> PointSets() {
  std::vector<SPointSet> sets;
  for (const std::string& kind : FixtureKinds()) {
    SMesh mesh;
    FixtureMesh(kind, mesh);
    sets.push_back({kind == "sphere" ? "sphere"
                    : kind == "tall" ? "tall"
                    : kind == "car"  ? "car"
                                     : "strip",
                    PointsOf(mesh)});
  }
  SMesh car;
  FixtureMesh("car", car);
  sets.push_back({"car far from the origin", PointsOf(car, {250, -40, -120})});
  sets.push_back({"cone", Cone()});
  return sets;
}

// Where the points fall in normalised device coordinates for the renderer's
// eye at the orbit's camera and a frustum of `fovDegrees` and `aspect`.
struct SNdcBox {
  double fMinX = 1e30, fMaxX = -1e30, fMinY = 1e30, fMaxY = -1e30;
  bool bAllInFront = true;
};
SNdcBox ReferenceBox(const std::vector<Vector3f>& points, const SOrbit& orbit, double fovDegrees,
                     double aspect) {
  const SEye eye{AsVec(OrbitEye(orbit)), orbit.fPitch, orbit.fYaw};
  const double tanY = std::tan(Radians(fovDegrees / 2)), tanX = tanY * aspect;
  SNdcBox box;
  for (Vector3f p : points) {
    const SVec e = eye.ToEye(AsVec(p));
    box.bAllInFront = box.bAllInFront && -e.z > 0;
    const double x = e.x / (-e.z * tanX), y = e.y / (-e.z * tanY);
    box.fMinX = std::min(box.fMinX, x);
    box.fMaxX = std::max(box.fMaxX, x);
    box.fMinY = std::min(box.fMinY, y);
    box.fMaxY = std::max(box.fMaxY, y);
  }
  return box;
}

// For every point set, window shape and view direction, the model fills
// kModelFill of the picture in its binding direction and is centred.
TEST(ModelFramingTest, FillsAndCentresEveryPointSet) {
  const double aspects[] = {16.0 / 9, 1.0, 0.5};
  const float views[][2] = {
      {(float)kModelViewPitchDegrees, (float)kModelViewYawDegrees}, {60, 135}, {-10, 10}};
  for (const SPointSet& set : PointSets())
    for (double aspect : aspects)
      for (const auto& view : views) {
        SCOPED_TRACE(std::string(set.pName) + ", aspect " + std::to_string(aspect) + ", pitch " +
                     std::to_string(view[0]) + ", yaw " + std::to_string(view[1]));
        const SOrbit orbit =
            FrameModel(set.vPoints, view[0], view[1], kModelFieldOfViewDegrees, aspect, kModelFill);
        EXPECT_EQ(orbit.fPitch, view[0]);
        EXPECT_EQ(orbit.fYaw, view[1]);
        const SNdcBox box = ReferenceBox(set.vPoints, orbit, kModelFieldOfViewDegrees, aspect);
        ASSERT_TRUE(box.bAllInFront);
        const double fill = std::max(box.fMaxX - box.fMinX, box.fMaxY - box.fMinY) / 2;
        EXPECT_NEAR(fill, kModelFill, 1e-3);
        EXPECT_NEAR((box.fMinX + box.fMaxX) / 2, 0, 1e-3);
        EXPECT_NEAR((box.fMinY + box.fMaxY) / 2, 0, 1e-3);

        // ScreenBox says what the renderer's eye sees.
        const SScreenBox screen = ScreenBox(set.vPoints, orbit, kModelFieldOfViewDegrees, aspect);
        EXPECT_NEAR(screen.fMinX, box.fMinX, 1e-4);
        EXPECT_NEAR(screen.fMaxX, box.fMaxX, 1e-4);
        EXPECT_NEAR(screen.fMinY, box.fMinY, 1e-4);
        EXPECT_NEAR(screen.fMaxY, box.fMaxY, 1e-4);
      }
}

// The camera's frustum has the window's shape and the field of view, cuts
// nothing of the framed model off at the near plane and reaches the ground's
// far corner.
TEST(ModelFramingTest, PerspectiveKeepsTheWindowsShapeAndTheModel) {
  const int sizes[][2] = {{1024, 768}, {400, 800}, {1, 1}, {kModelMaxSize, 1}};
  SMesh sphere;
  FixtureMesh("sphere", sphere);
  const std::vector<Vector3f> points = PointsOf(sphere);
  const double radius = 1, groundReach = kModelGroundRadii * std::sqrt(2.0);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    const double aspect = (double)size[0] / size[1];
    const SOrbit orbit = FrameModel(points, (float)kModelViewPitchDegrees, (float)kModelViewYawDegrees,
                                    kModelFieldOfViewDegrees, aspect, kModelFill);
    const SCameraView v =
        PerspectiveView(size[0], size[1], kModelFieldOfViewDegrees, orbit.fDistance, radius, groundReach);
    EXPECT_EQ(v.iWidth, size[0]);
    EXPECT_EQ(v.iHeight, size[1]);
    EXPECT_NEAR((v.fRight - v.fLeft) / (v.fTop - v.fBottom), aspect, 1e-9 * aspect);
    EXPECT_NEAR(v.fLeft, -v.fRight, 1e-12);
    EXPECT_NEAR(v.fBottom, -v.fTop, 1e-12);
    EXPECT_NEAR(std::atan(v.fTop / v.fNear) * 2, Radians(kModelFieldOfViewDegrees), 1e-9);
    EXPECT_GT(v.fNear, 0);
    EXPECT_LT(v.fNear, orbit.fDistance - radius);
    EXPECT_GE(v.fFar, orbit.fDistance + groundReach);
  }
}

// ---- the light ----

// The points' box as model mode places it: standing on the ground (y = 0),
// a model with no height lifted a little off it.
SBounds BoxOnGround(const std::vector<Vector3f>& points) {
  SBounds box = BoundsOf(points);
  const float height = box.fMax[1] - box.fMin[1];
  const float width = std::max(box.fMax[0] - box.fMin[0], box.fMax[2] - box.fMin[2]);
  const float lift = height < kModelFlatRatio * width ? (float)(kModelFlatLift * width) : 0.0f;
  box.fMax[1] = height + lift;
  box.fMin[1] = lift;
  return box;
}

std::vector<SVec> CornersOf(const SBounds& b) {
  std::vector<SVec> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(
        {i & 1 ? b.fMax[0] : b.fMin[0], i & 2 ? b.fMax[1] : b.fMin[1], i & 4 ? b.fMax[2] : b.fMin[2]});
  return corners;
}

// Where the light at a point casts `p`'s shadow on the ground (y = 0), and
// how many times `p`'s distance from the light that is.
SVec ShadowOnGround(SVec light, SVec p, double& stretch) {
  stretch = light.y / (light.y - p.y);
  return light + stretch * (p - light);
}

// Where a world point lands in the light's map, in its frustum's normalised
// coordinates, and how far in front of the light.
void InLightView(const SLightObject& light, SVec p, double& x, double& y, double& depth) {
  const SEye eye{{light.x, light.y, light.z}, light.ax, light.ay};
  const SVec e = eye.ToEye(p);
  depth = -e.z;
  x = e.x * light.near / (depth * light.width / 2);
  y = e.y * light.near / (depth * light.height / 2);
}

// Light positions to fit: where model mode starts it, swung round to the
// other side, low and below the ground (as the keys may take it, then lifted
// by KeepLightAbove), straight above, and inside the model's box.
std::vector<std::pair<const char*, Vector3f>> LightPositions(const SBounds& box) {
  Vector3f start = StartLightPosition(box, (float)kModelViewYawDegrees);
  Vector3f centre((box.fMin[0] + box.fMax[0]) / 2, (box.fMin[1] + box.fMax[1]) / 2,
                  (box.fMin[2] + box.fMax[2]) / 2);
  const Vector3f offset = start - centre;
  const float far = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  return {{"start", start},
          {"opposite", centre + Vector3f(-offset.x, offset.y, -offset.z)},
          {"low", centre + Vector3f(far, 0.01f * far, 0)},
          {"below", centre + Vector3f(0.2f * far, -far, 0.3f * far)},
          {"above", centre + Vector3f(0, far, 0)},
          {"inside", centre + Vector3f(0.05f * far, 0.1f * far, 0)}};
}

// Wherever the light is taken, it stays above the ground and its view holds
// every corner of the model's box and their shadows on the ground as the
// light casts them from where it stands (up to kModelMaxShadowStretch: a
// corner nearly as high as the light casts its shadow to the horizon).
TEST(ModelFramingTest, LightHoldsTheModelAndItsShadow) {
  for (const SPointSet& set : PointSets()) {
    const SBounds box = BoxOnGround(set.vPoints);
    for (const auto& [name, position] : LightPositions(box)) {
      SCOPED_TRACE(std::string(set.pName) + ", light " + name);
      const SLightObject light = FitLight(box, KeepLightAbove(box, position), kShadowMapSize);
      EXPECT_EQ(light.resWidth, (GLuint)kShadowMapSize);
      EXPECT_EQ(light.resHeight, (GLuint)kShadowMapSize);
      ASSERT_GT(light.y, 0) << "the light is under the ground";
      ASSERT_GT(light.near, 0);
      ASSERT_LT(light.near, light.far);

      std::vector<SVec> points = CornersOf(box);
      for (int i = 0; i < 8; ++i) {
        double stretch;
        const SVec shadow = ShadowOnGround({light.x, light.y, light.z}, points[(size_t)i], stretch);
        if (stretch > 0 && stretch <= kModelMaxShadowStretch) points.push_back(shadow);
      }
      const bool first = std::string(name) == "start";
      if (first) {
        EXPECT_EQ(points.size(), 16u) << "the first light casts a shadow to the horizon";
      }
      double minX = 1, maxX = -1, minY = 1, maxY = -1;
      for (SVec p : points) {
        double x, y, depth;
        InLightView(light, p, x, y, depth);
        SCOPED_TRACE("point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                     std::to_string(p.z) + ")");
        EXPECT_GE(depth, light.near);
        EXPECT_LE(depth, light.far);
        EXPECT_LE(std::fabs(x), 1.0);
        EXPECT_LE(std::fabs(y), 1.0);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
      // The first picture's shadow gets a fair share of the map's texels (the
      // fit is a sphere round the model and its shadow, so never all of them).
      const double spanX = (maxX - minX) / 2, spanY = (maxY - minY) / 2;
      if (first) {
        EXPECT_GT(std::max(spanX, spanY), 0.4)
            << "the model and its shadow take " << spanX << " x " << spanY << " of the map";
      }
    }
  }
}

// A turntable's first frame puts the light exactly where it was placed, in
// both modes, so that the shadow map drawn for it (or kept in the cache)
// stands: the light's record is compared bit for bit. The boxes are off the
// origin and the lights far from them, where a turn by 0 degrees done in
// single precision moves a coordinate by its last bit.
TEST(TurntableTest, FirstFrameKeepsTheLight) {
  const SBounds boxes[] = {{{-1, 0, -1}, {1, 2, 1}},
                           {{0.1f, 0, 0.3f}, {2.7f, 1.3f, 5.1f}},
                           {{1000.3f, 0, -2000.7f}, {1003.9f, 4.1f, -1990.1f}}};
  const Vector3f lights[] = {Vector3f(0.7f, 5.3f, 3.1f), Vector3f(-3001.37f, 700.1f, 4007.93f),
                             Vector3f(12345.678f, 999.9f, -0.001f)};
  for (const SBounds& box : boxes)
    for (const Vector3f& light : lights)
      for (bool lightTurns : {false, true}) {
        const SOrbit first{Vector3f((box.fMin[0] + box.fMax[0]) / 2, 1.0f, (box.fMin[2] + box.fMax[2]) / 2),
                           20.0f, 33.3f, 10.0f};
        const STurntableFrame frame = TurntableFrame(first, light, box, 0, 72, lightTurns);
        SCOPED_TRACE("light (" + std::to_string(light.x) + ", " + std::to_string(light.z) + "), box from " +
                     std::to_string(box.fMin[0]) + (lightTurns ? ", --light-turns" : ""));
        EXPECT_EQ(frame.sLight.x, light.x);
        EXPECT_EQ(frame.sLight.y, light.y);
        EXPECT_EQ(frame.sLight.z, light.z);
      }
}

}  // namespace
