// Model mode's front-end on SDL 2: its window (resizable, multisampled, or
// none for a screenshot), the orbiting camera and the fitted light over the
// renderer core, the controls of a model viewer, and a frame loop that draws
// only when something moved.
#include <SDL.h>
#include <malloc.h>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Config.h"
#include "CpGl.h"
#include "ByteSize.h"
#include "FolderLine.h"
#include "InputsKept.h"
#include "ModelControls.h"
#include "ModelFraming.h"
#include "ModelInput.h"
#include "ModelLod.h"
#include "ModelReload.h"
#include "ModelWatch.h"
#include "PictureRequests.h"
#include "WindowGone.h"
#include "ModelMode.h"
#include "ModelScene.h"
#include "ModelShaders.h"
#include "ModelSurfaces.h"
#include "QuietOutput.h"
#include "ReducedFrame.h"
#include "SceneFiles.h"
#include "PreparedModel.h"
#include "Screenshot.h"
#include "Turntable.h"
#include "Animation.h"
#include "FilePaths.h"
#include "StartTimings.h"

namespace {

// The name the program's lines start with: what it was started as, so that
// `vantrel --model`, which hands over to it, speaks as vantrel.
const char* kProgram = "vantrel-model";

// The one place the video driver is chosen. With --screenshot: SDL's
// offscreen driver, drawing through EGL with no display at all. Without it:
// Wayland's own on a Wayland session, X11's when that fails or otherwise. A
// driver the user chose stands.
void ChooseVideoDriver(bool headless) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen && chosen[0]) return;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (headless)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else if (wayland && wayland[0])
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
}

// Whether a window can be shown: a display to show it on, or a driver the
// user chose.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && value[0]) return true;
  }
  return false;
}

// Whether OpenGL is drawn by the CPU (Mesa's llvmpipe, softpipe, swrast).
bool SoftwareRenderer() {
  const char* renderer = (const char*)glGetString(GL_RENDERER);
  if (!renderer) return true;
  const std::string name = renderer;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

bool HeadlessDriver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name && (std::string(name) == "offscreen" || std::string(name) == "dummy");
}

class CModelView {
 public:
  CModelView(const SViewerOptions& options, FILE* out) : sOptions(options), pOut(out) {}

  int Run() {
    std::string error;
    const bool list = sOptions.iListFd >= 0;
    const bool headless = !sOptions.sScreenshot.empty() || list;
    const bool oneTarget = headless && !list;
    if (oneTarget && sOptions.iFolderFd < 0 && !PictureIsNoInput(sOptions.sFolder)) return kExitFailed;
    if (oneTarget && !CanWritePicture(sOptions.sScreenshot, error))
      return Fail(kProgram, sOptions.sScreenshot + ": " + error);
    KeepOneHeap();
    KeepFreedMemory();
    if (!AddressSpaceHasRoomFor(StartUpReserve()))
      return Fail(kProgram, "not enough memory: the address-space limit (ulimit -v) leaves less than " +
                                FormatBytes(StartUpReserve()) + " for the window and its OpenGL context");
    if (!list) StartPreparing();
    const int status = list ? DrawList() : ShowModel(headless);
    FinishWritingPrepared();
    // A model thread may still wait for a folder that will never come: the
    // run ends without it.
    if (status != 0 && sOptions.iFolderFd >= 0) {
      std::fflush(nullptr);
      _exit(status);
    }
    StopPreparing();
    return status;
  }

 private:
  int ShowModel(bool headless) {
    std::string error;
    if (!OpenWindow(headless, error)) return Fail(kProgram, error, headless ? kExitNoHeadless : kExitFailed);
    EndStep("window");
    pGl = new CCpGl(kSetUpOnly);
    EndStep("gl-setup");
    if (!FolderArrived()) return kExitFailed;  // no scene: its maker says why
    if (sOptions.iFolderFd >= 0) EndStep("wait-for-folder");
    if (!LoadScene(error)) return Fail(kProgram, error);
    if (headless) return sOptions.bTurntable ? SaveTurntable() : SaveFirstPicture();
    return Loop();
  }

  // ---- the model, read and built beside the window's start ----

