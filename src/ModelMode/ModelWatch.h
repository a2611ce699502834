// Following a model file and the files it uses (its scene's UsedFiles, as
// the converter listed them) while a window shows it: inotify on their
// folders, read on a thread of its own that sleeps until the kernel speaks.
// A file is taken as saved once written and closed, or renamed into place,
// and then left alone for kModelWatchQuietMs; a file still open for writing
// (a slow writer) is waited for. The window's loop is then woken by an SDL
// event.
#ifndef VANTREL_MODELWATCH_H
#define VANTREL_MODELWATCH_H

#include <SDL.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class CModelWatch {
 public:
  // After SDL_Init: follows `model` and the files FOLDER's scene uses; 0
  // when inotify cannot be had (the window then shows the model as it is).
  int Start(const std::string& model, const std::string& folder);
  Uint32 EventType() const { return dwEvent; }
  // A new scene: `model` and the files FOLDER's scene uses are followed instead.
  void FollowScene(const std::string& model, const std::string& folder);
  bool Watching() const { return iInotify >= 0; }
  std::string Model() {
    std::lock_guard<std::mutex> hold(mLock);
    return sModel;
  }

 private:
  void Run();
  void Watch(const std::string& path);
  // Whether an event on `name` in the folder watched as `wd` is a followed file's.
  bool Followed(int wd, const char* name);

  std::string sModel;
  Uint32 dwEvent = (Uint32)-1;
  int iInotify = -1;
  std::mutex mLock;
  std::set<std::string> vFiles;         // the followed files' paths, folders resolved
  std::map<int, std::string> vFolders;  // each watch's folder
  std::thread thReading;
};

// A path with its folder resolved (links and "..", as the kernel names it),
// its own name kept: a link to the model is followed as a link.
std::string WithFolderResolved(const std::string& path);

#endif
