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
  orbit.fDistance = (float)std::min(std::max((double)orbit.fDistance, kModelMinDistanceRadii * r),
                                    kModelMaxDistanceRadii * r);
  const float steepest = (float)kModelMaxPitchDegrees;
  orbit.fPitch = std::min(steepest, std::max(-steepest, orbit.fPitch));
  orbit.fYaw = std::fmod(orbit.fYaw, 360.0f);
  return kChangedCamera;
}

// Every move of the light ends here: never below its lowest elevation.
unsigned LightMoved(SModelControls& controls, const SControlledModel& model) {
  controls.sLightPosition = KeepLightAbove(model.sScene.sBox, controls.sLightPosition);
  return kChangedLight;
}

unsigned Orbit(SModelControls& controls, double yaw, double pitch, const SControlledModel& model) {
  controls.sOrbit.fYaw += (float)yaw;
  controls.sOrbit.fPitch += (float)pitch;
  return CameraMoved(controls, model);
}

unsigned Zoom(SModelControls& controls, double factor, const SControlledModel& model) {
  controls.sOrbit.fDistance = (float)(controls.sOrbit.fDistance * factor);
  return CameraMoved(controls, model);
}

// The model follows the pointer: one pixel of dragging moves the target
// by one pixel's width at the target's distance.
unsigned Pan(SModelControls& controls, int dx, int dy, const SControlledModel& model) {
  SOrbit& orbit = controls.sOrbit;
  const double perPixel =
      2 * orbit.fDistance * std::tan(kModelFieldOfViewDegrees * kPi / 360) / model.iHeight;
  Vector3f d = ViewDirection(orbit.fPitch, orbit.fYaw);
  Vector3f right(-d.z, 0, d.x);
  const float l = std::sqrt(right.x * right.x + right.z * right.z);
  right = Vector3f(right.x / l, 0, right.z / l);
  Vector3f up = right.CrossProduct(d);
  const float a = (float)(-dx * perPixel), b = (float)(dy * perPixel);
  orbit.sTarget =
      orbit.sTarget + Vector3f(right.x * a + up.x * b, right.y * a + up.y * b, right.z * a + up.z * b);
  return CameraMoved(controls, model);
}

unsigned MoveLight(SModelControls& controls, double x, double y, double z, const SControlledModel& model) {
  controls.sLightPosition = controls.sLightPosition + Vector3f((float)x, (float)y, (float)z);
  return LightMoved(controls, model);
}

// Round the model's centre: up and down (pitch), and about the vertical (yaw).
unsigned TurnLight(SModelControls& controls, double up, double round, const SControlledModel& model) {
  const SBounds& b = model.sScene.sBox;
  Vector3f centre((b.fMin[0] + b.fMax[0]) / 2, (b.fMin[1] + b.fMax[1]) / 2, (b.fMin[2] + b.fMax[2]) / 2);
  Vector3f o = controls.sLightPosition - centre;
  const double distance = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
  if (distance <= 0) return kChangedNothing;
  double elevation = std::asin(std::max(-1.0, std::min(1.0, o.y / distance))) + up * kPi / 180;
  const double azimuth = std::atan2((double)o.x, (double)o.z) + round * kPi / 180;
  elevation = std::min(elevation, 89.0 * kPi / 180);
  controls.sLightPosition = centre + Vector3f((float)(distance * std::cos(elevation) * std::sin(azimuth)),
                                              (float)(distance * std::sin(elevation)),
                                              (float)(distance * std::cos(elevation) * std::cos(azimuth)));
  return LightMoved(controls, model);
}

}  // namespace

unsigned FrameModelAgain(SModelControls& controls, const SControlledModel& model) {
  const SViewAngles view = FirstView(model.sScene.sBox);
  controls.sOrbit = FrameModel(model.sScene.vFramingPoints, view.fPitch, view.fYaw, kModelFieldOfViewDegrees,
                               (double)model.iWidth / model.iHeight, kModelFill);
  return CameraMoved(controls, model);
}

unsigned PutLightBack(SModelControls& controls, const SControlledModel& model) {
  controls.sLightPosition = StartLightPosition(model.sScene.sBox, FirstView(model.sScene.sBox).fYaw);
  return LightMoved(controls, model);
}

