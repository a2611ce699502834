// Where this installation's viewer, converter and shaders are: beside this
// program, either in the build tree or under an installed prefix.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "View.h"

const char* const kSceneFiles[5] = {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"};
const char* const kShaderFiles[3] = {"vshader.sh", "emptyshader.sh", "shader.sh"};

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SelfPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// `relative` (as "../share/vantrel") taken from `folder`, ".." going up.
std::string Resolve(std::string folder, const std::string& relative) {
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(at, end - at);
    if (part == "..")
      folder = Parent(folder);
    else if (!part.empty() && part != ".")
      folder += (folder == "/" ? "" : "/") + part;
    at = end + 1;
  }
  return folder;
}

}  // namespace

int LocateInstall(SInstall& install, std::string& error) {
  const std::string self = SelfPath();
  const std::string bin = Parent(self);
  // An installed prefix, wherever it was moved: the data folder lies where
  // the install put it relative to the programs' folder.
  const std::string share = Resolve(bin, VANTREL_DATA_FROM_BINDIR);
  if (IsFile(share + "/shader.sh")) {
    install = {bin + "/vantrel", bin + "/vantrel-convert", share};
  } else if (self == VANTREL_VIEW_BUILT) {
    install = {VANTREL_VIEWER_BUILT, VANTREL_CONVERT_BUILT, VANTREL_DATA_DIR};
  } else {
    error =
        "cannot find the viewer's files: neither " + share + " nor the build tree this program was built in";
    return 0;
  }
  for (const std::string& program : {install.sViewer, install.sConverter})
    if (access(program.c_str(), X_OK) != 0) {
      error = program + ": not found or not executable (it belongs beside " + self + ")";
      return 0;
    }
  return 1;
}
