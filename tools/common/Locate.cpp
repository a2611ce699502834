// Where this installation's viewer (model mode's program) and converter are: beside this program
// when it is installed (wherever the prefix was moved), or where the build
// put them when it runs from the build tree.
#include <unistd.h>

#include "FilePaths.h"
#include "Locate.h"
#include "OwnProgram.h"

int LocateInstall(const char* builtSelf, SInstall& install, std::string& error) {
  const std::string self = OwnProgramPath();
  if (self == builtSelf) {
    install = {VANTREL_VIEWER_BUILT, VANTREL_CONVERT_BUILT};
  } else {
    const std::string bin = FolderOf(self);
    install = {bin + "/vantrel-model", bin + "/vantrel-convert"};
  }
  for (const std::string& program : {install.sViewer, install.sConverter})
    if (access(program.c_str(), X_OK) != 0) {
      error = program + ": not found or not executable (it belongs beside " + self + ")";
      return 0;
    }
  return 1;
}
