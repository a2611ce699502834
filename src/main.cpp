#include <cstdio>

#include "CacheHome.h"
#include "CpSDL.h"
#include "ModelMode.h"
#include "ViewerOptions.h"

int main(int argc, char** argv) {
  // Mesa keeps its shader cache under XDG_CACHE_HOME: a relative one would
  // put it in the working folder.
  ForgetInvalidCacheHome();
  SViewerOptions options;
  std::string error;
  switch (ParseViewerOptions(argc, argv, options, error)) {
    case kPrinted: return 0;
    case kUsageError:
      std::fprintf(stderr, "vantrel: %s\nTry 'vantrel --help'.\n", error.c_str());
      return kExitUsage;
    case kModelMode: return RunModelMode(options);
    case kSceneMode: break;
  }
  // Static storage: the application object, and through it the renderer and
  // the held keys, stay reachable until the process ends; nothing is torn down.
  static CCpSDL cCpSDL("Vantrel", "");
  cCpSDL.Run();
  return 0;
}
