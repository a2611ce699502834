// The files a shown model is made from, followed through inotify.
#include "ModelWatch.h"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "Config.h"
#include "FilePaths.h"
#include "WholeFile.h"

namespace {

// What a folder's watch reports: a file written and closed, renamed in,
// being written, made or removed.
const uint32_t kWatchedEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The paths FOLDER/UsedFiles lists, each ended by a NUL.
std::set<std::string> UsedFiles(const std::string& folder) {
  std::set<std::string> files;
  SWholeFile list;
  std::string error;
  if (!ReadInputFile((folder + "/" + kUsedFilesName).c_str(), kViewUsedFilesBytesMax, list, error))
    return files;
  const char* bytes = (const char*)list.pBytes.get();
  for (uint64_t start = 0, end = 0; end < list.qwSize; ++end)
    if (bytes[end] == '\0') {
      if (end > start) files.insert(WithFolderResolved(std::string(bytes + start, end - start)));
      start = end + 1;
    }
  return files;
}

}  // namespace

std::string WithFolderResolved(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(FolderOf(path).c_str(), resolved)) return path;
  const std::string folder = resolved;
  return (folder == "/" ? "" : folder) + "/" + NameOf(path);
}

int CModelWatch::Start(const std::string& model, const std::string& folder) {
  iInotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (iInotify < 0) return 0;
  dwEvent = SDL_RegisterEvents(1);
  FollowScene(model, folder);
  try {
    thReading = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

void CModelWatch::FollowScene(const std::string& model, const std::string& folder) {
  std::set<std::string> files = UsedFiles(folder);
  files.insert(WithFolderResolved(model));
  std::lock_guard<std::mutex> hold(mLock);
  sModel = model;
  vFiles = files;
  for (const std::string& file : vFiles) Watch(FolderOf(file));
}

// With mLock held. A folder is watched once however many files it holds.
void CModelWatch::Watch(const std::string& folder) {
  const int wd = inotify_add_watch(iInotify, folder.c_str(), kWatchedEvents | IN_ONLYDIR);
  if (wd >= 0) vFolders[wd] = folder;
}

bool CModelWatch::Followed(int wd, const char* name) {
  std::lock_guard<std::mutex> hold(mLock);
  const auto folder = vFolders.find(wd);
  if (folder == vFolders.end()) return false;
  return vFiles.count((folder->second == "/" ? "" : folder->second) + "/" + name) > 0;
}

// A followed file written and closed, renamed in or out, or removed starts
// the quiet time; one being written (or made) stops it until it is closed.
// When the quiet time passes, the loop is woken.
void CModelWatch::Run() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool saved = false;
  int64_t due = 0;
  for (;;) {
    pollfd in = {iInotify, POLLIN, 0};
    const int wait = saved ? (int)std::max<int64_t>(0, due - NowMs()) : -1;
    const int ready = poll(&in, 1, wait);
    if (ready == 0 && saved) {
      saved = false;
      SDL_Event event{};
      event.type = dwEvent;
      SDL_PushEvent(&event);
      continue;
    }
    const ssize_t n = ready > 0 ? read(iInotify, buffer, sizeof buffer) : 0;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = (const inotify_event*)(buffer + at);
      at += sizeof(inotify_event) + e->len;
      if (!e->len || !Followed(e->wd, e->name)) continue;
      if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) {
        saved = true;
        due = NowMs() + kModelWatchQuietMs;
      } else if (e->mask & (IN_MODIFY | IN_CREATE)) {
        saved = false;  // being written: the close is waited for
      }
    }
  }
}
