// Model mode's controls, one row per control: the inputs a user gives (keys
// tapped or held, buttons, drags, the wheel) from the first view, and what
// they must do to the camera and the light, measured as a user sees them:
// degrees of orbit, the camera's distance, where the target lands in the
// picture, the light's elevation and bearing round the model.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelControls.h"

namespace {

const int kWidth = 640, kHeight = 480;
const double kTap = kModelFramePeriodMs / 1000.0;  // a tap moves as one frame of holding
const double kDegrees = 180 / kPi;

// A car-sized box standing on the ground.
SModelScene BoxScene() {
  SModelScene scene;
  scene.sBox = {{-2, 0, -1}, {2, 1.5f, 1}};
  scene.fRadius = std::sqrt(4.0 * 4 + 1.5 * 1.5 + 2 * 2) / 2;
  for (int corner = 0; corner < 8; ++corner)
    scene.vFramingPoints.push_back(
        Vector3f(corner & 1 ? 2.0f : -2.0f, corner & 2 ? 1.5f : 0.0f, corner & 4 ? 1.0f : -1.0f));
  return scene;
}

struct SInput {
  enum EKind { kTapKey, kHoldKey, kButton, kRelease, kMove, kWheel } eKind;
  int iCode;        // the key or the button
  double fSeconds;  // held, or the wheel's notches
  int iDx, iDy;
};
SInput Tap(EModelKey key) { return {SInput::kTapKey, key, 0, 0, 0}; }
SInput Hold(EModelKey key, double seconds) { return {SInput::kHoldKey, key, seconds, 0, 0}; }
SInput Button(EModelButton button) { return {SInput::kButton, button, 0, 0, 0}; }
SInput Release(EModelButton button) { return {SInput::kRelease, button, 0, 0, 0}; }
SInput Wheel(double notches) { return {SInput::kWheel, 0, notches, 0, 0}; }
SInput Move(int dx, int dy) { return {SInput::kMove, 0, 0, dx, dy}; }

unsigned Give(SModelControls& controls, const SInput& input, const SControlledModel& model) {
  switch (input.eKind) {
    case SInput::kTapKey: return PressKey(controls, (EModelKey)input.iCode, model);
    case SInput::kHoldKey: return HoldKey(controls, (EModelKey)input.iCode, input.fSeconds, model);
    case SInput::kButton: return PressButton(controls, (EModelButton)input.iCode);
    case SInput::kRelease: ReleaseButton(controls, (EModelButton)input.iCode); return kChangedNothing;
    case SInput::kWheel: return Wheel(controls, input.fSeconds, model);
    case SInput::kMove: return Drag(controls, input.iDx, input.iDy, model);
  }
  return kChangedNothing;
}

// ---- measures ----

Vector3f CentreOf(const SBounds& b) {
  return Vector3f((b.fMin[0] + b.fMax[0]) / 2, (b.fMin[1] + b.fMax[1]) / 2, (b.fMin[2] + b.fMax[2]) / 2);
}

// The light round the model's centre: its distance, its elevation above the
// horizontal and its bearing about the vertical (degrees).
struct SBearing {
  double fDistance, fElevation, fAzimuth;
};
SBearing LightBearing(const SModelControls& c, const SModelScene& scene) {
  Vector3f light = c.sLightPosition;  // the vector's operators are not const
  Vector3f o = light - CentreOf(scene.sBox);
  const double distance = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
  return {distance, std::asin(o.y / distance) * kDegrees, std::atan2(o.x, o.z) * kDegrees};
}

// Where `point` lands in the picture from `orbit`, in pixels from the top left.
struct SPixel {
  double fX, fY;
};
SPixel PixelOf(Vector3f point, const SOrbit& orbit) {
  const SScreenBox box = ScreenBox({point}, orbit, kModelFieldOfViewDegrees, (double)kWidth / kHeight);
  return {(box.fMinX + 1) / 2 * kWidth, (1 - box.fMinY) / 2 * kHeight};
}

double Angle(double degrees) { return std::remainder(degrees, 360.0); }

// ---- what a row expects: each checks one thing, all else must stay ----

struct SExpect {
  double fYaw = 0, fPitch = 0;           // degrees turned
  double fZoom = 1;                      // the distance's factor
  double fPanX = 0, fPanY = 0;           // pixels the first target moved in the picture
  Vector3f sLightMove{0, 0, 0};          // in model radii
  double fLightUp = 0, fLightRound = 0;  // degrees
  bool bLightView = false;
  // Instead of the above: a limit the camera or light must stop at.
  std::function<void(const SModelControls& first, const SModelControls& now, const SModelScene&)> fCheck;
};

struct SControlRow {
  const char* pName;
  std::vector<SInput> vInputs;
  unsigned dwChanged;  // what the inputs report changed
  SExpect sExpect;
  bool bGround = false;  // the ground shown
};
const bool kOnGround = true;

// The eye's distance from the model's centre, in its radii.
double EyeFromCentre(const SModelControls& c, const SModelScene& scene) {
  Vector3f eye = OrbitEye(c.sOrbit);
  const Vector3f o = eye - CentreOf(scene.sBox);
  return std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z) / scene.fRadius;
}

