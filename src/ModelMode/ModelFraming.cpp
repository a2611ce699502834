// Model mode's framing: the camera fitted to the model's points, the light
// fitted to the model and its shadow.
#include "ModelFraming.h"

#include <algorithm>
#include <cmath>

#include "Config.h"

namespace {

// Rounds of centring: each moves the target by what the last left over
// (a third or less of it), so the picture is centred to a fraction of a pixel.
const int kCentringRounds = 6;
// Rounds of fitting the light again after it was moved back.
const int kLightFitRounds = 4;

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

double Dot(Vector3f a, Vector3f b) { return (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z; }
Vector3f Scaled(Vector3f v, double s) {
  return Vector3f((float)(v.x * s), (float)(v.y * s), (float)(v.z * s));
}
double Length(Vector3f v) { return std::sqrt(Dot(v, v)); }
Vector3f Unit(Vector3f v) {
  const double l = Length(v);
  return l > 0 ? Scaled(v, 1.0 / l) : Vector3f(0, 1, 0);
}

// The camera's right and up for a view direction that is never vertical.
struct SBasis {
  Vector3f sForward, sRight, sUp;
};
SBasis BasisOf(float pitch, float yaw) {
  SBasis b;
  b.sForward = ViewDirection(pitch, yaw);
  b.sRight = Unit(Vector3f(-b.sForward.z, 0, b.sForward.x));
  b.sUp = b.sRight.CrossProduct(b.sForward);
  return b;
}

// Where `points` fall on the picture of a camera `distance` behind `target`.
SScreenBox Project(const std::vector<Vector3f>& points, Vector3f target, double distance, const SBasis& b,
                   double tanX, double tanY) {
  SScreenBox box{1e30, -1e30, 1e30, -1e30};
  for (Vector3f p : points) {
    Vector3f q = p - target;
    const double depth = distance + Dot(q, b.sForward);
    const double x = Dot(q, b.sRight) / (depth * tanX);
    const double y = Dot(q, b.sUp) / (depth * tanY);
    box.fMinX = std::min(box.fMinX, x);
    box.fMaxX = std::max(box.fMaxX, x);
    box.fMinY = std::min(box.fMinY, y);
    box.fMaxY = std::max(box.fMaxY, y);
  }
  return box;
}

// The distance at which no point lies farther from the picture's centre
// than `fill` (in normalised coordinates, either way): each point asks for
// the distance that puts it at that edge, and the farthest ask wins. Once
// the target is the middle of the projected points, that is the distance at
// which they fill `fill` of the picture in the binding direction.
double DistanceForFill(const std::vector<Vector3f>& points, Vector3f target, const SBasis& b, double tanX,
                       double tanY, double fill) {
  double distance = 0;
  for (Vector3f p : points) {
    Vector3f q = p - target;
    const double x = std::fabs(Dot(q, b.sRight)) / (fill * tanX);
    const double y = std::fabs(Dot(q, b.sUp)) / (fill * tanY);
    distance = std::max(distance, std::max(x, y) - Dot(q, b.sForward));
  }
  return std::max(distance, 1e-30);
}

Vector3f CentreOf(const SBounds& box) {
  return Vector3f((box.fMin[0] + box.fMax[0]) / 2, (box.fMin[1] + box.fMax[1]) / 2,
                  (box.fMin[2] + box.fMax[2]) / 2);
}

double RadiusOf(const SBounds& box) {
  return Length(Vector3f(box.fMax[0] - box.fMin[0], box.fMax[1] - box.fMin[1], box.fMax[2] - box.fMin[2])) /
         2;
}

std::vector<Vector3f> CornersOf(const SBounds& box) {
  std::vector<Vector3f> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(Vector3f(i & 1 ? box.fMax[0] : box.fMin[0], i & 2 ? box.fMax[1] : box.fMin[1],
                               i & 4 ? box.fMax[2] : box.fMin[2]));
  return corners;
}

// Where the light at `light` casts `p`'s shadow on the ground (y = `floor`):
// along the ray from the light. A point nearly as high as the light, whose
// shadow runs off towards the horizon, is cast as parallel light from
// `toLight` would cast it.
Vector3f ShadowOnGround(Vector3f p, Vector3f light, Vector3f toLight, double floor) {
  const double drop = light.y - floor, rise = light.y - p.y;
  if (drop > 0 && rise * kModelMaxShadowStretch > drop) return light + Scaled(p - light, drop / rise);
  return p - Scaled(toLight, (p.y - floor) / std::max((double)toLight.y, 1e-3));
}

// The corners of the box and of its shadow on the ground, at y = 0 under
// the model, or under its floor when that lies lower.
std::vector<Vector3f> BoxAndShadow(const SBounds& box, Vector3f light, Vector3f toLight) {
  std::vector<Vector3f> points = CornersOf(box);
  const double floor = std::min(0.0f, box.fMin[1]);
  for (int i = 0; i < 8; ++i) points.push_back(ShadowOnGround(points[(size_t)i], light, toLight, floor));
  return points;
}

}  // namespace

SBounds BoundsOf(const std::vector<Vector3f>& points) {
  SBounds box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (Vector3f p : points) {
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      box.fMin[k] = std::min(box.fMin[k], v[k]);
      box.fMax[k] = std::max(box.fMax[k], v[k]);
    }
  }
  return box;
}

Vector3f ViewDirection(float ax, float ay) {
  const double p = Radians(ax), q = Radians(ay);
  return Vector3f((float)(std::cos(p) * std::sin(q)), (float)-std::sin(p),
                  (float)(-std::cos(p) * std::cos(q)));
}

Vector3f OrbitEye(const SOrbit& orbit) {
  Vector3f target = orbit.sTarget;
  return target - Scaled(ViewDirection(orbit.fPitch, orbit.fYaw), orbit.fDistance);
}

