// Model mode's controls as plain values: what each key, button and drag does
// to the camera's orbit and the light's place, with no window and no OpenGL
// (ModelView.cpp reads the input and hands the result to the renderer).
#ifndef VANTREL_MODELCONTROLS_H
#define VANTREL_MODELCONTROLS_H

#include <SDL/SDL.h>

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

// The model the controls move round, in a window `iWidth` x `iHeight`.
struct SControlledModel {
  const SModelScene& sScene;
  int iWidth;
  int iHeight;
};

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
unsigned PressKey(SModelControls& controls, SDLKey key, const SControlledModel& model);
// A key held for `seconds`: the arrows orbit, + - and the Page keys zoom,
// Q W F R E D move the light, Z X A S turn it round the model.
unsigned HoldKey(SModelControls& controls, SDLKey key, double seconds, const SControlledModel& model);

// The left button orbits while down, the right and middle ones pan; the
// wheel zooms a notch.
unsigned PressButton(SModelControls& controls, Uint8 button, const SControlledModel& model);
void ReleaseButton(SModelControls& controls, Uint8 button);
// The pointer moved by `dx`, `dy` pixels.
unsigned Drag(SModelControls& controls, int dx, int dy, const SControlledModel& model);

#endif