// An expectation with what `set` changes from the defaults.
template <typename FSet>
SExpect Expect(FSet set) {
  SExpect e;
  set(e);
  return e;
}
SExpect Turned(double yaw, double pitch) {
  return Expect([&](SExpect& e) { e.fYaw = yaw, e.fPitch = pitch; });
}
SExpect Zoomed(double factor) {
  return Expect([&](SExpect& e) { e.fZoom = factor; });
}
SExpect Panned(double x, double y) {
  return Expect([&](SExpect& e) { e.fPanX = x, e.fPanY = y; });
}
SExpect LightMoved(float x, float y, float z) {
  return Expect([&](SExpect& e) { e.sLightMove = Vector3f(x, y, z); });
}
SExpect LightTurned(double up, double round) {
  return Expect([&](SExpect& e) { e.fLightUp = up, e.fLightRound = round; });
}
SExpect LightView(bool on) {
  return Expect([&](SExpect& e) { e.bLightView = on; });
}
SExpect Unchanged() { return SExpect(); }
SExpect Check(std::function<void(const SModelControls&, const SModelControls&, const SModelScene&)> check) {
  return Expect([&](SExpect& e) { e.fCheck = check; });
}

const double kTurn = kModelOrbitDegreesPerSecond;           // per second held
const double kLightTurn = kModelLightTurnDegreesPerSecond;  // per second held
const double kDrag = kModelOrbitDegreesPerPixel;
const float kHalf = (float)(kModelLightMoveRadiiPerSecond * 0.5);  // radii in half a second

