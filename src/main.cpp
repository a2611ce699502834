#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CacheHome.h"
#include "CpSDL.h"
#include "FilePaths.h"
#include "OwnProgram.h"
#include "ViewerOptions.h"

namespace {

// Model mode's program, vantrel-model, beside this one: the build and the
// installation put them together.
std::string ModelProgram() {
  const std::string self = OwnProgramPath();
  return self.empty() ? "" : FolderOf(self) + "/vantrel-model";
}

// The environment this process started with: SDL 1.2's library changes
// ours as it loads, before main (SDL_VIDEODRIVER=x11 beside libraries that
// might talk to X), which is no choice of the user's to pass on.
std::vector<std::string> StartingEnvironment() {
  std::vector<std::string> entries;
  FILE* f = std::fopen("/proc/self/environ", "rb");
  if (!f) return entries;
  std::string entry;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\0') {
      entry += (char)c;
      continue;
    }
    entries.push_back(entry);
    entry.clear();
  }
  std::fclose(f);
  return entries;
}

// Model mode runs on SDL 2, which cannot share a process with scene mode's
// SDL 1.2: the command line goes to vantrel-model whole, with the
// environment as it came, and it speaks as vantrel and ends with the status
// it would have.
int HandOverToModelMode(char** argv) {
  const std::string program = ModelProgram();
  const std::vector<std::string> environment = StartingEnvironment();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  argv[0] = const_cast<char*>("vantrel");
  if (!program.empty()) execve(program.c_str(), argv, environment.empty() ? environ : envp.data());
  std::fprintf(stderr, "vantrel: %s: cannot start model mode: %s\n",
               program.empty() ? "vantrel-model" : program.c_str(), std::strerror(errno));
  return kExitFailed;
}

}  // namespace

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
    case kModelMode: return HandOverToModelMode(argv);
    case kSceneMode: break;
  }
  // Static storage: the application object, and through it the renderer and
  // the held keys, stay reachable until the process ends; nothing is torn down.
  static CCpSDL cCpSDL("Vantrel", "");
  cCpSDL.Run();
  return 0;
}
