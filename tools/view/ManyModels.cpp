// Several models in one command: `--screenshot OUT` or `--turntable OUT`
// with OUT an existing folder (each model's file in it, named after the
// model) or a name holding %n (the model's name put in its place). One
// vantrel-view converts each through the cache and runs its viewer; a model
// that fails is said in one line and the others are still made.
#include <map>

#include "FileAccess.h"
#include "FilePaths.h"
#include "TurntableValues.h"
#include "View.h"

namespace {

bool HoldsPattern(const std::string& out) { return out.find(kViewModelNamePattern) != std::string::npos; }

// The model's file (or folder) name without its extension: "gate" for
// "models/gate.obj", "scene" for "scene/"; a name that starts with its only
// dot keeps it.
std::string ModelName(std::string model) {
  while (model.size() > 1 && model.back() == '/') model.pop_back();
  std::string name = NameOf(model);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// No two models make the same file: `gate.obj` and `gate.stl` into one
// folder are refused rather than one written over the other.
int CheckOutputsDiffer(const SViewOptions& o, std::string& error) {
  std::map<std::string, std::string> makers;
  for (const std::string& model : o.vInputs) {
    const std::string out = OutputOf(o, model);
    const auto made = makers.emplace(out, model);
    if (made.second) continue;
    error = made.first->second + " and " + model + " would both make " + out +
            ": rename one, or make them in two commands";
    return 0;
  }
  return 1;
}

}  // namespace

bool OutputPerModel(const SViewOptions& o) {
  return !o.sScreenshot.empty() && (HoldsPattern(o.sScreenshot) || IsFolder(o.sScreenshot));
}

std::string OutputOf(const SViewOptions& o, const std::string& model) {
  const std::string& out = o.sScreenshot;
  if (HoldsPattern(out)) return Replaced(out, kViewModelNamePattern, ModelName(model));
  const std::string folder = out.size() > 1 && out.back() == '/' ? out.substr(0, out.size() - 1) : out;
  return folder + "/" + ModelName(model) +
         (o.bTurntable ? kViewFolderTurntableExtension : kViewFolderScreenshotExtension);
}

int CheckOutputs(const SViewOptions& o, std::string& error) {
  const bool several = o.vInputs.size() > 1;
  if (o.sScreenshot.empty()) {
    if (!several) return 1;
    error = "several models need --screenshot OUT or --turntable OUT";
    return 0;
  }
  const bool perModel = OutputPerModel(o);
  if (several && !perModel) {
    error = "several models need OUT to be an existing folder or a name holding " +
            std::string(kViewModelNamePattern) + ": \"" + o.sScreenshot + "\" is neither";
    return 0;
  }
  // A folder's turntables are WebP; a name's extension says the format.
  if (o.bTurntable && !(perModel && !HoldsPattern(o.sScreenshot)) &&
      !CheckTurntableFile(o.sScreenshot, error))
    return 0;
  if (several && !o.sKeepDir.empty()) {
    error = "--keep DIR takes one model";
    return 0;
  }
  return !perModel || CheckOutputsDiffer(o, error);
}

SViewOptions OneModel(const SViewOptions& o, const std::string& model) {
  SViewOptions one = o;
  one.sInput = model;
  one.sScreenshot = OutputOf(o, model);
  one.bFolderGiven = IsFolder(model);
  one.bEachModel = true;
  return one;
}

int RunEachModel(const SViewOptions& o, int (*run)(const SViewOptions&)) {
  int failed = 0;
  for (const std::string& model : o.vInputs) {
    if (EndingSignal()) break;
    if (run(OneModel(o, model)) != 0) failed = 1;
  }
  return failed;
}
