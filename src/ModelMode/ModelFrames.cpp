// Model mode's frame loop: events waited for while nothing moves, held keys
// and spin applied, a frame drawn only when something changed, and the
// lighter copy drawn while the camera or the light moves (ModelLod.cpp).
#include "ModelView.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "Config.h"
#include "DroppedModel.h"
#include "ModelSurfaces.h"
#include "StartTimings.h"

int CModelView::Loop() {
  // The first picture is drawn and shown before any event is read: the
  // driver takes the window's new size only after a swap, so a resize read
  // first (a window manager sizing the new window) would be drawn into the
  // buffers of the old size, and stay on screen until the next input.
  DrawFrame(SDL_GetTicks());
  if (sOptions.bTimings) {
    glFinish();
    EndStep("first-frame");
  }
  FinishWritingPrepared();
  if (sOptions.bTimings) EndTimings();
  KeepShadowMap();
  GiveBackFreedMemory();
  StartLod();
  sReload.Open(sOptions.bGround, sOptions.bKeepPrepared, sOptions.vConvertOptions);
  if (!sOptions.sWatch.empty()) sWatch.Start(sOptions.sWatch, sOptions.sFolder);
  Uint32 last = SDL_GetTicks();
  while (bRunning) {
    const Uint32 start = SDL_GetTicks();
    WaitOrPoll();
    const double seconds = std::min(0.25, (SDL_GetTicks() - last) / 1000.0);
    last = SDL_GetTicks();
    ApplyHeldKeys(seconds);
    Follow(Spin(sControls, seconds, Controlled()));
    Settle();
    if (!bRunning) break;
    if (bDirty || sOptions.bFrameTimes) DrawFrame(start);
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < kModelFramePeriodMs) SDL_Delay(kModelFramePeriodMs - spent);
  }
  sReload.Stop();
  LetGoOfScene(sHeld);
  return iStatus;
}

// The copy's budget follows the pixels it is drawn at.
void CModelView::StartLod() {
  bReduceWhileMoving = SoftwareRenderer();
  const double scale = bReduceWhileMoving ? kModelMovingPixelScale : 1;
  sLod.Start(*pGl, pGl->iGraphicObjectCount - (sOptions.bGround ? 1 : 0), (int)(iWidth * scale),
             (int)(iHeight * scale));
}

// See-through surfaces are drawn farthest first, as the camera is now.
void CModelView::DrawScene() {
  OrderSurfaces(*pGl);
  pGl->Draw();
}

void CModelView::DrawFrame(Uint32 start) {
  const bool detailChanged = ChooseDetail();
  if (!sLod.InUse() || !bReduceWhileMoving ||
      !sReducedFrame.Draw(*pGl, iWidth, iHeight, [this] { DrawScene(); }))
    DrawScene();
  if (bSaveAfterDraw) {
    SaveNumberedPicture();
    bSaveAfterDraw = false;
  }
  SDL_GL_SwapWindow(pWindow);
  if (detailChanged) SayDetail();
  bDirty = false;
  if (sOptions.bFrameTimes) {
    glFinish();
    std::fprintf(pOut, "%u\n", (unsigned)(SDL_GetTicks() - start));
  }
}

// With nothing moving the viewer sleeps until the next event.
void CModelView::WaitOrPoll() {
  SDL_Event event;
  const bool idle = !bDirty && vHeld.empty() && !sControls.bOrbiting && !sControls.bPanning &&
                    !sControls.bSpinning && !sOptions.bFrameTimes;
  if (idle) {
    if (!WaitEvent(event)) return;
    Handle(event);
  }
  while (SDL_PollEvent(&event)) Handle(event);
}

// Until the next event, or, while the lighter copy is drawn, no longer
// than until the full model is due.
bool CModelView::WaitEvent(SDL_Event& event) {
  if (!bMoving) return SDL_WaitEvent(&event) != 0;
  const Uint32 still = SDL_GetTicks() - dwLastMotion;
  return SDL_WaitEventTimeout(&event, (int)(kModelLodSettleMs - std::min(still, kModelLodSettleMs))) != 0;
}

void CModelView::NoteMotion() {
  bMoving = true;
  dwLastMotion = SDL_GetTicks();
}

// The full model drawn again once nothing has moved for a while.
void CModelView::Settle() {
  if (!bMoving || SDL_GetTicks() - dwLastMotion < kModelLodSettleMs) return;
  bMoving = false;
  if (sLod.InUse()) bDirty = true;
}

// The copy while moving; a picture saved is always of the full model. True
// when that changed what is drawn.
bool CModelView::ChooseDetail() { return sLod.Use(*pGl, bMoving && !bSaveAfterDraw); }

// With --verbose, which of the two the window shows: said once the frame is
// on screen, so that whoever reads it finds that frame there.
void CModelView::SayDetail() {
  if (!sOptions.bVerbose) return;
  if (sLod.InUse())
    std::fprintf(pOut, "moving: %llu of %llu triangles drawn\n", (unsigned long long)sLod.LightTriangles(),
                 (unsigned long long)sLod.FullTriangles());
  else
    std::fprintf(pOut, "still: %llu triangles drawn\n", (unsigned long long)sLod.FullTriangles());
}