std::vector<SControlRow> Rows() {
  const double tapZoom = std::pow(kModelZoomPerSecond, kTap);
  return {
      // The arrows orbit: left and right about the vertical, up and down over the model.
      {"left_arrow_tap", {Tap(kKeyOrbitLeft)}, kChangedCamera, Turned(-kTurn * kTap, 0)},
      {"right_arrow_tap", {Tap(kKeyOrbitRight)}, kChangedCamera, Turned(kTurn * kTap, 0)},
      {"up_arrow_tap", {Tap(kKeyOrbitUp)}, kChangedCamera, Turned(0, kTurn * kTap)},
      {"down_arrow_tap", {Tap(kKeyOrbitDown)}, kChangedCamera, Turned(0, -kTurn * kTap)},
      {"left_arrow_held", {Hold(kKeyOrbitLeft, 0.5)}, kChangedCamera, Turned(-kTurn / 2, 0)},
      {"down_arrow_held", {Hold(kKeyOrbitDown, 0.25)}, kChangedCamera, Turned(0, -kTurn / 4)},
      {"yaw_wraps_round", {Hold(kKeyOrbitRight, 4.5)}, kChangedCamera, Turned(kTurn * 4.5, 0)},
      {"pitch_stops_overhead",
       {Hold(kKeyOrbitUp, 5)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene&) {
         EXPECT_FLOAT_EQ(now.sOrbit.fPitch, (float)kModelMaxPitchDegrees);
       })},
      {"pitch_stops_underneath",
       {Hold(kKeyOrbitDown, 5)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene&) {
         EXPECT_FLOAT_EQ(now.sOrbit.fPitch, -(float)kModelMaxPitchDegrees);
       })},
      // With the ground shown, orbiting down stops with the eye just above it.
      {"orbit_stops_above_the_ground",
       {Hold(kKeyOrbitDown, 5)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(OrbitEye(now.sOrbit).y / scene.fRadius, kModelEyeAboveGroundRadii, 1e-4);
       }),
       kOnGround},
      {"drag_stops_above_the_ground",
       {Button(kButtonLeft), Move(0, -2000)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(OrbitEye(now.sOrbit).y / scene.fRadius, kModelEyeAboveGroundRadii, 1e-4);
       }),
       kOnGround},
      {"orbit_over_the_top_on_the_ground",
       {Hold(kKeyOrbitUp, 5)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene&) {
         EXPECT_FLOAT_EQ(now.sOrbit.fPitch, (float)kModelMaxPitchDegrees);
       }),
       kOnGround},
      {"left_arrow_on_the_ground",
       {Hold(kKeyOrbitLeft, 0.5)},
       kChangedCamera,
       Turned(-kTurn / 2, 0),
       kOnGround},
      // Zooming in and out, tapped and held (the keys that do it: ModelInput's table).
      {"zoom_in_tap", {Tap(kKeyZoomIn)}, kChangedCamera, Zoomed(1 / tapZoom)},
      {"zoom_in_held", {Hold(kKeyZoomIn, 1)}, kChangedCamera, Zoomed(1 / kModelZoomPerSecond)},
      {"zoom_out_tap", {Tap(kKeyZoomOut)}, kChangedCamera, Zoomed(tapZoom)},
      {"zoom_out_held", {Hold(kKeyZoomOut, 1)}, kChangedCamera, Zoomed(kModelZoomPerSecond)},
      // Zooming in stops at the model's bounding sphere, however it is reached.
      {"zoom_stops_at_the_sphere",
       {Hold(kKeyZoomIn, 30)},
       kChangedCamera,
       Check([](const SModelControls& first, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(EyeFromCentre(now, scene), kModelZoomStopRadii, 1e-4);
         EXPECT_NEAR(now.sOrbit.fPitch, first.sOrbit.fPitch, 1e-6) << "zooming turned the camera";
       })},
      {"forty_wheel_notches", std::vector<SInput>(40, Wheel(1)), kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(EyeFromCentre(now, scene), kModelZoomStopRadii, 1e-4);
       })},
      {"zoom_after_pan_stays_outside",
       {Button(kButtonRight), Move(120, -40), Release(kButtonRight), Wheel(60), Hold(kKeyZoomIn, 30)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_GE(EyeFromCentre(now, scene), kModelZoomStopRadii * (1 - 1e-5));
       })},
      {"zoom_out_from_the_sphere",
       {Hold(kKeyZoomIn, 30), Wheel(-1)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_GT(EyeFromCentre(now, scene), kModelZoomStopRadii * 1.05);
       })},
      {"zoom_stops_far",
       {Hold(kKeyZoomOut, 30)},
       kChangedCamera,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_FLOAT_EQ(now.sOrbit.fDistance, (float)(kModelMaxDistanceRadii * scene.fRadius));
       })},
      // The wheel: a notch closer, a notch farther.
      {"wheel_up", {Wheel(1)}, kChangedCamera, Zoomed(1 - kModelWheelZoom)},
      {"wheel_down", {Wheel(-1)}, kChangedCamera, Zoomed(1 / (1 - kModelWheelZoom))},
      // A left drag orbits; a right or middle drag pans, the model following the pointer.
      {"left_drag", {Button(kButtonLeft), Move(10, -5)}, kChangedCamera, Turned(10 * kDrag, -5 * kDrag)},
      {"left_drag_ended", {Button(kButtonLeft), Release(kButtonLeft), Move(10, 5)}, 0, Unchanged()},
      {"right_drag", {Button(kButtonRight), Move(30, 20)}, kChangedCamera, Panned(30, 20)},
      {"middle_drag", {Button(kButtonMiddle), Move(-25, 40)}, kChangedCamera, Panned(-25, 40)},
      {"right_drag_ended", {Button(kButtonRight), Release(kButtonRight), Move(30, 20)}, 0, Unchanged()},
      {"pointer_without_button", {Move(30, 20)}, 0, Unchanged()},
      // Q W, F R, E D move the light along x, y, z.
      {"q", {Hold(kKeyLightMinusX, 0.5)}, kChangedLight, LightMoved(-kHalf, 0, 0)},
      {"w", {Hold(kKeyLightPlusX, 0.5)}, kChangedLight, LightMoved(kHalf, 0, 0)},
      {"f", {Hold(kKeyLightMinusY, 0.5)}, kChangedLight, LightMoved(0, -kHalf, 0)},
      {"r", {Hold(kKeyLightPlusY, 0.5)}, kChangedLight, LightMoved(0, kHalf, 0)},
      {"e", {Hold(kKeyLightMinusZ, 0.5)}, kChangedLight, LightMoved(0, 0, -kHalf)},
      {"d", {Hold(kKeyLightPlusZ, 0.5)}, kChangedLight, LightMoved(0, 0, kHalf)},
      {"q_tap",
       {Tap(kKeyLightMinusX)},
       kChangedLight,
       LightMoved(-(float)(kModelLightMoveRadiiPerSecond * kTap), 0, 0)},
      // Z X turn the light up and down round the model, A S round the vertical.
      {"z", {Hold(kKeyLightTurnUp, 0.5)}, kChangedLight, LightTurned(kLightTurn / 2, 0)},
      {"x", {Hold(kKeyLightTurnDown, 0.5)}, kChangedLight, LightTurned(-kLightTurn / 2, 0)},
      {"a", {Hold(kKeyLightTurnLeft, 0.5)}, kChangedLight, LightTurned(0, kLightTurn / 2)},
      {"s", {Hold(kKeyLightTurnRight, 0.5)}, kChangedLight, LightTurned(0, -kLightTurn / 2)},
      {"light_stops_low",
       {Hold(kKeyLightMinusY, 20)},
       kChangedLight,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(LightBearing(now, scene).fElevation, kModelLightMinElevationDegrees, 1e-3);
       })},
      {"light_turns_no_lower",
       {Hold(kKeyLightTurnDown, 20)},
       kChangedLight,
       Check([](const SModelControls&, const SModelControls& now, const SModelScene& scene) {
         EXPECT_NEAR(LightBearing(now, scene).fElevation, kModelLightMinElevationDegrees, 1e-3);
       })},
      // K puts the light back; Home frames the model again; neither touches the other.
      {"k_after_light_keys",
       {Hold(kKeyLightMinusX, 1), Hold(kKeyLightTurnUp, 0.3), Hold(kKeyLightTurnLeft, 0.7),
        Tap(kKeyLightBack)},
       kChangedLight,
       Unchanged()},
      {"home_after_camera_moves",
       {Hold(kKeyOrbitLeft, 0.5), Hold(kKeyOrbitUp, 0.2), Tap(kKeyZoomIn), Button(kButtonRight), Move(40, 10),
        Release(kButtonRight), Tap(kKeyFrame)},
       kChangedCamera,
       Unchanged()},
      // L shows the light's view; again, the scene.
      {"l", {Tap(kKeyLightView)}, kChangedPicture, LightView(true)},
      {"l_twice", {Tap(kKeyLightView), Tap(kKeyLightView)}, kChangedPicture, LightView(false)},
      // A key that is no control moves nothing.
      {"no_control", {Tap(kKeyNone), Hold(kKeyNone, 1)}, 0, Unchanged()},
  };
}