unsigned KeepCameraInBounds(SModelControls& controls, const SControlledModel& model) {
  return CameraMoved(controls, model);
}

unsigned Spin(SModelControls& controls, double seconds, const SControlledModel& model) {
  if (!controls.bSpinning) return kChangedNothing;
  const STurntableFrame turned = TurnedBy(controls.sOrbit, controls.sLightPosition, model.sScene.sBox,
                                          kModelSpinDegreesPerSecond * seconds, false);
  controls.sOrbit = turned.sOrbit;
  controls.sLightPosition = turned.sLight;
  return kChangedCamera | kChangedLight;
}

unsigned PressKey(SModelControls& controls, SDLKey key, const SControlledModel& model) {
  switch (key) {
    case SDLK_HOME: return FrameModelAgain(controls, model);
    case SDLK_l: controls.bLightView = !controls.bLightView; return kChangedPicture;
    case SDLK_k: return PutLightBack(controls, model);
    case SDLK_t: controls.bSpinning = !controls.bSpinning; return kChangedNothing;
    default: return HoldKey(controls, key, kModelFramePeriodMs / 1000.0, model);
  }
}

unsigned HoldKey(SModelControls& controls, SDLKey key, double seconds, const SControlledModel& model) {
  const double turn = kModelOrbitDegreesPerSecond * seconds;
  const double zoom = std::pow(kModelZoomPerSecond, seconds);
  const double move = kModelLightMoveRadiiPerSecond * model.sScene.fRadius * seconds;
  const double lightTurn = kModelLightTurnDegreesPerSecond * seconds;
  switch (key) {
    case SDLK_LEFT: return Orbit(controls, -turn, 0, model);
    case SDLK_RIGHT: return Orbit(controls, turn, 0, model);
    case SDLK_UP: return Orbit(controls, 0, turn, model);
    case SDLK_DOWN: return Orbit(controls, 0, -turn, model);
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
    case SDLK_PAGEUP: return Zoom(controls, 1 / zoom, model);
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
    case SDLK_PAGEDOWN: return Zoom(controls, zoom, model);
    case SDLK_q: return MoveLight(controls, -move, 0, 0, model);
    case SDLK_w: return MoveLight(controls, move, 0, 0, model);
    case SDLK_f: return MoveLight(controls, 0, -move, 0, model);
    case SDLK_r: return MoveLight(controls, 0, move, 0, model);
    case SDLK_e: return MoveLight(controls, 0, 0, -move, model);
    case SDLK_d: return MoveLight(controls, 0, 0, move, model);
    case SDLK_z: return TurnLight(controls, lightTurn, 0, model);
    case SDLK_x: return TurnLight(controls, -lightTurn, 0, model);
    case SDLK_a: return TurnLight(controls, 0, lightTurn, model);
    case SDLK_s: return TurnLight(controls, 0, -lightTurn, model);
    default: return kChangedNothing;
  }
}

unsigned PressButton(SModelControls& controls, Uint8 button, const SControlledModel& model) {
  if (button == SDL_BUTTON_LEFT) controls.bOrbiting = true;
  if (button == SDL_BUTTON_RIGHT || button == SDL_BUTTON_MIDDLE) controls.bPanning = true;
  if (button == SDL_BUTTON_WHEELUP) return Zoom(controls, 1 - kModelWheelZoom, model);
  if (button == SDL_BUTTON_WHEELDOWN) return Zoom(controls, 1 / (1 - kModelWheelZoom), model);
  return kChangedNothing;
}

void ReleaseButton(SModelControls& controls, Uint8 button) {
  if (button == SDL_BUTTON_LEFT) controls.bOrbiting = false;
  if (button == SDL_BUTTON_RIGHT || button == SDL_BUTTON_MIDDLE) controls.bPanning = false;
}

unsigned Drag(SModelControls& controls, int dx, int dy, const SControlledModel& model) {
  unsigned changed = kChangedNothing;
  if (controls.bOrbiting)
    changed |= Orbit(controls, dx * kModelOrbitDegreesPerPixel, dy * kModelOrbitDegreesPerPixel, model);
  if (controls.bPanning) changed |= Pan(controls, dx, dy, model);
  return changed;
}
