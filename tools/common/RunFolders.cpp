/*
 * Sweeps away what ended runs left, then makes a private folder for this run and holds it through
 * a locked `.alive` file. MakeRunFolder calls RemoveLeftBehind first, so each new folder comes
 * after a sweep of its prefix. Left behind means two things: the thing predates gRunStart, which
 * is set once at static initialisation, and no run holds its flock. The `.alive` descriptor stays
 * open on success and is never closed here, so the lock lasts exactly as long as the process.
 */
#include "RunFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Config.h"
#include "Process.h"

namespace {

// Held locked by the run that made a folder, for as long as it runs.
const char* const kAliveFile = ".alive";
// When this run started: what was changed since may be a starting run's.
const time_t gRunStart = time(nullptr);

// Whether no run holds `path` locked.
bool IsFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // flock conflicts between separate open() calls, even within one process, so success means no
  // run holds it; the probe's own lock goes with the close below.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool IsLeftBehind(const std::string& path, const struct stat& st) {
  // Anything changed at or after this run began may belong to a run that has made it but not yet
  // locked it, so it is kept.
  if (st.st_mtime >= gRunStart) return false;
  if (S_ISREG(st.st_mode)) return IsFree(path);
  struct stat alive;
  // Only a missing `.alive` (ENOENT) counts, and only once the folder has been unchanged longer
  // than kRunFolderUnlockedSeconds; any other lstat error keeps it.
  if (lstat((path + "/" + kAliveFile).c_str(), &alive) != 0)
    return errno == ENOENT && time(nullptr) - st.st_mtime > kRunFolderUnlockedSeconds;
  return S_ISREG(alive.st_mode) && IsFree(path + "/" + kAliveFile);
}

}  // namespace

void RemoveLeftBehind(const std::string& where, const std::string& prefix) {
  DIR* d = opendir(where.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name, path = where + "/" + name;
    struct stat st;
    // lstat follows no link, and only this user's folders and regular files qualify; links,
    // sockets and the like are never touched.
    if (name.compare(0, prefix.size(), prefix) != 0 || lstat(path.c_str(), &st) != 0 ||
        st.st_uid != getuid() || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) || !IsLeftBehind(path, st))
      continue;
    if (S_ISDIR(st.st_mode))
      RemoveFolder(path);
    else
      unlink(path.c_str());
  }
  if (d) closedir(d);
}

int MakeRunFolder(const std::string& where, const std::string& prefix, std::string& folder,
                  std::string& error) {
  RemoveLeftBehind(where, prefix);
  std::string name = where + "/" + prefix + "XXXXXX";
  if (!mkdtemp(&name[0])) {
    error = where + ": cannot make a folder there: " + std::strerror(errno);
    return 0;
  }
  // Kept open, and locked, until this process ends.
  const std::string alive = name + "/" + kAliveFile;
  // O_EXCL makes a fresh file; on failure the just-made folder is removed, so a half-made one is
  // not left.
  const int fd = open(alive.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    error = alive + ": cannot be made: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    RemoveFolder(name);
    return 0;
  }
  folder = name;
  return 1;
}
