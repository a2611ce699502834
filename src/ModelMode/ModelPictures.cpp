// Pictures written: --screenshot's one picture, --turntable's animation,
// --screenshot-list's pictures of one model after another (PictureRequests.h),
// and the numbered pictures P and F12 save from the window.
#include "ModelView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Animation.h"
#include "CommandLine.h"
#include "Config.h"
#include "FilePaths.h"
#include "InputsKept.h"
#include "ModelFraming.h"
#include "PictureRequests.h"
#include "Screenshot.h"
#include "StartTimings.h"
#include "Turntable.h"

volatile sig_atomic_t CModelView::bStopAsked = 0;

// The picture is none of the files the model is read from (said in a line).
int CModelView::PictureIsNoInput(const std::string& folder) {
  std::string error;
  if (CheckPictureIsNoInput(folder, error)) return 1;
  Fail(kProgram, error);
  return 0;
}

int CModelView::CheckPictureIsNoInput(const std::string& folder, std::string& error) {
  if (CheckOutputIsNoInput(sOptions.sScreenshot, SceneFolderInputs(folder, sOptions.sScreenshot), error))
    return 1;
  error += "; name another output file";
  return 0;
}

// The model turning once, each frame drawn, read back and handed to the
// writer; written under a temporary name beside the file and renamed
// when whole. A signal (Ctrl-C, TERM) or a failed write leaves nothing.
int CModelView::SaveTurntable() {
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

void CModelView::AskStop(int signal) { bStopAsked = signal; }

int CModelView::DrawTurntable(int fd, const SAnimationShape& shape, std::string& error) {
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

int CModelView::SaveFirstPicture() {
  std::string error;
  return WriteFirstPicture(error) ? 0 : Fail(kProgram, error);
}

// 1 when written, else 0 with `error` set.
int CModelView::WriteFirstPicture(std::string& error) {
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

void CModelView::SaveNumberedPicture() {
  std::string error;
  const std::string name = WriteNumberedPicture(ReadPicture(iWidth, iHeight), iWidth, iHeight, error);
  if (name.empty())
    Fail(kProgram, error);
  else
    std::fprintf(pOut, "saved %s\n", name.c_str());
}

// Each request drawn as a lone screenshot of its folder would be, in a
// renderer made anew for it, and answered; ends when the list does.
int CModelView::DrawList() {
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
int CModelView::DrawListed(const SPictureRequest& request, std::string& error) {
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
bool CModelView::ListStopAsked() {
  if (sOptions.iListFd < 0 || !SDL_QuitRequested()) return false;
  bListStopped = true;
  return true;
}
