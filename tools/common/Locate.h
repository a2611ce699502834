// Finding the installed programs a tool runs.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_LOCATE_H
#define VANTREL_LOCATE_H

#include <string>

// The viewer (vantrel-model, model mode's program) and the converter of
// this installation: beside the calling program when installed, or those the
// build made when the caller runs from `builtSelf`, where the build puts it.
struct SInstall {
  std::string sViewer;
  std::string sConverter;
};
int LocateInstall(const char* builtSelf, SInstall& install, std::string& error);

#endif