void PrintTo(const SControlRow& row, std::ostream* out) { *out << row.pName; }

class ModelControlsTest : public testing::TestWithParam<SControlRow> {};

TEST_P(ModelControlsTest, MovesWhatItControls) {
  const SControlRow& row = GetParam();
  const SModelScene scene = BoxScene();
  const SControlledModel model{scene, kWidth, kHeight, row.bGround};
  SModelControls first;
  FrameModelAgain(first, model);
  PutLightBack(first, model);
  SModelControls now = first;
  unsigned changed = kChangedNothing;
  for (const SInput& input : row.vInputs) changed |= Give(now, input, model);
  EXPECT_EQ(changed, row.dwChanged);

  const SExpect& e = row.sExpect;
  if (e.fCheck) {
    e.fCheck(first, now, scene);
    return;
  }
  EXPECT_NEAR(Angle(now.sOrbit.fYaw - first.sOrbit.fYaw - e.fYaw), 0, 1e-3) << "yaw";
  EXPECT_GT(now.sOrbit.fYaw, -360.0f);
  EXPECT_LT(now.sOrbit.fYaw, 360.0f);
  EXPECT_NEAR(now.sOrbit.fPitch - first.sOrbit.fPitch, e.fPitch, 1e-3) << "pitch";
  EXPECT_NEAR(now.sOrbit.fDistance / first.sOrbit.fDistance, e.fZoom, 1e-5) << "distance";
  const SPixel before = PixelOf(first.sOrbit.sTarget, first.sOrbit);
  const SPixel after = PixelOf(first.sOrbit.sTarget, now.sOrbit);
  if (e.fYaw == 0 && e.fPitch == 0) {
    EXPECT_NEAR(after.fX - before.fX, e.fPanX, 0.01) << "the target's place in the picture, across";
    EXPECT_NEAR(after.fY - before.fY, e.fPanY, 0.01) << "the target's place in the picture, down";
  }
  const double r = scene.fRadius;
  if (e.sLightMove.x != 0 || e.sLightMove.y != 0 || e.sLightMove.z != 0) {
    EXPECT_NEAR((now.sLightPosition.x - first.sLightPosition.x) / r, e.sLightMove.x, 1e-5) << "light x";
    EXPECT_NEAR((now.sLightPosition.y - first.sLightPosition.y) / r, e.sLightMove.y, 1e-5) << "light y";
    EXPECT_NEAR((now.sLightPosition.z - first.sLightPosition.z) / r, e.sLightMove.z, 1e-5) << "light z";
  } else {
    const SBearing from = LightBearing(first, scene), to = LightBearing(now, scene);
    EXPECT_NEAR(to.fDistance, from.fDistance, 1e-4 * r) << "the light's distance from the model";
    EXPECT_NEAR(to.fElevation - from.fElevation, e.fLightUp, 1e-3) << "the light's elevation";
    EXPECT_NEAR(Angle(to.fAzimuth - from.fAzimuth - e.fLightRound), 0, 1e-3) << "the light's bearing";
  }
  EXPECT_EQ(now.bLightView, e.bLightView);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ModelControlsTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<SControlRow>& info) {
                           return std::string(info.param.pName);
                         });