  // World.obj read, checked and built into the arrays model mode draws, on a
  // thread of its own while the window and its context open (nearly all of
  // it is the CPU's work, none of it OpenGL's); here, after, when the
  // address-space limit has no room for both at once.
  // With --model-fd the thread first waits for the folder, so that the
  // window opens while the scene is still being made.
  void StartPreparing() {
    const bool waits = sOptions.iFolderFd >= 0;
    if (!waits && !ModelFitsBeside(sOptions.sFolder, StartUpReserve())) return;
    try {
      thPreparing = std::thread([this, waits] {
        KeepStepsOfThisThread(&vPreparedSteps);
        const std::string folder = waits ? ReceiveFolder() : sOptions.sFolder;
        if (folder.empty() || (waits && !ModelFitsBeside(folder, StartUpReserve()))) return;
        bPrepared = PrepareModelScene(folder, sOptions.bGround, sOptions.bKeepPrepared, sPrepared,
                                      /*writeLater=*/true) != 0;
        bPreparedOnThread = true;
      });
    } catch (const std::system_error&) {
      // No thread: prepared after the window.
    }
  }

  // The folder's path from --model-fd's descriptor (empty when none came),
  // told to the window's thread, which waits for it before it reads the
  // ground's texture.
  std::string ReceiveFolder() {
    std::string folder;
    if (ReadFolderLine(sOptions.iFolderFd, folder) && !PictureIsNoInput(folder)) folder.clear();
    EndStep("wait-for-scene");
    sFolderArrival.set_value(folder);
    return folder;
  }

  // The picture is none of the files the model is read from (said in a line).
  int PictureIsNoInput(const std::string& folder) {
    std::string error;
    if (CheckPictureIsNoInput(folder, error)) return 1;
    Fail(kProgram, error);
    return 0;
  }

  int CheckPictureIsNoInput(const std::string& folder, std::string& error) {
    if (CheckOutputIsNoInput(sOptions.sScreenshot, SceneFolderInputs(folder, sOptions.sScreenshot), error))
      return 1;
    error += "; name another output file";
    return 0;
  }

  // Whether there is a folder to show: always, but with --model-fd only once
  // its maker has written it (and not when it ended without). The window's
  // thread alone sets the options' folder.
  int FolderArrived() {
    if (sOptions.iFolderFd < 0) return 1;
    sOptions.sFolder = thPreparing.joinable() ? sFolderArrival.get_future().get() : ReceiveFolder();
    return !sOptions.sFolder.empty();
  }

  // Waits for the thread, if one was started; its stages are written then.
  void StopPreparing() {
    if (!thPreparing.joinable()) return;
    thPreparing.join();
    EndStep("wait-for-model");
    WriteKeptSteps(vPreparedSteps);
    vPreparedSteps.clear();
  }

  int TakePreparedModel() {
    if (thPreparing.joinable()) StopPreparing();
    if (!bPreparedOnThread)
      bPrepared = PrepareModelScene(sOptions.sFolder, sOptions.bGround, sOptions.bKeepPrepared, sPrepared,
                                    /*writeLater=*/true) != 0;
    std::fputs(sPrepared.sLines.c_str(), stderr);
    return bPrepared ? 1 : 0;
  }

