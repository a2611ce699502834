// The scene cache: one folder per model and options under
// $XDG_CACHE_HOME/vantrel, or .cache/vantrel in the home folder (HOME, or
// the password database's when HOME is not set). Only the user may reach
// it: its folders are made 0700, and a folder on the way that another user
// could change, or one not the user's own, is not used. Where there is no
// home, or the cache cannot be written, the scene goes to a private
// temporary folder removed when vantrel-view ends.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CacheHome.h"
#include "Config.h"
#include "RunFolders.h"
#include "View.h"

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Where the cache's own folder goes, or "" when the user has no home.
std::string CacheBase() {
  if (const char* xdg = CacheHome()) return xdg;
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home) + "/.cache";
  const passwd* entry = getpwuid(getuid());
  struct stat st;
  if (entry && IsAbsolute(entry->pw_dir) && stat(entry->pw_dir, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(entry->pw_dir) + "/.cache";
  return "";
}

// Makes the cache's base folder and its own folder where they are missing,
// each 0700; the folder the base goes in must be there already (a home that
// does not exist is not made).
int MakeCacheFolders(const std::string& base, const std::string& root, std::string& error) {
  for (const std::string& folder : {base, root})
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = folder + ": cannot make the folder: " + std::strerror(errno);
      return 0;
    }
  return 1;
}

// No one but the user (or root) can rename, replace or add to a folder on
// the way: it is theirs or root's, and writable by others only when sticky.
int CheckFolderOnTheWay(const std::string& path, const struct stat& st, std::string& error) {
  const uid_t me = getuid();
  const bool sticky = st.st_mode & S_ISVTX;
  if ((st.st_uid != me && st.st_uid != 0) || ((st.st_mode & S_IWOTH) && !sticky) ||
      ((st.st_mode & S_IWGRP) && st.st_uid != me && !sticky)) {
    error = path + ": another user could change it";
    return 0;
  }
  return 1;
}

int CheckWayTo(const std::string& folder, std::string& error) {
  char real[PATH_MAX];
  if (!realpath(folder.c_str(), real)) {
    error = folder + ": " + std::strerror(errno);
    return 0;
  }
  const std::string path = real;
  std::vector<std::string> way = {"/"};
  for (size_t at = 1; at < path.size(); ++at)
    if (path[at] == '/') way.push_back(path.substr(0, at));
  if (path != "/") way.push_back(path);
  for (const std::string& part : way) {
    struct stat st;
    if (stat(part.c_str(), &st) != 0) {
      error = part + ": " + std::strerror(errno);
      return 0;
    }
    if (!CheckFolderOnTheWay(part, st, error)) return 0;
  }
  return 1;
}

int OpenUserCache(std::string& root, std::string& error) {
  const std::string base = CacheBase();
  if (base.empty()) {
    error = "there is no home folder to keep scenes in";
    return 0;
  }
  root = base + "/vantrel";
  if (!MakeCacheFolders(base, root, error)) return 0;
  if (!IsOwnFolder(root, error)) return 0;
  if (!CheckWayTo(root, error)) return 0;
  // Made by an earlier version or under another umask: made private now.
  struct stat st;
  if (lstat(root.c_str(), &st) == 0 && (st.st_mode & 077) && chmod(root.c_str(), 0700) != 0) {
    error = root + ": cannot make it private: " + std::strerror(errno);
    return 0;
  }
  return 1;
}

}  // namespace

int IsOwnFolder(const std::string& path, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    error = path + (S_ISLNK(st.st_mode)   ? ": is a symbolic link, not a folder"
                    : S_ISDIR(st.st_mode) ? ": is another user's folder"
                                          : ": is not a folder");
    return 0;
  }
  return 1;
}

int MakePrivateTemporaryFolder(const std::string& where, const std::string& prefix, std::string& folder,
                               std::string& error) {
  std::string name = where + "/" + prefix + "XXXXXX";
  if (!mkdtemp(&name[0])) {
    error = where + ": cannot make a folder there: " + std::strerror(errno);
    return 0;
  }
  RemoveAtExit(name);
  folder = name;
  return 1;
}

