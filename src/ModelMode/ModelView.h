// Model mode's front-end on SDL 2, one class whose members are defined by
// job in the files named beside each group below: start-up, the window, the
// renderer's scene, camera and light, a new model swapped in, pictures, the
// frame loop and input. The controls themselves (what a key, drag or wheel
// does to the camera and the light) are plain values in ModelControls.h.
#ifndef VANTREL_MODELVIEW_H
#define VANTREL_MODELVIEW_H

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CpGl.h"
#include "DroppedModel.h"
#include "ModelControls.h"
#include "ModelLod.h"
#include "ModelReload.h"
#include "ModelScene.h"
#include "ModelWatch.h"
#include "PictureRequests.h"
#include "ReducedFrame.h"
#include "StartTimings.h"
#include "ViewerOptions.h"

struct SAnimationShape;

class CModelView {
 public:
  CModelView(const SViewerOptions& options, FILE* out) : sOptions(options), pOut(out) {}

  // The run: the window, or a picture, or a list of pictures; its exit status.
  int Run();

  // The name the program's lines start with: what it was started as, so that
  // `vantrel --model`, which hands over to it, speaks as vantrel.
  static const char* kProgram;

 private:
  // ModelView.cpp: start-up, the model prepared beside the window, the heap,
  // Prepared.bin and ShadowMap.bin kept
  int ShowModel(bool headless);
  void StartPreparing();
  std::string ReceiveFolder();
  int FolderArrived();
  void StopPreparing();
  int TakePreparedModel();
  static void KeepOneHeap();
  static void KeepFreedMemory();
  static void GiveBackFreedMemory();
  void StartWritingPrepared();
  void FinishWritingPrepared();
  bool KeepsShadowMap() const;
  void AdoptKeptShadowMap();
  void KeepShadowMap();

  // ModelWindow.cpp: the window, its OpenGL context and its size
  int OpenWindow(bool headless, std::string& error);
  void Multisample();
  void ChooseSize();
  bool CreateWindow();
  bool ReadDrawableSize();
  double PixelsPerWindowUnit() const;
  void DestroyWindow();
  std::string WindowTitle() const;

  // ModelRenderer.cpp: the model, camera and light handed to the renderer core
  int LoadScene(std::string& error);
  int ShowPrepared(std::string& error);
  int RenewRenderer();
  void SetSceneUniforms();
  SControlledModel Controlled() const;
  void Follow(unsigned changed);
  void ApplyCamera();
  void ApplyLight();

  // ModelSwap.cpp: a dropped or saved model swapped in for the one shown
  void Dropped(const SDL_DropEvent& event);
  void ModelSaved();
  void TakeReloaded();

  // ModelPictures.cpp: --screenshot, --turntable, --screenshot-list, P and F12
  int PictureIsNoInput(const std::string& folder);
  int CheckPictureIsNoInput(const std::string& folder, std::string& error);
  int SaveTurntable();
  static void AskStop(int signal);
  int DrawTurntable(int fd, const SAnimationShape& shape, std::string& error);
  int SaveFirstPicture();
  int WriteFirstPicture(std::string& error);
  void SaveNumberedPicture();
  int DrawList();
  int DrawListed(const SPictureRequest& request, std::string& error);
  bool ListStopAsked();

  // ModelFrames.cpp: the frame loop, and the lighter copy while the view moves
  int Loop();
  void StartLod();
  void DrawScene();
  void DrawFrame(Uint32 start);
  void WaitOrPoll();
  bool WaitEvent(SDL_Event& event);
  void NoteMotion();
  void Settle();
  bool ChooseDetail();
  void SayDetail();

  // ModelEvents.cpp: input and window events
  void Handle(const SDL_Event& event);
  void WindowChanged(const SDL_WindowEvent& event);
  void KeyPressed(SDL_Keycode key);
  void ApplyHeldKeys(double seconds);
  void Resized();

  SViewerOptions sOptions;
  FILE* pOut;
  CCpGl* pGl = nullptr;
  SModelScene sScene;
  SModelPrepared sPrepared;
  bool bPrepared = false;
  static volatile sig_atomic_t bStopAsked;  // the signal that asked the turntable to stop
  bool bShadowMapAdopted = false;           // the map came from ShadowMap.bin, or has been written there
  bool bPreparedOnThread = false;
  bool bListStopped = false;                 // --screenshot-list: asked to stop, nothing more written
  std::promise<std::string> sFolderArrival;  // with --model-fd: the folder, or empty when none came
  std::thread thPreparing;
  std::thread thWritingPrepared;  // Prepared.bin, beside the first frame
  std::vector<SStepTime> vWritingSteps;
  std::vector<SStepTime> vPreparedSteps;
  SModelControls sControls;
  int iWidth = 0;  // the picture's pixels
  int iHeight = 0;
  int iWindowWidth = 0;  // the window's size as asked for, in the desktop's units
  int iWindowHeight = 0;
  bool bRunning = true;
  int iStatus = 0;  // the loop's exit status
  bool bDirty = true;
  bool bSaveAfterDraw = false;
  std::set<SDL_Keycode> vHeld;
  CModelLod sLod;
  CReducedFrame sReducedFrame;  // the copy's frames on a software renderer
  bool bReduceWhileMoving = false;
  bool bMoving = false;  // the camera or the light moved less than kModelLodSettleMs ago
  Uint32 dwLastMotion = 0;
  SDL_Window* pWindow = nullptr;
  SDL_GLContext pContext = nullptr;
  CModelReload sReload;
  CDropGathering sDrops;
  CModelWatch sWatch;  // --watch: the model's files followed
  SHeldScene sHeld;    // the run holding a dropped model's cache entry
};

// Whether OpenGL is drawn by the CPU (Mesa's llvmpipe, softpipe, swrast).
bool SoftwareRenderer();

#endif
