// A new model for a window that shows one: made ready off the drawing thread
// (a dropped file converted first, then its scene folder read and built, as
// at start-up), while the model shown stays on screen; the window's loop is
// woken by an SDL event when it is ready, and takes it in one step.
#ifndef VANTREL_MODELRELOAD_H
#define VANTREL_MODELRELOAD_H

#include <SDL.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DroppedModel.h"
#include "ModelScene.h"

struct SReloadRequest {
  std::string sModel;      // a model file, converted through vantrel-view's cache first
  std::string sFolder;     // or the scene folder to read again
  std::string sTitle;      // what the window is titled by once it shows
  bool bFrameAnew = true;  // the camera and the light placed for it, or left as they are
};

struct SReloaded {
  SReloadRequest sRequest;
  std::string sFolder;
  SModelPrepared sPrepared;
  bool bReady = false;
  std::string sError;  // one line, when not ready
  bool bSaid = false;  // the line is written on standard error already
  SHeldScene sHeld;    // the run that holds the dropped model's cache entry
};

class CModelReload {
 public:
  // After SDL_Init: the event the loop is woken by. A model file is
  // converted with vantrel-view's `convertOptions`.
  void Open(bool ground, bool keepPrepared, const std::vector<std::string>& convertOptions);
  Uint32 EventType() const { return dwEvent; }
  // Starts making `request` ready; one asked while another is made follows
  // it (the latest only).
  void Start(const SReloadRequest& request);
  // On the loop's thread, after the event: the model made ready (or why not).
  bool Take(SReloaded& reloaded);
  // The run ends: a conversion still running is stopped.
  void Stop();

 private:
  void Launch(const SReloadRequest& request);
  void Make(const SReloadRequest& request, SReloaded& out);

  Uint32 dwEvent = (Uint32)-1;
  bool bGround = true;
  bool bKeepPrepared = false;
  std::vector<std::string> vConvertOptions;
  std::mutex mLock;
  std::thread thMaking;
  bool bMaking = false;
  bool bPending = false;
  SReloadRequest sPending;
  SReloaded sDone;
  volatile pid_t iConverting = -1;
};

// The renderer of the model shown given up with its OpenGL context (which
// takes every texture, buffer and program with it) and the arrays it kept.
void ReleaseModelRenderer(CCpGl* gl, SDL_GLContext context);

#endif
