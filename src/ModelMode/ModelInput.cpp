/*
 * Translates SDL 2 key, mouse-button, wheel and two-finger gesture events into model mode's
 * control values; each function is a stateless lookup or scaling, so callers can pass any event
 * field straight in.
 */
#include "ModelInput.h"

#include "Config.h"

EModelKey ModelKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_HOME: return kKeyFrame;
    case SDLK_l: return kKeyLightView;
    case SDLK_k: return kKeyLightBack;
    case SDLK_t: return kKeySpin;
    case SDLK_LEFT: return kKeyOrbitLeft;
    case SDLK_RIGHT: return kKeyOrbitRight;
    case SDLK_UP: return kKeyOrbitUp;
    case SDLK_DOWN: return kKeyOrbitDown;
    // Several keycodes share one control, so both the main-row and keypad keys zoom.
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
    case SDLK_PAGEUP: return kKeyZoomIn;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
    case SDLK_PAGEDOWN: return kKeyZoomOut;
    case SDLK_q: return kKeyLightMinusX;
    case SDLK_w: return kKeyLightPlusX;
    case SDLK_f: return kKeyLightMinusY;
    case SDLK_r: return kKeyLightPlusY;
    case SDLK_e: return kKeyLightMinusZ;
    case SDLK_d: return kKeyLightPlusZ;
    case SDLK_z: return kKeyLightTurnUp;
    case SDLK_x: return kKeyLightTurnDown;
    case SDLK_a: return kKeyLightTurnLeft;
    case SDLK_s: return kKeyLightTurnRight;
    default: return kKeyNone;
  }
}

EModelButton ModelButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kButtonLeft;
    case SDL_BUTTON_MIDDLE: return kButtonMiddle;
    case SDL_BUTTON_RIGHT: return kButtonRight;
    // Extra buttons such as X1 and X2 fall here.
    default: return kButtonOther;
  }
}

double WheelNotches(const SDL_MouseWheelEvent& wheel) {
  // As the desktop delivers it: a user's "natural" scrolling comes flipped,
  // and zooms the way that user's fingers scroll a page.
  return wheel.preciseY;
}

double PinchNotches(const SDL_MultiGestureEvent& gesture) {
  // Three- or four-finger gestures return zero, so they never zoom.
  if (gesture.numFingers != 2) return 0;
  // dDist is SDL's change in finger spread; a spread of 0.05 gives 0.05 ×
  // kModelPinchNotchesPerSpan notches, and it is negative when pinching.
  return gesture.dDist * kModelPinchNotchesPerSpan;
}
