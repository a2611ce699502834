// Model mode's input: SDL 2's events handed to the controls by what
// ModelInput.cpp maps them to, and the window's own events (a new size, a
// drop, a reload or a save made ready).
#include "ModelView.h"

#include <SDL.h>

#include <cmath>

#include "ModelInput.h"

void CModelView::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: bRunning = false; break;
    case SDL_KEYDOWN:
      if (event.key.repeat) break;  // a held key moves on by the second, not by the key's repeats
      vHeld.insert(event.key.keysym.sym);
      KeyPressed(event.key.keysym.sym);
      break;
    case SDL_KEYUP: vHeld.erase(event.key.keysym.sym); break;
    case SDL_MOUSEBUTTONDOWN: PressButton(sControls, ModelButtonOf(event.button.button)); break;
    case SDL_MOUSEBUTTONUP: ReleaseButton(sControls, ModelButtonOf(event.button.button)); break;
    case SDL_MOUSEWHEEL: Follow(Wheel(sControls, WheelNotches(event.wheel), Controlled())); break;
    case SDL_MULTIGESTURE: Follow(Wheel(sControls, PinchNotches(event.mgesture), Controlled())); break;
    case SDL_MOUSEMOTION: {
      const double scale = PixelsPerWindowUnit();
      Follow(Drag(sControls, (int)std::lround(event.motion.xrel * scale),
                  (int)std::lround(event.motion.yrel * scale), Controlled()));
      break;
    }
    case SDL_WINDOWEVENT: WindowChanged(event.window); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: Dropped(event.drop); break;
    default:
      if (event.type == sReload.EventType()) TakeReloaded();
      if (event.type == sWatch.EventType()) ModelSaved();
      break;
  }
}

// A new size, or the same size on an output of another scale.
void CModelView::WindowChanged(const SDL_WindowEvent& event) {
  if (ReadDrawableSize()) Resized();
  if (event.event == SDL_WINDOWEVENT_EXPOSED) bDirty = true;
}

// Escape and the screenshot keys here; the camera's and the light's in
// ModelControls.cpp, by what ModelInput.cpp maps the key to.
void CModelView::KeyPressed(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: bRunning = false; return;
    case SDLK_F12:
    case SDLK_p:
      bSaveAfterDraw = true;
      bDirty = true;
      return;
    default: Follow(PressKey(sControls, ModelKeyOf(key), Controlled())); return;
  }
}

void CModelView::ApplyHeldKeys(double seconds) {
  for (SDL_Keycode key : vHeld) Follow(HoldKey(sControls, ModelKeyOf(key), seconds, Controlled()));
}

// Drawn again at once: a Wayland compositor sends no expose after a resize.
void CModelView::Resized() {
  bDirty = true;
  Follow(KeepCameraInBounds(sControls, Controlled()));
}