  // One heap for every thread, as in scene mode: each of the driver's
  // threads would otherwise reserve a heap of 64 MiB of address space, which
  // under an address-space limit (ulimit -v) left too little, at random, for
  // its shader compiler.
  static void KeepOneHeap() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
  }

  // Every array from that heap, none mapped on its own, and memory freed
  // there kept for the next array rather than given back at once: building
  // a scene frees and takes arrays of tens of megabytes, and the driver
  // copies them again; mapped each on its own, every page was faulted in
  // when filled and unmapped when freed, stopping the driver's threads each
  // time. The memory is given back after the first frame
  // (GiveBackFreedMemory). Not under an address-space limit (ulimit -v),
  // where memory kept would count against it and the checks of what fits
  // count on arrays being unmapped when freed.
  static void KeepFreedMemory() {
#ifdef __GLIBC__
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_TOP_PAD, kModelHeapGrowthBytes);
#endif
  }

  static void GiveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }

  // ---- window ----

  int OpenWindow(bool headless, std::string& error) {
    ChooseVideoDriver(headless);
    if (!headless && !HasDisplay()) {
      error =
          "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --screenshot FILE.png draws without one";
      return 0;
    }
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
      error =
          std::string(headless ? "no OpenGL without a display: " : "cannot open a window: ") + SDL_GetError();
      return 0;
    }
    // A window nobody can see would wait for input forever.
    if (!headless && HeadlessDriver()) {
      error = "cannot open a window: the video driver draws off screen";
      return 0;
    }
    ChooseSize();
    if (!CreateWindow()) {
      error = std::string("cannot open an OpenGL window: ") + SDL_GetError();
      return 0;
    }
    if (!SoftwareRenderer()) Multisample();
    if (!headless) QuitWhenWindowIsGone(pWindow);
    return 1;
  }

  // Opens the window and its context again with multisampled edges; as it
  // was when the driver cannot. Only on a GPU: llvmpipe's multisampling took
  // 2.3 s a frame for 100 thousand triangles at 640 x 480 (0.14 s without),
  // and 10 s at 320 x 240, where its cost follows no rule that could be
  // planned for.
  void Multisample() {
    DestroyWindow();
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, kModelMultisamples);
    if (CreateWindow() && glGetString(GL_VERSION)) return;
    DestroyWindow();
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    CreateWindow();
  }

  // The default window fits the screen; a size asked for is kept.
  void ChooseSize() {
    int& width = iWindowWidth;
    int& height = iWindowHeight;
    width = sOptions.iWidth;
    height = sOptions.iHeight;
    if (width > 0) return;
    if (sOptions.bTurntable) {
      width = kTurntableWidth;
      height = kTurntableHeight;
      return;
    }
    width = kModelWindowWidth;
    height = kModelWindowHeight;
    SDL_DisplayMode screen;
    if (HeadlessDriver() || SDL_GetDesktopDisplayMode(0, &screen) != 0 || screen.w <= 0 || screen.h <= 0)
      return;
    const double shrink = std::min(1.0, std::min((double)screen.w / width, (double)screen.h / height));
    width = std::max(1, (int)(width * shrink));
    height = std::max(1, (int)(height * shrink));
  }

  // The window is asked for in the desktop's units; on a scaled (HiDPI)
  // output it is drawn at the output's pixels, the drawable size.
  bool CreateWindow() {
    pWindow = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               iWindowWidth, iWindowHeight,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!pWindow) return false;
    pContext = SDL_GL_CreateContext(pWindow);
    if (!pContext) return false;
    SDL_GL_MakeCurrent(pWindow, pContext);
    ReadDrawableSize();
    return true;
  }

  // The picture's size in pixels; true when it changed.
  bool ReadDrawableSize() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(pWindow, &width, &height);
    width = std::max(1, width);
    height = std::max(1, height);
    const bool changed = width != iWidth || height != iHeight;
    iWidth = width;
    iHeight = height;
    if (changed && sOptions.bVerbose) {
      int windowWidth = 0, windowHeight = 0;
      SDL_GetWindowSize(pWindow, &windowWidth, &windowHeight);
      std::fprintf(pOut, "drawing %dx%d pixels in a %dx%d window\n", iWidth, iHeight, windowWidth,
                   windowHeight);
      std::fflush(pOut);
    }
    return changed;
  }

  // Pixels of the picture per unit of the window's (pointer motion comes
  // in the window's units): 1 but on a scaled output.
  double PixelsPerWindowUnit() const {
    int width = 0, height = 0;
    SDL_GetWindowSize(pWindow, &width, &height);
    return width > 0 ? (double)iWidth / width : 1.0;
  }

  void DestroyWindow() {
    if (pContext) SDL_GL_DeleteContext(pContext);
    if (pWindow) SDL_DestroyWindow(pWindow);
    pContext = nullptr;
    pWindow = nullptr;
  }

  std::string WindowTitle() const {
    return "Vantrel - " + (sOptions.sTitle.empty() ? sOptions.sFolder : sOptions.sTitle);
  }

  // ---- scene, camera and light ----

  int LoadScene(std::string& error) {
    // Anisotropic filtering only on a GPU: llvmpipe's took 30 ms of a 180 ms
    // frame at 640 x 480 (at any degree above 1), for the far ground alone.
    LoadModelTextures(*pGl, sOptions.sFolder, !SoftwareRenderer());
    EndStep("ground-mipmaps");
    if (!TakePreparedModel()) {
      error = sPrepared.sError;
      return 0;
    }
    if (!ShowPrepared(error)) return 0;
    Follow(FrameModelAgain(sControls, Controlled()));
    Follow(PutLightBack(sControls, Controlled()));
    EndStep("camera-light");
    AdoptKeptShadowMap();
    return 1;
  }

  // The model in sPrepared handed to the renderer, its programs built.
  int ShowPrepared(std::string& error) {
    StartWritingPrepared();
    UploadModelScene(*pGl, sOptions.sFolder, sOptions.bGround, sPrepared);
    sScene = sPrepared.sScene;
    // The driver's shader compiler does not survive running out of memory.
    if (!AddressSpaceHasRoomFor(kSceneDrawReserveBytes)) {
      error = "not enough memory: the address-space limit (ulimit -v) leaves less than " +
              FormatBytes(kSceneDrawReserveBytes) + " to build the shaders and draw";
      return 0;
    }
    const SModelLooks& looks = sPrepared.sLooks;
    if (!pGl->BuildPrograms(ShaderFor(kModelVertexShader, looks).c_str(),
                            ShaderFor(kModelDepthShader, looks).c_str(),
                            ShaderFor(kModelSceneShader, looks).c_str())) {
      error = "the model shaders did not build on this OpenGL";
      return 0;
    }
    EndStep("programs");
    SetSceneUniforms();
    for (int k = 0; k < 3; ++k) pGl->fBackground[k] = kModelSky[k];
    pGl->fBackground[3] = 1;
    pGl->iLightCount = 1;
    pGl->pLightObjectArray = new SLightObject[1];
    return 1;
  }

  // ---- a new model in the running window (ModelReload.cpp) ----

  void Dropped(const SDL_DropEvent& event) {
    std::vector<std::string> files;
    if (!sDrops.Add(event, files)) return;
    const std::string others = OthersDroppedLine(files);
    if (!others.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, others.c_str());
    SDL_SetWindowTitle(pWindow, ("Vantrel - converting " + NameOf(files[0]) + "...").c_str());
    sReload.Start({files[0], "", NameOf(files[0]), true});
  }

  // The model followed (--watch), or a file it uses, was saved: made again
  // and shown as the camera and light are; a model deleted is waited for.
  void ModelSaved() {
    const std::string model = sWatch.Model();
    if (access(model.c_str(), F_OK) != 0) {
      SDL_SetWindowTitle(pWindow,
                         ("Vantrel - " + NameOf(model) + ": waiting for it to be saved again").c_str());
      return;
    }
    sReload.Start({model, "", sOptions.sTitle, false});
  }

  // The model made ready swapped in for the one shown, or the line saying
  // why not, the one shown kept.
  void TakeReloaded() {
    SReloaded made;
    if (!sReload.Take(made)) return;
    if (!made.bReady) {
      if (!made.bSaid) std::fprintf(stderr, "%s: %s\n", kProgram, made.sError.c_str());
      SDL_SetWindowTitle(pWindow, ("Vantrel - " + made.sError).c_str());
      return;
    }
    sLod.Stop(*pGl);  // the copy is of the old model's arrays
    RenewRenderer();
    sOptions.sFolder = made.sFolder;
    sOptions.sTitle = made.sRequest.sTitle;
    sPrepared = made.sPrepared;
    std::fputs(sPrepared.sLines.c_str(), stderr);
    LoadModelTextures(*pGl, sOptions.sFolder, !SoftwareRenderer());
    std::string error;
    if (!ShowPrepared(error)) {  // this OpenGL cannot draw it: the run ends as it would have begun
      iStatus = Fail(kProgram, error);
      bRunning = false;
      return;
    }
    if (made.sRequest.bFrameAnew) {
      Follow(FrameModelAgain(sControls, Controlled()));
      Follow(PutLightBack(sControls, Controlled()));
    } else {
      Follow(KeepCameraInBounds(sControls, Controlled()) | kChangedCamera | kChangedLight);
    }
    bShadowMapAdopted = false;
    AdoptKeptShadowMap();
    StartLod();
    SDL_SetWindowTitle(pWindow, WindowTitle().c_str());
    if (sWatch.Watching()) sWatch.FollowScene(made.sRequest.sModel, sOptions.sFolder);
    LetGoOfScene(sHeld);
    sHeld = made.sHeld;
    GiveBackFreedMemory();
  }

  // The renderer made anew in a new context, the model shown let go: its
  // buffers, textures and programs with the old context, its arrays here.
  // 0 when no new context can be had.
  int RenewRenderer() {
    FinishWritingPrepared();
    ReleaseModelRenderer(pGl, pContext);
    pContext = SDL_GL_CreateContext(pWindow);
    SDL_GL_MakeCurrent(pWindow, pContext);
    pGl = new CCpGl(kSetUpOnly);
    return pContext != nullptr;
  }

  // ---- several pictures in one run (--screenshot-list, PictureRequests.h) ----

  // Each request drawn as a lone screenshot of its folder would be, in a
  // renderer made anew for it, and answered; ends when the list does.
  int DrawList() {
    std::string error;
    if (!OpenWindow(true, error)) return Fail(kProgram, error, kExitNoHeadless);
    pGl = new CCpGl(kSetUpOnly);
    SPictureRequest request;
    for (bool first = true; ReadPictureRequest(sOptions.iListFd, request); first = false) {
      if (!first && !RenewRenderer())
        return Fail(kProgram, std::string("no new OpenGL context: ") + SDL_GetError());
      error.clear();
      DrawListed(request, error);
      if (bListStopped || !AnswerPictureRequest(sOptions.iListFd, error)) return kExitFailed;
    }
    FinishWritingPrepared();
    return 0;
  }

  // 1 when the picture is written, else 0 with `error` set.
  int DrawListed(const SPictureRequest& request, std::string& error) {
    sOptions.sFolder = request.sFolder;
    sOptions.sScreenshot = request.sPicture;
    sOptions.bKeepPrepared = request.bKeepPrepared;
    if (!CheckPictureIsNoInput(request.sFolder, error)) return 0;
    if (!CanWritePicture(request.sPicture, error)) {
      error = request.sPicture + ": " + error;
      return 0;
    }
    sControls = SModelControls{};
    sPrepared = SModelPrepared{};
    bPrepared = bPreparedOnThread = bShadowMapAdopted = false;
    return LoadScene(error) && WriteFirstPicture(error);
  }

  // Ctrl-C or TERM (SDL's quit) while a list is drawn: nothing more is written.
  bool ListStopAsked() {
    if (sOptions.iListFd < 0 || !SDL_QuitRequested()) return false;
    bListStopped = true;
    return true;
  }

  // ---- Prepared.bin, written beside the first frame ----

  // The arrays just built are written on a thread of their own while this
  // one uploads them and draws, which is mostly a single core's work on a
  // software renderer. The renderer keeps every array but the colours,
  // second texture coordinates and tangents, which the writer gets copies
  // of; it never changes them.
  void StartWritingPrepared() {
    if (!sPrepared.bUnwritten) return;
    sPrepared.bUnwritten = false;
    SModelPrepared arrays = sPrepared;
    SModelGeometry& g = arrays.sGeometry;
    std::vector<unsigned char> colours;
    if (g.pColours) colours.assign(g.pColours, g.pColours + 4 * g.qwVertices);
    std::vector<Vector2f> texCoords1;
    if (g.pTexCoords1) texCoords1.assign(g.pTexCoords1, g.pTexCoords1 + g.qwVertices);
    std::vector<STangent> tangents;
    if (g.pTangents) tangents.assign(g.pTangents, g.pTangents + g.qwVertices);
    const std::string folder = sOptions.sFolder;
    try {
      thWritingPrepared = std::thread([this, arrays, colours, texCoords1, tangents, folder]() mutable {
        KeepStepsOfThisThread(&vWritingSteps);
        if (!colours.empty()) arrays.sGeometry.pColours = colours.data();
        if (!texCoords1.empty()) arrays.sGeometry.pTexCoords1 = texCoords1.data();
        if (!tangents.empty()) arrays.sGeometry.pTangents = tangents.data();
        WritePreparedModel(folder, arrays.sKey, arrays);
      });
    } catch (const std::system_error&) {
      WritePreparedModel(folder, sPrepared.sKey, sPrepared);  // no thread: written here
    }
  }

  // Once the first frame is drawn, and before the run ends; the writer's
  // stage is written then.
  void FinishWritingPrepared() {
    if (!thWritingPrepared.joinable()) return;
    thWritingPrepared.join();
    WriteKeptSteps(vWritingSteps);
    vWritingSteps.clear();
  }

  // ---- the light pass's map kept beside Prepared.bin ----

  bool KeepsShadowMap() const {
    return sOptions.bKeepPrepared && sPrepared.bKeyed && sScene.lTriangles >= kModelKeptShadowMapTriangles;
  }

  void AdoptKeptShadowMap() {
    std::vector<unsigned char> rgba;
    bShadowMapAdopted =
        KeepsShadowMap() &&
        ReadKeptShadowMap(sOptions.sFolder, sPrepared.sKey, pGl->pLightObjectArray[0], rgba) &&
        pGl->AdoptShadowMap(rgba);
  }

  // After the first frame, which drew the map for the light as first placed.
  void KeepShadowMap() {
    if (!KeepsShadowMap() || bShadowMapAdopted) return;
    WriteKeptShadowMap(sOptions.sFolder, sPrepared.sKey, pGl->pLightObjectArray[0], pGl->ReadShadowMap());
    bShadowMapAdopted = true;  // once
  }

  void SetSceneUniforms() {
    const GLhandleARB program = pGl->programObject;
    glUseProgramObjectARB(program);
    glUniform3f(glGetUniformLocation(program, "sky"), kModelSky[0], kModelSky[1], kModelSky[2]);
    glUniform1f(glGetUniformLocation(program, "sunLight"), kModelSunLight);
    glUniform3fv(glGetUniformLocation(program, "skyLight"), 1, kModelSkyLight);
    glUniform3fv(glGetUniformLocation(program, "groundLight"), 1, kModelGroundLight);
    glUniform1f(glGetUniformLocation(program, "toneKnee"), kModelToneKnee);
    const double half = kModelGroundRadii * sScene.fRadius;
    glUniform2f(glGetUniformLocation(program, "fogRange"), (float)(kModelFogStart * half),
                (float)(kModelFogEnd * half));
  }

  SControlledModel Controlled() const { return {sScene, iWidth, iHeight, sOptions.bGround}; }

  // What the controls changed, handed to the renderer.
  void Follow(unsigned changed) {
    if (changed & (kChangedCamera | kChangedLight)) NoteMotion();
    if (changed & kChangedCamera) ApplyCamera();
    if (changed & kChangedLight) ApplyLight();
    if (changed & kChangedPicture) {
      pGl->lmap = sControls.bLightView ? 1 : 0;
      bDirty = true;
    }
  }

  void ApplyCamera() {
    const SOrbit& orbit = sControls.sOrbit;
    const double r = sScene.fRadius;
    Vector3f d = ViewDirection(orbit.fPitch, orbit.fYaw);
    pGl->ax = orbit.fPitch;
    pGl->ay = orbit.fYaw;
    pGl->dx = d.x;
    pGl->dy = d.y;
    pGl->dz = d.z;
    pGl->sPos = OrbitEye(orbit);
    pGl->sView = PerspectiveView(iWidth, iHeight, kModelFieldOfViewDegrees, orbit.fDistance, r,
                                 sScene.fGroundReach + r);
    bDirty = true;
  }

  void ApplyLight() {
    pGl->pLightObjectArray[0] = FitLight(sScene.sBox, sControls.sLightPosition, kShadowMapSize);
    bDirty = true;
  }

  // ---- pictures ----

  // The model turning once, each frame drawn, read back and handed to the
  // writer; written under a temporary name beside the file and renamed
  // when whole. A signal (Ctrl-C, TERM) or a failed write leaves nothing.
  int SaveTurntable() {
    const std::string& path = sOptions.sScreenshot;
    const SAnimationShape shape{iWidth, iHeight, sOptions.iFrames > 0 ? sOptions.iFrames : kTurntableFrames,
                                sOptions.fSeconds > 0 ? sOptions.fSeconds : kTurntableSeconds};
    std::string temporary = FolderOf(path) + "/.vantrel-turntable-XXXXXX", error;
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return Fail(kProgram, path + ": cannot write in its folder: " + std::strerror(errno));
    fchmod(fd, 0644);
    const int status = DrawTurntable(fd, shape, error);
    close(fd);
    if (status != 0) {
      unlink(temporary.c_str());
      if (bStopAsked) return Fail(kProgram, path + ": stopped; nothing written", 128 + bStopAsked);
      return Fail(kProgram, path + ": " + error + "; nothing written");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
      unlink(temporary.c_str());
      return Fail(kProgram, path + ": " + std::strerror(errno) + "; nothing written");
    }
    return 0;
  }

  static void AskStop(int signal) { bStopAsked = signal; }

  int DrawTurntable(int fd, const SAnimationShape& shape, std::string& error) {
    std::unique_ptr<CAnimationWriter> writer =
        OpenAnimationWriter(AnimationFormatOf(sOptions.sScreenshot), shape, fd, error);
    if (!writer) return 1;
    signal(SIGINT, AskStop);
    signal(SIGTERM, AskStop);
    const bool terminal = isatty(2);
    const SViewAngles view = FirstView(sScene.sBox);
    const SOrbit first =
        sOptions.bLightTurns
            ? sControls.sOrbit
            : FrameEveryAngle(sScene.vFramingPoints, sScene.sBox, view.fPitch, view.fYaw,
                              kModelFieldOfViewDegrees, (double)iWidth / iHeight, kModelFill, shape.iFrames);
    const Vector3f light = sControls.sLightPosition;
    for (int i = 0; i < shape.iFrames && !bStopAsked; ++i) {
      const STurntableFrame frame =
          TurntableFrame(first, light, sScene.sBox, i, shape.iFrames, sOptions.bLightTurns);
      sControls.sOrbit = frame.sOrbit;
      sControls.sLightPosition = frame.sLight;
      ApplyCamera();
      ApplyLight();
      DrawScene();
      if (!writer->AddFrame(ReadPicture(iWidth, iHeight), error)) return 1;
      if (terminal) std::fprintf(stderr, "\r%s: frame %d of %d drawn", kProgram, i + 1, shape.iFrames);
    }
    if (terminal) std::fprintf(stderr, "\r%s: encoding...\033[K", kProgram);
    const bool finished = !bStopAsked && writer->Finish(error);
    if (terminal) std::fprintf(stderr, "\r\033[K");
    return finished ? 0 : 1;
  }

  int SaveFirstPicture() {
    std::string error;
    return WriteFirstPicture(error) ? 0 : Fail(kProgram, error);
  }

  // 1 when written, else 0 with `error` set.
  int WriteFirstPicture(std::string& error) {
    DrawScene();
    glFinish();
    EndStep("first-frame");
    const std::vector<unsigned char> picture = ReadPicture(iWidth, iHeight);
    EndStep("read-back");
    if (ListStopAsked()) {
      error = "stopped";
      return 0;
    }
    if (!WritePicture(sOptions.sScreenshot, picture, iWidth, iHeight, error)) {
      error = sOptions.sScreenshot + ": " + error;
      return 0;
    }
    EndStep("png");
    FinishWritingPrepared();
    EndTimings();
    KeepShadowMap();
    return 1;
  }

  void SaveNumberedPicture() {
    std::string error;
    const std::string name = WriteNumberedPicture(ReadPicture(iWidth, iHeight), iWidth, iHeight, error);
    if (name.empty())
      Fail(kProgram, error);
    else
      std::fprintf(pOut, "saved %s\n", name.c_str());
  }

  // ---- frames ----

  int Loop() {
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
  void StartLod() {
    bReduceWhileMoving = SoftwareRenderer();
    const double scale = bReduceWhileMoving ? kModelMovingPixelScale : 1;
    sLod.Start(*pGl, pGl->iGraphicObjectCount - (sOptions.bGround ? 1 : 0), (int)(iWidth * scale),
               (int)(iHeight * scale));
  }

  // See-through surfaces are drawn farthest first, as the camera is now.
  void DrawScene() {
    OrderSurfaces(*pGl);
    pGl->Draw();
  }

  void DrawFrame(Uint32 start) {
    ChooseDetail();
    if (!sLod.InUse() || !bReduceWhileMoving ||
        !sReducedFrame.Draw(*pGl, iWidth, iHeight, [this] { DrawScene(); }))
      DrawScene();
    if (bSaveAfterDraw) {
      SaveNumberedPicture();
      bSaveAfterDraw = false;
    }
    SDL_GL_SwapWindow(pWindow);
    bDirty = false;
    if (sOptions.bFrameTimes) {
      glFinish();
      std::fprintf(pOut, "%u\n", (unsigned)(SDL_GetTicks() - start));
    }
  }

  // With nothing moving the viewer sleeps until the next event.
  void WaitOrPoll() {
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
  bool WaitEvent(SDL_Event& event) {
    if (!bMoving) return SDL_WaitEvent(&event) != 0;
    const Uint32 still = SDL_GetTicks() - dwLastMotion;
    return SDL_WaitEventTimeout(&event, (int)(kModelLodSettleMs - std::min(still, kModelLodSettleMs))) != 0;
  }

  // ---- the lighter copy while the view moves (ModelLod.cpp) ----

  void NoteMotion() {
    bMoving = true;
    dwLastMotion = SDL_GetTicks();
  }

  // The full model drawn again once nothing has moved for a while.
  void Settle() {
    if (!bMoving || SDL_GetTicks() - dwLastMotion < kModelLodSettleMs) return;
    bMoving = false;
    if (sLod.InUse()) bDirty = true;
  }

  // The copy while moving; a picture saved is always of the full model.
  void ChooseDetail() {
    if (!sLod.Use(*pGl, bMoving && !bSaveAfterDraw) || !sOptions.bVerbose) return;
    if (sLod.InUse())
      std::fprintf(pOut, "moving: %llu of %llu triangles drawn\n", (unsigned long long)sLod.LightTriangles(),
                   (unsigned long long)sLod.FullTriangles());
    else
      std::fprintf(pOut, "still: %llu triangles drawn\n", (unsigned long long)sLod.FullTriangles());
  }

  // ---- input ----

  void Handle(const SDL_Event& event) {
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
  void WindowChanged(const SDL_WindowEvent& event) {
    if (ReadDrawableSize()) Resized();
    if (event.event == SDL_WINDOWEVENT_EXPOSED) bDirty = true;
  }

  // Escape and the screenshot keys here; the camera's and the light's in
  // ModelControls.cpp, by what ModelInput.cpp maps the key to.
  void KeyPressed(SDL_Keycode key) {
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

  void ApplyHeldKeys(double seconds) {
    for (SDL_Keycode key : vHeld) Follow(HoldKey(sControls, ModelKeyOf(key), seconds, Controlled()));
  }

  // Drawn again at once: a Wayland compositor sends no expose after a resize.
  void Resized() {
    bDirty = true;
    Follow(KeepCameraInBounds(sControls, Controlled()));
  }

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

volatile sig_atomic_t CModelView::bStopAsked = 0;

}  // namespace

int RunModelMode(const SViewerOptions& options, const char* program) {
  kProgram = program;
  if (options.bTimings) StartTimings();
  FILE* out = options.bVerbose ? stdout : QuietStandardOutput(kProgram);
  // Its own lines as they come, with --verbose too ("saved", the detail drawn).
  setvbuf(out, nullptr, _IOLBF, 0);
  // Never destroyed, like scene mode's application object: the renderer
  // it holds lives until the process ends.
  static CModelView* view = new CModelView(options, out);
  return view->Run();
}
