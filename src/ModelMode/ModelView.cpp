// Model mode's start-up: the model read and built on a thread of its own
// while the window opens, the run that follows (a window, a picture or a list
// of pictures), and what is kept for the next showing (Prepared.bin and the
// light pass's map, ShadowMap.bin).
#include "ModelView.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ByteSize.h"
#include "CommandLine.h"
#include "Config.h"
#include "FolderLine.h"
#include "ModelMode.h"
#include "ModelScene.h"
#include "PreparedModel.h"
#include "QuietOutput.h"
#include "SceneFiles.h"
#include "Screenshot.h"
#include "StartTimings.h"

const char* CModelView::kProgram = "vantrel-model";

int CModelView::Run() {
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

int CModelView::ShowModel(bool headless) {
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

// World.obj read, checked and built into the arrays model mode draws, on a
// thread of its own while the window and its context open (nearly all of
// it is the CPU's work, none of it OpenGL's); here, after, when the
// address-space limit has no room for both at once.
// With --model-fd the thread first waits for the folder, so that the
// window opens while the scene is still being made.
void CModelView::StartPreparing() {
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
std::string CModelView::ReceiveFolder() {
  std::string folder;
  if (ReadFolderLine(sOptions.iFolderFd, folder) && !PictureIsNoInput(folder)) folder.clear();
  EndStep("wait-for-scene");
  sFolderArrival.set_value(folder);
  return folder;
}

// Whether there is a folder to show: always, but with --model-fd only once
// its maker has written it (and not when it ended without). The window's
// thread alone sets the options' folder.
int CModelView::FolderArrived() {
  if (sOptions.iFolderFd < 0) return 1;
  sOptions.sFolder = thPreparing.joinable() ? sFolderArrival.get_future().get() : ReceiveFolder();
  return !sOptions.sFolder.empty();
}

// Waits for the thread, if one was started; its stages are written then.
void CModelView::StopPreparing() {
  if (!thPreparing.joinable()) return;
  thPreparing.join();
  EndStep("wait-for-model");
  WriteKeptSteps(vPreparedSteps);
  vPreparedSteps.clear();
}

int CModelView::TakePreparedModel() {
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
void CModelView::KeepOneHeap() {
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
void CModelView::KeepFreedMemory() {
#ifdef __GLIBC__
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_TOP_PAD, kModelHeapGrowthBytes);
#endif
}

void CModelView::GiveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// The arrays just built are written on a thread of their own while this
// one uploads them and draws, which is mostly a single core's work on a
// software renderer. The renderer keeps every array but the colours,
// second texture coordinates and tangents, which the writer gets copies
// of; it never changes them.
void CModelView::StartWritingPrepared() {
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
void CModelView::FinishWritingPrepared() {
  if (!thWritingPrepared.joinable()) return;
  thWritingPrepared.join();
  WriteKeptSteps(vWritingSteps);
  vWritingSteps.clear();
}

bool CModelView::KeepsShadowMap() const {
  return sOptions.bKeepPrepared && sPrepared.bKeyed && sScene.lTriangles >= kModelKeptShadowMapTriangles;
}

void CModelView::AdoptKeptShadowMap() {
  std::vector<unsigned char> rgba;
  bShadowMapAdopted = KeepsShadowMap() &&
                      ReadKeptShadowMap(sOptions.sFolder, sPrepared.sKey, pGl->pLightObjectArray[0], rgba) &&
                      pGl->AdoptShadowMap(rgba);
}

// After the first frame, which drew the map for the light as first placed.
void CModelView::KeepShadowMap() {
  if (!KeepsShadowMap() || bShadowMapAdopted) return;
  WriteKeptShadowMap(sOptions.sFolder, sPrepared.sKey, pGl->pLightObjectArray[0], pGl->ReadShadowMap());
  bShadowMapAdopted = true;  // once
}

int RunModelMode(const SViewerOptions& options, const char* program) {
  CModelView::kProgram = program;
  if (options.bTimings) StartTimings();
  FILE* out = options.bVerbose ? stdout : QuietStandardOutput(CModelView::kProgram);
  // Its own lines as they come, with --verbose too ("saved", the detail drawn).
  setvbuf(out, nullptr, _IOLBF, 0);
  // Never destroyed, like scene mode's application object: the renderer
  // it holds lives until the process ends.
  static CModelView* view = new CModelView(options, out);
  return view->Run();
}
