// vantrel-model: model mode's program on SDL 2, run by vantrel-view, the
// thumbnailer and the bench, and by `vantrel --model`, which hands over to
// it. Its command line is vantrel's model mode's.
#include <cstdio>
#include <cstring>
#include <string>

#include "CacheHome.h"
#include "ModelMode.h"
#include "ViewerOptions.h"

namespace {

// What the program was started as, without its folder: "vantrel" when
// vantrel handed over.
const char* ProgramName(const char* argv0) {
  if (!argv0 || !argv0[0]) return "vantrel-model";
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = ProgramName(argv[0]);
  // Mesa keeps its shader cache under XDG_CACHE_HOME: a relative one would
  // put it in the working folder.
  ForgetInvalidCacheHome();
  SViewerOptions options;
  std::string error;
  switch (ParseViewerOptions(argc, argv, options, error)) {
    case kPrinted: return 0;
    case kSceneMode: error = "it shows a model: vantrel-model --model FOLDER"; [[fallthrough]];
    case kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
      return kExitUsage;
    case kModelMode: break;
  }
  return RunModelMode(options, program);
}
