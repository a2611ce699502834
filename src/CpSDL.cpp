#include "CpSDL.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "CpGl.h"
#include "ScenePreload.h"

// ---- held-key set ----

set::set() {
  for (int i = 0; i < kHeldKeySlots; ++i) events[i] = nullptr;
}

void set::add(SDL_Event* e) {
  for (int i = 0; i < kHeldKeySlots; ++i) {
    if (!events[i]) {
      events[i] = new SDL_Event(*e);
      return;
    }
  }
  std::cout << "Error: too many events\n";
}

void set::remove(SDL_Event e) {
  for (int i = 0; i < kHeldKeySlots; ++i) {
    if (events[i] && events[i]->type == SDL_KEYDOWN && events[i]->key.keysym.sym == e.key.keysym.sym) {
      delete events[i];
      events[i] = nullptr;
      return;
    }
  }
  std::cout << "Error: deleting an unexisting element\n";
}

// ---- application object ----

namespace {

// Nothing after this may touch OpenGL, so a failed set-up ends the program here.
void ExitWithSdlError(const char* what) {
  DiscardScenePreload();
  std::cout << "Error: " << what << " failed: " << SDL_GetError() << std::endl;
  std::exit(1);
}

}  // namespace

CCpSDL::CCpSDL(const char* name, const char* icon) {
#ifndef _WIN32
  // SDL 1.2 through sdl12-compat would draw OpenGL into a framebuffer object
  // of its own standing in for the window, and the light pass's framebuffer,
  // named after the render target, can share its name: the window would then
  // show the light's view. Drawing straight to the window avoids both.
  setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
#endif
  // Under an address-space limit (ulimit -v) too tight for the driver to make
  // its context, it would crash inside SDL_SetVideoMode: say so and end, as
  // when OpenGL is missing. Checked before any file is read.
  if (!StartUpFitsAddressSpace()) {
    std::cout << "Error: not enough memory for the window and its OpenGL context" << std::endl;
    std::exit(1);
  }
  // The scene's files load while SDL opens the window and its context (after
  // the setenv: the environment is not to change under a running thread).
  StartScenePreload();
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) ExitWithSdlError("SDL_Init");
  SDL_WM_SetCaption(name, icon);
  if (!SDL_SetVideoMode(kWindowWidth, kWindowHeight, 8, SDL_OPENGL)) ExitWithSdlError("SDL_SetVideoMode");
  running = true;
  Time = SDL_GetTicks();
  SDL_ShowCursor(SDL_DISABLE);
  SDL_WM_GrabInput(SDL_GRAB_ON);
  std::cout << "Init: SDL\n";
  pCpGl = new CCpGl();
}

void CCpSDL::Run() {
  while (running) {
    // 1. Input: queued events, then the held keys (CheckInput below).
    CheckInput();
    // 2. The frame: light pass, then scene pass (ScenePass.cpp, CCpGl::Draw).
    pCpGl->Draw();
    SDL_GL_SwapBuffers();

    // 3. The frame rate of this frame.
    Uint32 elapsed = SDL_GetTicks() - Time;
    std::cout << 1000.0 / (double)elapsed << std::endl;

    // 4. The wait: it sleeps, so a running viewer takes no more CPU than its
    // frames need; the check after each sleep keeps frames kFramePeriodMs apart.
    for (;;) {
      elapsed = SDL_GetTicks() - Time;
      if (elapsed > kFramePeriodMs - 1) break;
      SDL_Delay(kFramePeriodMs - elapsed);
    }
    Time = SDL_GetTicks();
  }
}

// ---- input ----

namespace {

void ApplyHeldKey(SDLKey key, CCpGl* gl, bool& running) {
  switch (key) {
    case SDLK_q: gl->AddToLightPos(-kLightMoveStep, 0, 0); break;
    case SDLK_w: gl->AddToLightPos(kLightMoveStep, 0, 0); break;
    case SDLK_e: gl->AddToLightPos(0, 0, -kLightMoveStep); break;
    case SDLK_d: gl->AddToLightPos(0, 0, kLightMoveStep); break;
    case SDLK_f: gl->AddToLightPos(0, -kLightMoveStep, 0); break;
    case SDLK_r: gl->AddToLightPos(0, kLightMoveStep, 0); break;
    case SDLK_ESCAPE: running = false; break;
    case SDLK_LEFT: {
      Vector3f d(gl->dx, gl->dy, gl->dz);
      gl->AddToPos(d.CrossProduct(Vector3f(0, -1, 0)).Rescale(kStrafeRescale));
      break;
    }
    case SDLK_RIGHT: {
      Vector3f d(gl->dx, gl->dy, gl->dz);
      gl->AddToPos(d.CrossProduct(Vector3f(0, 1, 0)).Rescale(kStrafeRescale));
      break;
    }
    case SDLK_UP: gl->AddToPos(Vector3f(gl->dx * kMoveStep, gl->dy * kMoveStep, gl->dz * kMoveStep)); break;
    case SDLK_DOWN:
      gl->AddToPos(Vector3f(gl->dx * -kMoveStep, gl->dy * -kMoveStep, gl->dz * -kMoveStep));
      break;
    case SDLK_z: gl->AddToLightAngle(kLightTurnStep, 0); break;
    case SDLK_x: gl->AddToLightAngle(-kLightTurnStep, 0); break;
    case SDLK_a: gl->AddToLightAngle(0, kLightTurnStep); break;
    case SDLK_s: gl->AddToLightAngle(0, -kLightTurnStep); break;
    default: break;
  }
}

// The slot whose occupancy differs between `before` and the set now, or -1:
// the one an add filled or a remove emptied.
int ChangedSlot(SDL_Event* const before[], const set& keys) {
  for (int i = 0; i < kHeldKeySlots; ++i)
    if ((before[i] == nullptr) != (keys.events[i] == nullptr)) return i;
  return -1;
}

}  // namespace

void CCpSDL::CheckInput() {
  // A key pressed and released in this drain was never in the set at a
  // held-key pass: it is remembered here (`taps`, in the order of release) and
  // acts once after the held keys, as if held for one frame. `fresh` marks the
  // slots filled in this drain, whose keys have not acted yet; a key that did
  // not fit in the set is not held, so its tap does not act either. Each press
  // counts: pressed and released twice in one drain, a key acts twice.
  bool fresh[kHeldKeySlots] = {};
  std::vector<SDLKey> taps;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    SDL_Event* before[kHeldKeySlots];
    std::copy(events.events, events.events + kHeldKeySlots, before);
    if (event.type == SDL_KEYDOWN) {
      events.add(&event);
      if (event.key.keysym.sym == SDLK_l) pCpGl->lmap = pCpGl->lmap == 0 ? 1 : 0;
    }
    if (event.type == SDL_KEYUP) events.remove(event);
    if (event.type == SDL_QUIT) running = false;
    if (event.type == SDL_MOUSEMOTION)
      pCpGl->AddToAngles((float)(event.motion.yrel * kMouseTurnPerPixel),
                         (float)(event.motion.xrel * kMouseTurnPerPixel));

    int slot = ChangedSlot(before, events);
    if (slot < 0) continue;
    if (event.type == SDL_KEYUP && fresh[slot]) taps.push_back(event.key.keysym.sym);
    fresh[slot] = event.type == SDL_KEYDOWN;
  }

  for (int i = 0; i < kHeldKeySlots; ++i) {
    SDL_Event* held = events.events[i];
    if (held && held->type == SDL_KEYDOWN) ApplyHeldKey(held->key.keysym.sym, pCpGl, running);
  }
  for (SDLKey key : taps) ApplyHeldKey(key, pCpGl, running);
}
