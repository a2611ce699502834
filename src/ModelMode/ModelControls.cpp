/*
 * Turns held and pressed keys, mouse buttons, drags, wheel notches and elapsed time into changes
 * of SModelControls: the orbit camera (target, distance, pitch, yaw), the light position and a few
 * toggles. Each handler returns kChanged flags saying what must be redrawn. All camera and light
 * moves except Spin's end in CameraMoved or LightMoved, which apply the limits from Config.h.
 * PressButton and ReleaseButton set the orbiting and panning flags that Drag reads, so a drag
 * moves nothing without a held button. PressKey handles toggles and one-off actions and applies
 * any other key as one frame's worth of HoldKey.
 */
#include "ModelControls.h"

#include "Turntable.h"

#include <algorithm>
#include <cmath>

#include "Config.h"

namespace {

// Every move of the camera ends here: no closer or farther than the limits,
// never over the top.
unsigned CameraMoved(SModelControls& controls, const SControlledModel& model) {
  SOrbit& orbit = controls.sOrbit;
  const double r = model.sScene.fRadius;
  // Distance is kept between the minimum and maximum multiples of the scene radius, so the limits
  // scale with the model.
  orbit.fDistance = (float)std::min(std::max((double)orbit.fDistance, kModelMinDistanceRadii * r),
                                    kModelMaxDistanceRadii * r);
  const float steepest = (float)kModelMaxPitchDegrees;
  orbit.fPitch = std::min(steepest, std::max(-steepest, orbit.fPitch));
  // fmod keeps the sign, so 370 becomes 10 and -370 becomes -10.
  orbit.fYaw = std::fmod(orbit.fYaw, 360.0f);
  // Reports a camera change even when the clamps left everything as it was.
  return kChangedCamera;
}

// Every move of the light ends here: never below its lowest elevation.
unsigned LightMoved(SModelControls& controls, const SControlledModel& model) {
  // KeepLightAbove applies the lowest elevation, judged against the scene's bounding box.
  controls.sLightPosition = KeepLightAbove(model.sScene.sBox, controls.sLightPosition);
  return kChangedLight;
}

Vector3f CentreOf(const SBounds& b) {
  return Vector3f((b.fMin[0] + b.fMax[0]) / 2, (b.fMin[1] + b.fMax[1]) / 2, (b.fMin[2] + b.fMax[2]) / 2);
}

// The lowest pitch (degrees) that keeps the eye kModelEyeAboveGroundRadii
// above the ground: the eye is sin(pitch) x distance above the target.
double LowestPitchAboveGround(const SOrbit& orbit, const SControlledModel& model) {
  const double above = kModelEyeAboveGroundRadii * model.sScene.fRadius;
  // The distance is floored so a zero distance cannot divide by zero, and the clamp keeps asin
  // defined. With a height of 0.1, a target y of 0.5 and a distance of 2, the sine is -0.2 and the
  // pitch about -11.5 degrees.
  const double sine = (above - orbit.sTarget.y) / std::max((double)orbit.fDistance, 1e-30);
  return std::asin(std::max(-1.0, std::min(1.0, sine))) * 180 / kPi;
}

// Orbiting down stops above the ground while it is shown; a pitch already
// lower (the camera panned or zoomed there) is never lowered further.
unsigned Orbit(SModelControls& controls, double yaw, double pitch, const SControlledModel& model) {
  SOrbit& orbit = controls.sOrbit;
  const float before = orbit.fPitch;
  orbit.fYaw += (float)yaw;
  orbit.fPitch += (float)pitch;
  if (model.bGround && pitch < 0)
    orbit.fPitch = std::max(orbit.fPitch, std::min(before, (float)LowestPitchAboveGround(orbit, model)));
  return CameraMoved(controls, model);
}

// Where the eye's line, the distances d behind the target along the view,
// crosses the sphere of `radius` round `centre`: between fNear and fFar
// it is inside (the roots of |target - d v - centre| = radius); none when
// the line misses it.
struct SCrossing {
  bool bCrosses;
  double fNear, fFar;
};
SCrossing CrossSphere(const SOrbit& orbit, Vector3f centre, double radius) {
  const Vector3f v = ViewDirection(orbit.fPitch, orbit.fYaw);
  Vector3f target = orbit.sTarget;
  const Vector3f w = target - centre;
  const double along = (double)v.x * w.x + (double)v.y * w.y + (double)v.z * w.z;
  const double square = (double)w.x * w.x + (double)w.y * w.y + (double)w.z * w.z;
  // The crossings solve d² − 2·along·d + square − radius² = 0. A tangent line (disc 0) counts as a
  // miss.
  const double disc = along * along - square + radius * radius;
  if (disc <= 0) return {false, 0, 0};
  return {true, along - std::sqrt(disc), along + std::sqrt(disc)};
}

// Zooming in stops at the model's bounding sphere (kModelZoomStopRadii); an
// eye already inside it (framed so, or panned there) comes no closer.
unsigned Zoom(SModelControls& controls, double factor, const SControlledModel& model) {
  SOrbit& orbit = controls.sOrbit;
  const double before = orbit.fDistance;
  double after = before * factor;
  const SCrossing sphere =
      CrossSphere(orbit, CentreOf(model.sScene.sBox), kModelZoomStopRadii * model.sScene.fRadius);
  // Before 10 with crossings at 4 and 8, halving would give 5 but stops at 8, the near surface. An
  // eye already inside, say at 6, stays at 6 when zooming in. An eye in front of the sphere
  // (before ≤ fNear) is not held back.
  if (factor < 1 && sphere.bCrosses && before > sphere.fNear)
    after = std::max(after, std::min(before, sphere.fFar));
  orbit.fDistance = (float)after;
  return CameraMoved(controls, model);
}

// The model follows the pointer: one pixel of dragging moves the target
// by one pixel's width at the target's distance.
unsigned Pan(SModelControls& controls, int dx, int dy, const SControlledModel& model) {
  SOrbit& orbit = controls.sOrbit;
  // The view's height at the target's distance divided by the rows of pixels. At distance 10 with
  // a 60-degree field and 600 rows, that is about 0.019 per pixel.
  const double perPixel =
      2 * orbit.fDistance * std::tan(kModelFieldOfViewDegrees * kPi / 360) / model.iHeight;
  Vector3f d = ViewDirection(orbit.fPitch, orbit.fYaw);
  // A horizontal vector across the view, normalised here since the view direction's horizontal
  // part is not unit length.
  Vector3f right(-d.z, 0, d.x);
  const float l = std::sqrt(right.x * right.x + right.z * right.z);
  right = Vector3f(right.x / l, 0, right.z / l);
  // Perpendicular to both the view and `right`, so the target moves in the screen's plane.
  Vector3f up = right.CrossProduct(d);
  // dx is negated: the target moves opposite the pointer, so the model appears to follow it.
  const float a = (float)(-dx * perPixel), b = (float)(dy * perPixel);
  orbit.sTarget =
      orbit.sTarget + Vector3f(right.x * a + up.x * b, right.y * a + up.y * b, right.z * a + up.z * b);
  return CameraMoved(controls, model);
}

unsigned MoveLight(SModelControls& controls, double x, double y, double z, const SControlledModel& model) {
  // Moves along the world axes, unlike TurnLight.
  controls.sLightPosition = controls.sLightPosition + Vector3f((float)x, (float)y, (float)z);
  return LightMoved(controls, model);
}

// Round the model's centre: up and down (pitch), and about the vertical (yaw).
unsigned TurnLight(SModelControls& controls, double up, double round, const SControlledModel& model) {
  Vector3f centre = CentreOf(model.sScene.sBox);
  Vector3f o = controls.sLightPosition - centre;
  const double distance = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
  // A light exactly at the centre has no direction to turn, so nothing changes.
  if (distance <= 0) return kChangedNothing;
  double elevation = std::asin(std::max(-1.0, std::min(1.0, o.y / distance))) + up * kPi / 180;
  // Azimuth is measured from +z towards +x, matching the sin and cos used to rebuild the position
  // below.
  const double azimuth = std::atan2((double)o.x, (double)o.z) + round * kPi / 180;
  // Capped just short of straight up, where the azimuth would lose its meaning; the lower bound is
  // left to LightMoved.
  elevation = std::min(elevation, 89.0 * kPi / 180);
  controls.sLightPosition = centre + Vector3f((float)(distance * std::cos(elevation) * std::sin(azimuth)),
                                              (float)(distance * std::sin(elevation)),
                                              (float)(distance * std::cos(elevation) * std::cos(azimuth)));
  return LightMoved(controls, model);
}

}  // namespace