// The first view's light stands where the shadow falls in view and high
// enough to be moved down: the rows above move it from there.
TEST(ModelControlsStart, LightStartsAboveItsLowest) {
  const SModelScene scene = BoxScene();
  SModelControls first;
  PutLightBack(first, {scene, kWidth, kHeight});
  EXPECT_NEAR(LightBearing(first, scene).fElevation, kModelLightElevationDegrees, 1e-3);
}

// T spins the model: camera and light turn together round it at
// kModelSpinDegreesPerSecond, whatever the frames' lengths (the light keeps
// its bearing from the camera, so the shadow turns with the model); a
// second T stops it.
TEST(ModelControlsSpin, TurnsCameraAndLightTogetherPerSecond) {
  const SModelScene scene = BoxScene();
  const SControlledModel model{scene, kWidth, kHeight};
  SModelControls c;
  FrameModelAgain(c, model);
  PutLightBack(c, model);
  const SModelControls first = c;
  EXPECT_EQ(Spin(c, 1.0, model), kChangedNothing) << "no spin before T";
  PressKey(c, kKeySpin, model);
  for (double step : {0.5, 0.25, 0.125, 0.125})
    EXPECT_EQ(Spin(c, step, model), kChangedCamera | kChangedLight);
  const double turned = std::remainder(c.sOrbit.fYaw - first.sOrbit.fYaw, 360.0);
  EXPECT_NEAR(std::fabs(turned), kModelSpinDegreesPerSecond, 1e-3);
  // The light's bearing from the camera's target, which it turns round.
  auto azimuth = [](SModelControls k) {
    const Vector3f o = k.sLightPosition - k.sOrbit.sTarget;
    return std::atan2(o.x, o.z) * kDegrees;
  };
  EXPECT_NEAR(std::fabs(std::remainder(azimuth(c) - azimuth(first), 360.0)), kModelSpinDegreesPerSecond,
              1e-3);
  EXPECT_NEAR(c.sLightPosition.y, first.sLightPosition.y, 1e-4);
  PressKey(c, kKeySpin, model);
  const SModelControls stopped = c;
  EXPECT_EQ(Spin(c, 1.0, model), kChangedNothing);
  EXPECT_EQ(c.sOrbit.fYaw, stopped.sOrbit.fYaw);
}

}  // namespace
