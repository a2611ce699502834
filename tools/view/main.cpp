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

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0];
}

// What the run needs besides the model, checked before any conversion.
int CheckWhereItShows(const SViewOptions& o, std::string& screenshot, std::string& error) {
  if (!o.sScreenshot.empty()) return CheckScreenshotTarget(o.sScreenshot, screenshot, error);
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return 1;
  error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --screenshot FILE.png works without one";
  return 0;
}

// The screenshot is none of the files the run reads: the model and the
// --texture image, or the scene folder's own files (the one given, or the
// one --keep makes), nor any other model or scene folder of the command.
int CheckScreenshotIsNoInput(const SViewOptions& o, std::string& error) {
  if (o.sScreenshot.empty()) return 1;
  std::vector<SNamedFile> inputs;
  if (o.bFolderGiven) {
    inputs = SceneFolderInputs(o.sInput, o.sScreenshot);
  } else {
    inputs = {{o.sInput, "the model"}, {o.sTexture, "the --texture image"}};
    if (!o.sKeepDir.empty()) {
      const std::vector<SNamedFile> scene = SceneFolderInputs(o.sKeepDir, o.sScreenshot);
      inputs.insert(inputs.end(), scene.begin(), scene.end());
    }
  }
  for (const std::string& other : o.vInputs) {
    if (other == o.sInput) continue;
    if (!IsFolder(other)) {
      inputs.push_back({other, "another model of this command"});
      continue;
    }
    const std::vector<SNamedFile> scene = SceneFolderInputs(other, o.sScreenshot);
    inputs.insert(inputs.end(), scene.begin(), scene.end());
  }
  if (CheckOutputIsNoInput(o.sScreenshot, inputs, error)) return 1;
  error += "; name another output file";
  return 0;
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
  if (!CheckScreenshotIsNoInput(o, error) || !CheckWhereItShows(o, screenshot, error))
    return Fail(kProgramName, error);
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
  return FinishRun(OutputPerModel(o) ? RunEachModel(o, Run) : Run(o));
}
