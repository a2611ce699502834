#include "Turntable.h"

#include <algorithm>
#include <cmath>

namespace {

Vector3f UpAxisPoint(const SBounds& box) {
  return Vector3f((box.fMin[0] + box.fMax[0]) / 2, (box.fMin[1] + box.fMax[1]) / 2,
                  (box.fMin[2] + box.fMax[2]) / 2);
}

// `p` turned by `degrees` round the vertical line through `centre`, the way
// the camera's yaw turns. The offsets are taken in double precision, where
// they are exact, so that a turn by 0 leaves `p` as it was to the bit (the
// light's shadow map, compared bit for bit, then stands).
Vector3f TurnRound(Vector3f p, Vector3f centre, double degrees) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double x = (double)p.x - centre.x, z = (double)p.z - centre.z;
  return Vector3f((float)(centre.x + c * x - s * z), p.y, (float)(centre.z + s * x + c * z));
}

// At most this many of the framing points are used to find the distance;
// all of them check it.
const size_t kSearchPoints = 4000;

// The largest share of the picture the points take over every angle, and
// whether all stay inside it.
double WidestFill(const std::vector<Vector3f>& points, SOrbit orbit, double fov, double aspect, int frames,
                  float yaw, bool& inside) {
  double widest = 0;
  inside = true;
  for (int i = 0; i < frames; ++i) {
    orbit.fYaw = (float)(yaw + 360.0 * i / frames);
    const SScreenBox b = ScreenBox(points, orbit, fov, aspect);
    widest = std::max(widest, std::max(b.fMaxX - b.fMinX, b.fMaxY - b.fMinY) / 2);
    inside = inside && b.fMinX > -1 && b.fMaxX < 1 && b.fMinY > -1 && b.fMaxY < 1;
  }
  return widest;
}

}  // namespace

SOrbit FrameEveryAngle(const std::vector<Vector3f>& points, const SBounds& box, float pitch, float yaw,
                       double fovDegrees, double aspect, double fill, int frames) {
  SOrbit orbit = FrameModel(points, pitch, yaw, fovDegrees, aspect, fill);
  const Vector3f centre = UpAxisPoint(box);
  orbit.sTarget = Vector3f(centre.x, orbit.sTarget.y, centre.z);
  std::vector<Vector3f> some;
  const size_t step = std::max<size_t>(1, points.size() / kSearchPoints);
  for (size_t i = 0; i < points.size(); i += step) some.push_back(points[i]);
  bool inside = true;
  // The share falls nearly as the distance grows: a few steps settle it.
  for (int step = 0; step < 6; ++step) {
    const double widest = WidestFill(some, orbit, fovDegrees, aspect, frames, yaw, inside);
    if (widest <= 0) break;
    orbit.fDistance = (float)(orbit.fDistance * widest / fill);
  }
  for (int grow = 0; grow < 20; ++grow) {
    WidestFill(points, orbit, fovDegrees, aspect, frames, yaw, inside);
    if (inside) break;
    orbit.fDistance *= 1.05f;
  }
  orbit.fYaw = yaw;
  return orbit;
}

STurntableFrame TurntableFrame(const SOrbit& first, Vector3f light, const SBounds& box, int index, int frames,
                               bool lightTurns) {
  return TurnedBy(first, light, box, 360.0 * index / frames, lightTurns);
}

STurntableFrame TurnedBy(const SOrbit& first, Vector3f light, const SBounds&, double degrees,
                         bool lightTurns) {
  STurntableFrame frame{first, light};
  SOrbit turned = first;
  turned.fYaw = (float)(first.fYaw + degrees);
  if (!lightTurns) frame.sOrbit = turned;
  // The light turns round the camera's target by the angle the eye turned
  // there, so that it keeps its place as the camera sees it.
  const Vector3f target = first.sTarget;
  const Vector3f eye0 = OrbitEye(first) - target, eye1 = OrbitEye(turned) - target;
  const double swept =
      (std::atan2((double)eye1.z, (double)eye1.x) - std::atan2((double)eye0.z, (double)eye0.x)) * 180 / kPi;
  frame.sLight = TurnRound(light, target, swept);
  return frame;
}