unsigned FrameModelAgain(SModelControls& controls, const SControlledModel& model) {
  const SViewAngles view = FirstView(model.sScene.sBox);
  // Frames the scene's framing points from the first view's angles to fill the window's
  // width-to-height ratio.
  controls.sOrbit = FrameModel(model.sScene.vFramingPoints, view.fPitch, view.fYaw, kModelFieldOfViewDegrees,
                               (double)model.iWidth / model.iHeight, kModelFill);
  return CameraMoved(controls, model);
}

unsigned PutLightBack(SModelControls& controls, const SControlledModel& model) {
  // The light's start position follows the first view's yaw, so it returns to where it began
  // relative to the framed view.
  controls.sLightPosition = StartLightPosition(model.sScene.sBox, FirstView(model.sScene.sBox).fYaw);
  return LightMoved(controls, model);
}

unsigned KeepCameraInBounds(SModelControls& controls, const SControlledModel& model) {
  // Applies CameraMoved's limits again without moving the camera.
  return CameraMoved(controls, model);
}

unsigned Spin(SModelControls& controls, double seconds, const SControlledModel& model) {
  if (!controls.bSpinning) return kChangedNothing;
  // Camera and light turn together by the same angle, so their relation holds. The result is taken
  // as TurnedBy gives it, without CameraMoved or LightMoved.
  const STurntableFrame turned = TurnedBy(controls.sOrbit, controls.sLightPosition, model.sScene.sBox,
                                          kModelSpinDegreesPerSecond * seconds, false);
  controls.sOrbit = turned.sOrbit;
  controls.sLightPosition = turned.sLight;
  return kChangedCamera | kChangedLight;
}

