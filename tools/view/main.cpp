// vantrel-view: any 3D model in the viewer with one command. It makes a scene
// folder for the model (converted by vantrel-convert, in the model's own
// colour), then shows it in the viewer's model mode: in a window on the
// desktop, or drawn off screen into a PNG with --screenshot.
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "FileAccess.h"
#include "InputsKept.h"
#include "View.h"

const char* const kProgramName = "vantrel-view";
const char* const kViewVersion = VANTREL_VERSION;

namespace {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgramName, message.c_str(), kProgramName);
  return 2;
}

// Waits until the reader of standard output closes its end, when that is a
// pipe, or an ending signal comes; at once for a terminal or a file.
void HoldWhileOutputIsRead() {
  struct stat st;
  if (fstat(1, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  for (;;) {
    pollfd out = {1, 0, 0};  // a pipe's writing end reports POLLERR once no one reads it
    const int n = poll(&out, 1, -1);
    if (EndingSignal() || (n < 0 && errno != EINTR)) return;
    if (n > 0 && (out.revents & (POLLERR | POLLHUP))) return;
  }
}

// --print-scene: the scene made as for showing, its path printed, and the
// entry held in use while the program that reads it shows it. A failure is
// one line, as for one of several models.
int PrintScene(SViewOptions o) {
  o.bEachModel = true;
  std::string dir, error;
  SInstall install;
  if (!LocateInstall(VANTREL_VIEW_BUILT, install, error)) return Fail(kProgramName, error);
  SSceneUse use;
  if (!PrepareScene(install, o, dir, use, error)) return EndingSignal() ? 1 : Fail(kProgramName, error);
  std::printf("%s\n", dir.c_str());
  std::fflush(stdout);
  HoldWhileOutputIsRead();
  FinishScene(use);
  return 0;
}

int Run(const SViewOptions& o) {
  std::string error, screenshot;
  if (!CheckTarget(o, screenshot, error)) return Fail(kProgramName, error);
  SInstall install;
  if (!LocateInstall(VANTREL_VIEW_BUILT, install, error)) return Fail(kProgramName, error);
  std::string dir = o.sInput;
  SSceneUse use;
  SEarlyViewer early{screenshot};
  if (!o.sScreenshot.empty()) use.pEarlyViewer = &early;
  if (o.bFolderGiven ? !CheckSceneFolder(dir, error) : !PrepareScene(install, o, dir, use, error)) {
    StopScreenshotViewer(early);
    return EndingSignal() ? 1 : Fail(kProgramName, error);
  }
  const int status = early.iPid > 0 ? FinishScreenshotViewer(early, install, o, dir, screenshot)
                                    : ShowScene(install, o, dir, screenshot);
  FinishScene(use);
  return status;
}

// Several pictures, drawn by one viewer.
int DrawPictures(const SViewOptions& o) {
  std::string error;
  SInstall install;
  if (!LocateInstall(VANTREL_VIEW_BUILT, install, error)) return Fail(kProgramName, error);
  return DrawEachPicture(o, install, Run);
}

}  // namespace

int main(int argc, char** argv) {
  SViewOptions o;
  std::string error;
  switch (ParseCommandLine(argc, argv, o, error)) {
    case kParseError: return UsageError(error);
    case kParseDone: return 0;
    case kParseRun: break;
  }
  o.bFolderGiven = IsFolder(o.sInput);
  CatchEndingSignals();
  // A folder is no model: the scene folder is what it prints.
  if (o.bPrintScene) return FinishRun(PrintScene(o));
  if (o.bClearCache) return FinishRun(ClearCache());
  if (!OutputPerModel(o)) return FinishRun(Run(o));
  // Several pictures are drawn by one viewer; turntables each by their own.
  return FinishRun(o.bTurntable ? RunEachModel(o, Run) : DrawPictures(o));
}