SCameraView PerspectiveView(int width, int height, double fovDegrees, double distance, double radius,
                            double groundReach) {
  const double aspect = (double)width / std::max(height, 1);
  // Near enough for the closest zoom, far enough for the ground's edge.
  const double nearPlane = std::max(distance * 0.02, radius * 1e-4);
  const double farPlane = distance + groundReach;
  const double top = nearPlane * std::tan(Radians(fovDegrees / 2));
  return SCameraView{-top * aspect, top * aspect, -top, top, nearPlane, farPlane, width, height};
}

SViewAngles FirstView(const SBounds& box) {
  if (IsFlatModel(box)) return {(float)kModelMaxPitchDegrees, 0.0f};
  return {(float)kModelViewPitchDegrees, (float)kModelViewYawDegrees};
}

SScreenBox ScreenBox(const std::vector<Vector3f>& points, const SOrbit& orbit, double fovDegrees,
                     double aspect) {
  const double tanY = std::tan(Radians(fovDegrees / 2));
  return Project(points, orbit.sTarget, orbit.fDistance, BasisOf(orbit.fPitch, orbit.fYaw), tanY * aspect,
                 tanY);
}

SOrbit FrameModel(const std::vector<Vector3f>& points, float pitch, float yaw, double fovDegrees,
                  double aspect, double fill) {
  SOrbit orbit{Vector3f(0, 0, 0), pitch, yaw, 1};
  if (points.empty()) return orbit;
  const SBasis b = BasisOf(pitch, yaw);
  const double tanY = std::tan(Radians(fovDegrees / 2)), tanX = tanY * aspect;
  orbit.sTarget = CentreOf(BoundsOf(points));
  // The box's middle is not the picture's: move the target until the
  // projected model is centred, fitting the distance again each time.
  for (int round = 0; round < kCentringRounds; ++round) {
    const double d = DistanceForFill(points, orbit.sTarget, b, tanX, tanY, fill);
    const SScreenBox box = Project(points, orbit.sTarget, d, b, tanX, tanY);
    orbit.fDistance = (float)d;
    const double midX = (box.fMinX + box.fMaxX) / 2, midY = (box.fMinY + box.fMaxY) / 2;
    orbit.sTarget = orbit.sTarget + Scaled(b.sRight, midX * d * tanX) + Scaled(b.sUp, midY * d * tanY);
  }
  orbit.fDistance = (float)DistanceForFill(points, orbit.sTarget, b, tanX, tanY, fill);
  return orbit;
}

Vector3f StartLightPosition(const SBounds& box, float yaw) {
  const double b = Radians(yaw), el = Radians(kModelLightElevationDegrees),
               az = Radians(kModelLightAzimuthDegrees);
  const double toCameraX = -std::sin(b), toCameraZ = std::cos(b);
  const double leftX = -std::cos(b), leftZ = -std::sin(b);
  const double hx = std::cos(az) * toCameraX + std::sin(az) * leftX;
  const double hz = std::cos(az) * toCameraZ + std::sin(az) * leftZ;
  Vector3f dir((float)(std::cos(el) * hx), (float)std::sin(el), (float)(std::cos(el) * hz));
  return CentreOf(box) + Scaled(dir, kModelLightDistanceRadii * std::max(RadiusOf(box), 1e-6));
}

Vector3f KeepLightAbove(const SBounds& box, Vector3f position) {
  Vector3f centre = CentreOf(box);
  Vector3f offset = position - centre;
  const double distance = std::max(Length(offset), 1e-6 * (RadiusOf(box) + 1e-30));
  const double lowest = std::sin(Radians(kModelLightMinElevationDegrees));
  if (offset.y / distance >= lowest) return position;
  double hx = offset.x, hz = offset.z;
  const double h = std::sqrt(hx * hx + hz * hz);
  if (h > 0) {
    hx /= h;
    hz /= h;
  } else {
    hx = 0;
    hz = 1;
  }
  const double c = std::cos(Radians(kModelLightMinElevationDegrees));
  return centre +
         Vector3f((float)(hx * c * distance), (float)(lowest * distance), (float)(hz * c * distance));
}

SLightObject FitLight(const SBounds& box, Vector3f position, int mapSize) {
  Vector3f centre = CentreOf(box);
  const Vector3f toLight = Unit(position - centre);
  // The light is a point: the shadows it casts depend on where it stands, and
  // one too close to what it lights is moved back, which shortens them. Fit
  // again from there, a few times at most.
  Vector3f from = position, aim;
  double radius = 0;
  for (int round = 0;; ++round) {
    const std::vector<Vector3f> points = BoxAndShadow(box, from, toLight);
    aim = CentreOf(BoundsOf(points));
    radius = 1e-6;
    for (Vector3f p : points) radius = std::max(radius, Length(p - aim));
    if (round == kLightFitRounds || Length(from - aim) >= 1.5 * radius) break;
    from = aim + Scaled(Unit(from - aim), 1.5 * radius);
  }

  Vector3f d = Unit(aim - from);
  const double distance = Length(aim - from);
  const double margin = radius * 1.02;

  SLightObject light;
  light.x = from.x;
  light.y = from.y;
  light.z = from.z;
  light.ax = (float)Degrees(std::asin(std::max(-1.0, std::min(1.0, (double)-d.y))));
  light.ay = (float)Degrees(std::atan2((double)d.x, (double)-d.z));
  light.near = (float)(distance - margin);
  light.far = (float)(distance + margin);
  light.width = (float)(2 * light.near * std::tan(std::asin(std::min(0.999, margin / distance))));
  light.height = light.width;
  light.resWidth = (GLuint)mapSize;
  light.resHeight = (GLuint)mapSize;
  return light;
}