unsigned PressKey(SModelControls& controls, EModelKey key, const SControlledModel& model) {
  switch (key) {
    case kKeyFrame: return FrameModelAgain(controls, model);
    // Only switches what is drawn, so just the picture is reported changed.
    case kKeyLightView: controls.bLightView = !controls.bLightView; return kChangedPicture;
    case kKeyLightBack: return PutLightBack(controls, model);
    case kKeySpin: controls.bSpinning = !controls.bSpinning; return kChangedNothing;
    // Every other key acts as though held for one frame period, kModelFramePeriodMs / 1000
    // seconds.
    default: return HoldKey(controls, key, kModelFramePeriodMs / 1000.0, model);
  }
}

unsigned HoldKey(SModelControls& controls, EModelKey key, double seconds, const SControlledModel& model) {
  const double turn = kModelOrbitDegreesPerSecond * seconds;
  // A power of the elapsed time, so short steps compose: two half-seconds zoom exactly as much as
  // one whole second.
  const double zoom = std::pow(kModelZoomPerSecond, seconds);
  // Light moves in scene radii per second, so the speed scales with the model's size.
  const double move = kModelLightMoveRadiiPerSecond * model.sScene.fRadius * seconds;
  const double lightTurn = kModelLightTurnDegreesPerSecond * seconds;
  switch (key) {
    case kKeyOrbitLeft: return Orbit(controls, -turn, 0, model);
    case kKeyOrbitRight: return Orbit(controls, turn, 0, model);
    case kKeyOrbitUp: return Orbit(controls, 0, turn, model);
    case kKeyOrbitDown: return Orbit(controls, 0, -turn, model);
    // Zooming in divides the distance by the factor that zooming out multiplies by.
    case kKeyZoomIn: return Zoom(controls, 1 / zoom, model);
    case kKeyZoomOut: return Zoom(controls, zoom, model);
    case kKeyLightMinusX: return MoveLight(controls, -move, 0, 0, model);
    case kKeyLightPlusX: return MoveLight(controls, move, 0, 0, model);
    case kKeyLightMinusY: return MoveLight(controls, 0, -move, 0, model);
    case kKeyLightPlusY: return MoveLight(controls, 0, move, 0, model);
    case kKeyLightMinusZ: return MoveLight(controls, 0, 0, -move, model);
    case kKeyLightPlusZ: return MoveLight(controls, 0, 0, move, model);
    case kKeyLightTurnUp: return TurnLight(controls, lightTurn, 0, model);
    case kKeyLightTurnDown: return TurnLight(controls, -lightTurn, 0, model);
    case kKeyLightTurnLeft: return TurnLight(controls, 0, lightTurn, model);
    case kKeyLightTurnRight: return TurnLight(controls, 0, -lightTurn, model);
    default: return kChangedNothing;
  }
}

unsigned PressButton(SModelControls& controls, EModelButton button) {
  if (button == kButtonLeft) controls.bOrbiting = true;
  // Right and middle buttons both pan, so releasing either one stops panning.
  if (button == kButtonRight || button == kButtonMiddle) controls.bPanning = true;
  return kChangedNothing;
}

void ReleaseButton(SModelControls& controls, EModelButton button) {
  if (button == kButtonLeft) controls.bOrbiting = false;
  if (button == kButtonRight || button == kButtonMiddle) controls.bPanning = false;
}

unsigned Wheel(SModelControls& controls, double notches, const SControlledModel& model) {
  if (notches == 0) return kChangedNothing;
  // Each notch multiplies the distance by 1 - kModelWheelZoom, so two notches apply its square.
  // Negative notches zoom out.
  return Zoom(controls, std::pow(1 - kModelWheelZoom, notches), model);
}

unsigned Drag(SModelControls& controls, int dx, int dy, const SControlledModel& model) {
  // With the left button and a panning button both held, one drag both orbits and pans, and their
  // flags are combined.
  unsigned changed = kChangedNothing;
  if (controls.bOrbiting)
    changed |= Orbit(controls, dx * kModelOrbitDegreesPerPixel, dy * kModelOrbitDegreesPerPixel, model);
  if (controls.bPanning) changed |= Pan(controls, dx, dy, model);
  return changed;
}
