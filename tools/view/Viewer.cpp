// The viewer's run: `vantrel --model DIR` with the user's options, in the
// user's working folder (its screenshot key saves there). A screenshot is
// drawn headless, on SDL's offscreen video driver; when the viewer says it
// can make no headless OpenGL context (exit status 3), it is drawn again on
// a private Xvfb that only this run's viewer may use.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CommandLine.h"
#include "FilePaths.h"
#include "View.h"
#include "WholeFile.h"

namespace {

using SEnvironment = std::vector<std::pair<std::string, std::string>>;

// The scene comes as `--model DIR`, or `--model-fd N` for a folder sent later.
std::vector<std::string> ViewerArguments(const SViewOptions& o, const std::string& sceneOption,
                                         const std::string& scene, const std::string& screenshot) {
  std::vector<std::string> args = {sceneOption, scene};
  if (!o.sSize.empty()) args.insert(args.end(), {"--size", o.sSize});
  if (!screenshot.empty())
    args.insert(args.end(), {o.bTurntable ? "--turntable" : "--screenshot", screenshot});
  // A window is titled by the model's file name, not the cache's folder.
  else if (!NameOf(o.sInput).empty())
    args.insert(args.end(), {"--title", NameOf(o.sInput)});
  // A model converted for the window is followed as it changes.
  if (screenshot.empty() && o.bWatch && !o.bFolderGiven && o.sKeepDir.empty())
    args.insert(args.end(), {"--watch", o.sInput});
  // A model dropped on the window, or followed, is converted as this one.
  if (screenshot.empty()) {
    if (!o.sUp.empty()) args.insert(args.end(), {"--up", o.sUp});
    if (!o.sFront.empty()) args.insert(args.end(), {"--front", o.sFront});
    if (!o.sTexture.empty()) args.insert(args.end(), {"--texture", o.sTexture});
    if (o.bFlat) args.push_back("--flat");
  }
  if (!o.sFrames.empty()) args.insert(args.end(), {"--frames", o.sFrames});
  if (!o.sSeconds.empty()) args.insert(args.end(), {"--seconds", o.sSeconds});
  if (o.bLightTurns) args.push_back("--light-turns");
  if (!o.bGround) args.push_back("--no-ground");
  if (o.bTimings) args.push_back("--timings");
  // In the cache the viewer keeps the model's drawn arrays beside it for the
  // next showing; a folder given by --keep holds the scene's files alone,
  // and a folder the user gave is only read.
  if (o.sKeepDir.empty() && !o.bFolderGiven) args.push_back("--keep-prepared");
  return args;
}

int RunViewer(const SInstall& install, const std::vector<std::string>& args, const SEnvironment& env) {
  SChild viewer;
  viewer.sProgram = install.sViewer;
  viewer.vArgs = args;
  viewer.vEnvironment = env;
  return RunChild(viewer);
}

// The screenshot again, on a private Xvfb that is stopped however the run ends.
int ScreenshotOnPrivateDisplay(const SInstall& install, const std::vector<std::string>& args) {
  std::fprintf(stderr, "%s: no headless OpenGL here; taking the screenshot on a private Xvfb instead\n",
               kProgramName);
  std::string folder, error;
  SPrivateXServer display;
  if (!OpenPrivateRoot(folder, error) || !StartPrivateXServer(folder, display, error))
    return Fail(kProgramName, error);
  const int status =
      RunViewer(install, args,
                {{"DISPLAY", display.sName}, {"XAUTHORITY", display.sAuthority}, {"SDL_VIDEODRIVER", "x11"}});
  StopPrivateXServer();
  return status;
}

// The headless viewer's status: where it could make no headless context, the
// screenshot again on a private X server; then whether the PNG is there.
int CompleteScreenshot(int status, const SInstall& install, const SViewOptions& o, const std::string& dir,
                       const std::string& screenshot) {
  if (status == kViewerNoHeadlessStatus && !EndingSignal())
    status = ScreenshotOnPrivateDisplay(install, ViewerArguments(o, "--model", dir, screenshot));
  if (status != 0) return status;
  if (!o.bTurntable && !IsWholePng(screenshot))
    return Fail(kProgramName, o.sScreenshot + ": the viewer ended without writing a whole PNG");
  std::fprintf(stderr, "%s: saved %s\n", kProgramName, o.sScreenshot.c_str());
  return 0;
}

int TakeScreenshot(const SInstall& install, const SViewOptions& o, const std::string& dir,
                   const std::string& screenshot) {
  const int status = RunViewer(install, ViewerArguments(o, "--model", dir, screenshot), {});
  return CompleteScreenshot(status, install, o, dir, screenshot);
}

// Writes the folder's path, ended by a NUL byte (any other byte may be in
// it), and closes the descriptor. A viewer that has
// already ended (it found no headless OpenGL, say) leaves a SIGPIPE, taken
// here so that vantrel-view does not end by it.
void SendFolder(int fd, const std::string& dir) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSignal, &previous);
  const std::string line = dir + '\0';
  (void)WriteWhole(fd, line.data(), line.size());
  const timespec now = {0, 0};
  while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(fd);
}

// The viewer chooses its video driver itself, for a window as for a
// picture drawn off screen.
int ShowWindow(const SInstall& install, const SViewOptions& o, const std::string& dir) {
  return RunViewer(install, ViewerArguments(o, "--model", dir, ""), {});
}

}  // namespace

int ShowScene(const SInstall& install, const SViewOptions& o, const std::string& dir,
              const std::string& screenshot) {
  const int status =
      o.sScreenshot.empty() ? ShowWindow(install, o, dir) : TakeScreenshot(install, o, dir, screenshot);
  if (status < 0 && !EndingSignal())
    return Fail(kProgramName, install.sViewer + ": cannot start the viewer: " + std::strerror(errno));
  return status;
}

void StartScreenshotViewer(const SInstall& install, const SViewOptions& o, SEarlyViewer& early) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  SChild viewer;
  viewer.sProgram = install.sViewer;
  viewer.vArgs = ViewerArguments(o, "--model-fd", std::to_string(ends[0]), early.sScreenshot);
  viewer.iInheritFd = ends[0];
  early.iPid = StartChild(viewer);
  close(ends[0]);
  if (early.iPid > 0)
    early.iFolderFd = ends[1];
  else
    close(ends[1]);
}

int FinishScreenshotViewer(SEarlyViewer& early, const SInstall& install, const SViewOptions& o,
                           const std::string& dir, const std::string& screenshot) {
  SendFolder(early.iFolderFd, dir);
  early.iFolderFd = -1;
  if (EndingSignal()) kill(early.iPid, EndingSignal());  // it came while no child ran
  const int status = WaitChild(early.iPid);
  early.iPid = -1;
  if (status < 0 && !EndingSignal())
    return Fail(kProgramName, install.sViewer + ": cannot start the viewer: " + std::strerror(errno));
  return CompleteScreenshot(status, install, o, dir, screenshot);
}

void StopScreenshotViewer(SEarlyViewer& early) {
  if (early.iPid <= 0) return;
  close(early.iFolderFd);  // the viewer reads the end: no scene
  if (EndingSignal()) kill(early.iPid, EndingSignal());
  WaitChild(early.iPid);
  early.iPid = -1;
  early.iFolderFd = -1;
}
