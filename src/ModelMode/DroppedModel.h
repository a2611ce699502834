// A model file dropped on the window: the files of one drop gathered, and
// the first made into a scene folder by vantrel-view --print-scene, which
// converts it through its cache with the checks and messages of
// `vantrel-view FILE`, and holds the cache entry in use until let go.
#ifndef VANTREL_DROPPEDMODEL_H
#define VANTREL_DROPPEDMODEL_H

#include <SDL.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The files of one drop, from SDL_DROPBEGIN to SDL_DROPCOMPLETE (a file
// outside them is a drop of its own). Each file's text is freed here.
class CDropGathering {
 public:
  // True when `event` completed a drop: `files` then holds its files.
  bool Add(const SDL_DropEvent& event, std::vector<std::string>& files);

 private:
  std::vector<std::string> vFiles;
  bool bOpen = false;
};

// The line naming the files of a drop that are not shown ("" for one file).
std::string OthersDroppedLine(const std::vector<std::string>& files);

// The vantrel-view that made a scene and holds it in use: it lets go of the
// entry when its output is closed.
struct SHeldScene {
  pid_t iPid = -1;
  int iOutput = -1;
  int iMessages = -1;
};
void LetGoOfScene(SHeldScene& held);

// Converts `model` through vantrel-view's cache with its conversion
// options `options` (--up AXIS, --flat, ...): its scene folder in
// `folder` and the run that holds it in `held`; else 0 with `error` the line
// vantrel-view said, without its name (written on standard error as it
// came, as are its others).
// `running` is told the child's process while it works, so that it can be
// stopped (-1 once it has answered).
int ConvertDroppedModel(const std::string& model, const std::vector<std::string>& options,
                        std::string& folder, SHeldScene& held, std::string& error, volatile pid_t* running);

#endif
