// A run's output checked before any work: none of the files the run reads,
// and somewhere it can be written (or, for a window, a display to show it on).
#include <cstdlib>

#include "FileAccess.h"
#include "InputsKept.h"
#include "View.h"

namespace {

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

}  // namespace

int CheckTarget(const SViewOptions& o, std::string& screenshot, std::string& error) {
  return CheckScreenshotIsNoInput(o, error) && CheckWhereItShows(o, screenshot, error);
}
