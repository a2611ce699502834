// Model mode's controls as plain values: what each key, button and drag does
// to the camera's orbit and the light's place, with no window and no OpenGL
// (ModelInput.cpp names the keys and buttons of the window's events,
// ModelRenderer.cpp hands the result to the renderer).
#ifndef VANTREL_MODELCONTROLS_H
#define VANTREL_MODELCONTROLS_H

#include "ModelFraming.h"
#include "ModelScene.h"

// What the controls move, and the buttons that move it.
struct SModelControls {
  SOrbit sOrbit{};
  Vector3f sLightPosition{0, 0, 0};
  bool bLightView = false;  // L: the light's view (its shadow map) shown instead of the scene
  bool bOrbiting = false;   // the left button is down
  bool bPanning = false;    // the right or the middle button is down
  bool bSpinning = false;   // T: the model turns round its up axis, its shadow with it
};

// The model the controls move round, in a window `iWidth` x `iHeight`, on
// the ground (at height 0) when `bGround`.
struct SControlledModel {
  const SModelScene& sScene;
  int iWidth;
  int iHeight;
  bool bGround = false;
};

// The keys model mode acts on, by what they do (ModelInput.cpp says which
// keys of the keyboard give them).
enum EModelKey {
  kKeyNone,
  kKeyFrame,      // Home
  kKeyLightView,  // L
  kKeyLightBack,  // K
  kKeySpin,       // T
  // The arrows.
  kKeyOrbitLeft,
  kKeyOrbitRight,
  kKeyOrbitUp,
  kKeyOrbitDown,
  kKeyZoomIn,   // + = keypad + Page Up
  kKeyZoomOut,  // - keypad - Page Down
  // Q W, F R, E D.
  kKeyLightMinusX,
  kKeyLightPlusX,
  kKeyLightMinusY,
  kKeyLightPlusY,
  kKeyLightMinusZ,
  kKeyLightPlusZ,
  // Z X, A S.
  kKeyLightTurnUp,
  kKeyLightTurnDown,
  kKeyLightTurnLeft,
  kKeyLightTurnRight
};

enum EModelButton { kButtonOther, kButtonLeft, kButtonMiddle, kButtonRight };

// What an input changed, for the renderer to follow: bits of these.
enum : unsigned { kChangedNothing = 0, kChangedCamera = 1, kChangedLight = 2, kChangedPicture = 4 };

// The camera framing the model from the first view (Home).
unsigned FrameModelAgain(SModelControls& controls, const SControlledModel& model);
// The light at its first place (K).
unsigned PutLightBack(SModelControls& controls, const SControlledModel& model);
// The camera kept within its limits after a resize.
unsigned KeepCameraInBounds(SModelControls& controls, const SControlledModel& model);

// While spinning: camera and light turned together round the model by
// kModelSpinDegreesPerSecond over `seconds`, so the model seems to turn.
unsigned Spin(SModelControls& controls, double seconds, const SControlledModel& model);

// A key pressed: Home, K, L and T act once; the held keys take their first
// frame's step, so that a tap between two frames still moves.
unsigned PressKey(SModelControls& controls, EModelKey key, const SControlledModel& model);
// A key held for `seconds`: the arrows orbit (not under the ground while it
// is shown), + - and the Page keys zoom (in no closer than the model's
// bounding sphere),
// Q W F R E D move the light, Z X A S turn it round the model.
unsigned HoldKey(SModelControls& controls, EModelKey key, double seconds, const SControlledModel& model);

// The left button orbits while down, the right and middle ones pan.
unsigned PressButton(SModelControls& controls, EModelButton button);
void ReleaseButton(SModelControls& controls, EModelButton button);
// The wheel turned `notches` towards the model (negative: away), a fraction
// of a notch from a touchpad's scroll.
unsigned Wheel(SModelControls& controls, double notches, const SControlledModel& model);
// The pointer moved by `dx`, `dy` pixels.
unsigned Drag(SModelControls& controls, int dx, int dy, const SControlledModel& model);

#endif