namespace {

const char* const kPrivatePrefix = "vantrel-view-";

}  // namespace

int OpenPrivateRoot(std::string& root, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string where = IsAbsolute(tmp) ? tmp : "/tmp";
  if (!MakeRunFolder(where, kPrivatePrefix, root, error)) return 0;
  RemoveAtExit(root);
  return 1;
}

int OpenCache(SCache& cache, std::string& error) {
  std::string why;
  cache.bPrivate = false;
  if (OpenUserCache(cache.sRoot, why)) return 1;
  std::fprintf(stderr, "%s: not using the cache (%s); the scene is made in a private temporary folder\n",
               kProgramName, why.c_str());
  cache.bPrivate = true;
  return OpenPrivateRoot(cache.sRoot, error);
}

namespace {

// Waits, at most kViewLockWaitSeconds, for the lock on `fd`.
int WaitForLock(int fd, const std::string& path, std::string& error) {
  for (long waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 100) {
    if (errno != EWOULDBLOCK || EndingSignal() || waited >= kViewLockWaitSeconds * 1000L) {
      error = errno != EWOULDBLOCK ? path + ": cannot lock it: " + std::strerror(errno)
              : EndingSignal()     ? path + ": stopped waiting for its lock"
                                   : path + ": another run has held its lock for " +
                                     std::to_string(kViewLockWaitSeconds) + " s";
      return 0;
    }
    if (waited == 0) std::fprintf(stderr, "%s: waiting for another run making this scene\n", kProgramName);
    timespec t = {0, 100 * 1000000L};
    nanosleep(&t, nullptr);
  }
  return 1;
}

int Locked(int fd, const std::string& path, int& lock, std::string& error) {
  if (!WaitForLock(fd, path, error)) {
    close(fd);
    return 0;
  }
  lock = fd;
  return 1;
}

}  // namespace

int LockFolder(const std::string& path, int& lock, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot lock it: " + std::strerror(errno);
    return 0;
  }
  return Locked(fd, path, lock, error);
}

namespace {

// The entry's lock file, opened; -1 with `error` set when it cannot be used.
int OpenEntryLock(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    error = path + ": cannot be used as a lock" + (fd < 0 ? std::string(": ") + std::strerror(errno) : "");
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// A run that held the lock may have removed its file (UnlockCacheEntry): a
// lock taken on a file no longer at its name locks nothing.
bool IsStillThere(int fd, const std::string& path) {
  struct stat held, there;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
         held.st_ino == there.st_ino;
}

}  // namespace

int LockCacheEntry(const std::string& entry, int& lock, std::string& error) {
  const std::string path = entry + ".lock";
  for (;;) {
    const int fd = OpenEntryLock(path, error);
    if (fd < 0 || !Locked(fd, path, lock, error)) return 0;
    if (IsStillThere(lock, path)) return 1;
    close(lock);
  }
}

int TryLockCacheEntry(const std::string& entry, int& lock) {
  const std::string path = entry + ".lock";
  std::string ignored;
  const int fd = OpenEntryLock(path, ignored);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !IsStillThere(fd, path)) {
    close(fd);
    return 0;
  }
  lock = fd;
  return 1;
}

void UnlockCacheEntry(const std::string& entry, int lock) {
  struct stat st;
  if (lstat(entry.c_str(), &st) != 0 && errno == ENOENT) unlink((entry + ".lock").c_str());
  close(lock);
}

int FindUserCache(std::string& root, std::string& error) {
  const std::string base = CacheBase();
  root = base.empty() ? "" : base + "/vantrel";
  struct stat st;
  if (root.empty() || (lstat(root.c_str(), &st) != 0 && errno == ENOENT)) return 0;
  if (!IsOwnFolder(root, error) || !CheckWayTo(root, error)) return -1;
  return 1;
}
