// Model mode's input map: the keys, buttons, wheel and pinch of SDL 2's events as
// the controls they give (ModelControls.h), so that those stay plain values.
#ifndef VANTREL_MODELINPUT_H
#define VANTREL_MODELINPUT_H

#include <SDL.h>

#include "ModelControls.h"

// What a key does in model mode; kKeyNone for a key that is no control
// (Escape, F12 and P, the window's own keys, included).
EModelKey ModelKeyOf(SDL_Keycode key);

EModelButton ModelButtonOf(Uint8 button);

// The wheel's turn towards the model in notches: a mouse's whole notches, a
// touchpad's two-finger scroll in fractions of one; negative away.
double WheelNotches(const SDL_MouseWheelEvent& wheel);

// Two fingers spread apart on a touch surface as the wheel's notches
// towards the model (pinched together: away); 0 for other gestures.
double PinchNotches(const SDL_MultiGestureEvent& gesture);

#endif
