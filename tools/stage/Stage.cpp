// The stage's numbers and what follows from them.
//
// The viewer's light stands at (-60, 310, 200), looks 40 degrees down with a
// yaw of 230 degrees through a 90-degree square frustum, and casts shadows
// only inside it; the camera starts at the origin, 310 units below and 209
// beside the light, and can only turn. Seen from there a shadow that falls
// straight away from the light hides behind what casts it (the light is
// higher and nearer), so the model stands to the left of the light's view,
// where its shadow falls across the camera's line of sight, and the ground is
// well below the eye so that the camera looks down on it. A 220-unit box
// there stays within 87% of the light's frustum with its shadow, and fills
// about a third of the picture's height.
#include "Stage.h"

#include <algorithm>
#include <cmath>

#include "Config.h"

namespace {

// The viewer's fixed view of the world.
const double kLight[3] = {kLightX, kLightY, kLightZ};
const double kLightPitchDeg = kLightPitch;
const double kLightYawDeg = kLightYaw;
// Both frusta are square: this far sideways per unit of depth.
const double kLightSlope = kLightWidth / 2.0 / kLightNear;
const double kCameraSlope = kCameraHalfWidth / kCameraNear;
const double kDegreesPerPixel = kMouseTurnPerPixel;

// The stage's own choices.
const double kBase[3] = {-380.0, -250.0, 200.0};
const double kSize = 220.0;
const double kTile = 40.0;

struct SVec {
  double x, y, z;
};

SVec Add(SVec a, SVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SVec Scale(SVec a, double f) { return {a.x * f, a.y * f, a.z * f}; }

// Eye space back to world directions: the inverse of the viewer's
// rotation by the pitch about x, then the yaw about y.
SVec EyeToWorld(SVec v, double pitchDeg, double yawDeg) {
  const double p = -pitchDeg * kPi / 180.0, q = -yawDeg * kPi / 180.0;
  SVec r = {v.x, std::cos(p) * v.y - std::sin(p) * v.z, std::sin(p) * v.y + std::cos(p) * v.z};
  return {std::cos(q) * r.x + std::sin(q) * r.z, r.y, -std::sin(q) * r.x + std::cos(q) * r.z};
}

// Where a frustum's corner ray meets the ground, or the point below where it
// reaches the far plane, when it meets the ground beyond that or not at all.
SVec GroundPoint(SVec eye, SVec direction, double groundY, double far) {
  double t = far;  // the ray is (x, y, -1) in eye space: t is the eye depth
  if (direction.y < 0) t = std::min(t, (groundY - eye.y) / direction.y);
  SVec p = Add(eye, Scale(direction, t));
  p.y = groundY;
  return p;
}

void Extend(SStage& s, SVec p) {
  s.fGroundMin[0] = std::min(s.fGroundMin[0], (float)p.x);
  s.fGroundMin[1] = std::min(s.fGroundMin[1], (float)p.z);
  s.fGroundMax[0] = std::max(s.fGroundMax[0], (float)p.x);
  s.fGroundMax[1] = std::max(s.fGroundMax[1], (float)p.z);
}

void ExtendByFrustum(SStage& s, SVec eye, double pitchDeg, double yawDeg, double slope, double far) {
  for (int cx = -1; cx <= 1; cx += 2)
    for (int cy = -1; cy <= 1; cy += 2) {
      SVec d = EyeToWorld({cx * slope, cy * slope, -1.0}, pitchDeg, yawDeg);
      Extend(s, GroundPoint(eye, d, kBase[1], far));
    }
}

// The point the camera turns to: the middle of a box of the model's size
// standing on the base, together with its shadow.
SVec AimPoint() {
  const SVec light = {kLight[0], kLight[1], kLight[2]};
  SVec sum = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    SVec c = {kBase[0] + ((i & 1) ? 0.5 : -0.5) * kSize, kBase[1] + ((i & 2) ? kSize : 0.0),
              kBase[2] + ((i & 4) ? 0.5 : -0.5) * kSize};
    sum = Add(sum, c);
    const double t = (light.y - kBase[1]) / (light.y - c.y);
    sum = Add(sum, Add(light, Scale(Add(c, Scale(light, -1)), t)));
    n += 2;
  }
  return Scale(sum, 1.0 / n);
}

double TurnYawDeg() { return StageTurn().iRight * kDegreesPerPixel; }
double TurnPitchDeg() { return StageTurn().iDown * kDegreesPerPixel; }

SStage MakeStage() {
  SStage s;
  for (int k = 0; k < 3; ++k) s.fBase[k] = (float)kBase[k];
  s.fSize = (float)kSize;
  s.fTile = (float)kTile;
  // +z turned towards the origin, seen from the base.
  s.fFacingDeg = (float)(std::atan2(-kBase[0], -kBase[2]) * 180.0 / kPi);
  s.fGroundMin[0] = s.fGroundMax[0] = (float)kBase[0];
  s.fGroundMin[1] = s.fGroundMax[1] = (float)kBase[2];
  // The ground holds every shadow the light can cast and fills the picture.
  ExtendByFrustum(s, {kLight[0], kLight[1], kLight[2]}, kLightPitchDeg, kLightYawDeg, kLightSlope, kLightFar);
  ExtendByFrustum(s, {0, 0, 0}, TurnPitchDeg(), TurnYawDeg(), kCameraSlope, kCameraFar);
  for (int k = 0; k < 2; ++k) {
    s.fGroundMin[k] = (float)(std::floor(s.fGroundMin[k] / kTile) * kTile);
    s.fGroundMax[k] = (float)(std::ceil(s.fGroundMax[k] / kTile) * kTile);
  }
  return s;
}

}  // namespace

STurn StageTurn() {
  const SVec aim = AimPoint();
  const double yaw = std::atan2(aim.x, -aim.z) * 180.0 / kPi;
  const double pitch = std::atan2(-aim.y, std::hypot(aim.x, aim.z)) * 180.0 / kPi;
  return {(int)std::lround(yaw / kDegreesPerPixel), (int)std::lround(pitch / kDegreesPerPixel)};
}

const SStage& Stage() {
  static const SStage stage = MakeStage();
  return stage;
}
