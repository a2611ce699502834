// The cache's upkeep: what every scene holds alike is kept once, entries are
// marked when used, the least recently used go when the cache grows past its
// limit, and what dead runs left is removed.
//
// Who may remove what: a run making an entry holds the entry's lock file
// (exclusive); a run showing it holds a shared lock on the entry's folder
// from before it lets the entry's lock go until it ends. An entry is removed
// only by a run holding both exclusively, so never while another run makes
// or shows it.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "Config.h"
#include "ByteSize.h"
#include "CommandLine.h"
#include "RunFolders.h"
#include "View.h"

namespace {

const char* const kSharedFolder = "shared";
const char* const kMakingPrefix = ".making-";
// The files every scene holds alike (the shaders are built into the viewer).
const char* const kCommonFiles[] = {"tex2.bmp"};
const size_t kEntryNameLength = 16;

bool IsEntryName(const std::string& name) {
  return name.size() == kEntryNameLength && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

bool IsOwnFolderHere(const std::string& path, struct stat& st) {
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// ---- sizes, as du counts them ----

std::set<std::pair<dev_t, ino_t>>* gCounted = nullptr;
uint64_t gBytes = 0;

int CountEntry(const char*, const struct stat* st, int kind, struct FTW*) {
  if (kind != FTW_NS && gCounted->insert({st->st_dev, st->st_ino}).second)
    gBytes += (uint64_t)st->st_blocks * 512;
  return 0;
}

// ---- sharing ----

// `path`'s bytes when it is the user's own regular file.
bool ReadOwnFile(const std::string& path, std::string& bytes) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
         ReadSmallFile(path, kViewSharedFileMaxBytes, bytes);
}

// `made`/`name` becomes a link to `shared` (one rename, so the scene always
// holds the file whole).
void LinkShared(const std::string& shared, const std::string& made, const std::string& name) {
  const std::string link = made + "/.shared-" + name;
  unlink(link.c_str());
  if (::link(shared.c_str(), link.c_str()) != 0 || rename(link.c_str(), (made + "/" + name).c_str()) != 0)
    unlink(link.c_str());
}

void ShareFile(const std::string& folder, const std::string& made, const std::string& name) {
  std::string bytes, there;
  if (!ReadOwnFile(made + "/" + name, bytes)) return;
  const size_t dot = name.rfind('.');
  const std::string shared = folder + "/" + name.substr(0, dot) + "-" + HexHash(bytes) + name.substr(dot);
  struct stat st;
  // The first copy of these bytes becomes the shared one (unless another
  // run's has just done so: then that one is compared and linked).
  if (lstat(shared.c_str(), &st) != 0 && errno == ENOENT &&
      ::link((made + "/" + name).c_str(), shared.c_str()) == 0)
    return;
  if (ReadOwnFile(shared, there) && there == bytes) LinkShared(shared, made, name);
}

// Shared files no scene links to any more.
void RemoveUnusedShared(const std::string& root) {
  const std::string folder = root + "/" + kSharedFolder;
  struct stat own;
  if (!IsOwnFolderHere(folder, own)) return;  // a link planted there is not followed
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) unlink(path.c_str());
  }
}

// ---- leftovers ----

// A temporary folder of a run making `entry`: removed when no run holds the
// entry's lock (only the run holding it makes the entry).
void RemoveDeadEntryMaking(const std::string& root, const std::string& name) {
  const std::string entry = name.substr(std::strlen(kMakingPrefix), kEntryNameLength);
  const bool named = name.size() > std::strlen(kMakingPrefix) + kEntryNameLength &&
                     name[std::strlen(kMakingPrefix) + kEntryNameLength] == '-' && IsEntryName(entry);
  struct stat st;
  if (!IsOwnFolderHere(root + "/" + name, st)) return;
  int lock = -1;
  if (named && TryLockCacheEntry(root + "/" + entry, lock)) {
    RemoveIfUnused(root + "/" + name);  // an entry replaced while a run showed it waits for that run
    UnlockCacheEntry(root + "/" + entry, lock);
  } else if (!named && time(nullptr) - st.st_mtime > kViewStaleMakingSeconds) {
    RemoveFolder(root + "/" + name);
  }
}

// A lock file whose entry is not there, left by a run that was killed.
void RemoveDeadLock(const std::string& root, const std::string& name) {
  const std::string entry = root + "/" + name.substr(0, kEntryNameLength);
  struct stat st;
  int lock = -1;
  if (lstat(entry.c_str(), &st) != 0 && TryLockCacheEntry(entry, lock)) UnlockCacheEntry(entry, lock);
}

// What a viewer killed while it wrote its kept files (Prepared.bin,
// ShadowMap.bin) left: their temporaries, which the viewer holds locked
// while it writes them (PreparedModel.cpp).
void RemoveDeadViewerTemporaries(const std::string& entry) {
  for (const char* kept : kViewerKeptFiles) RemoveLeftBehind(entry, std::string(".") + kept + "-");
}

bool IsLockName(const std::string& name) {
  return name.size() == kEntryNameLength + 5 && IsEntryName(name.substr(0, kEntryNameLength)) &&
         name.compare(kEntryNameLength, 5, ".lock") == 0;
}

// ---- the least recently used ----

struct SEntryUse {
  timespec sUsed;
  std::string sPath;
};

bool Earlier(const SEntryUse& a, const SEntryUse& b) {
  return a.sUsed.tv_sec != b.sUsed.tv_sec ? a.sUsed.tv_sec < b.sUsed.tv_sec
                                          : a.sUsed.tv_nsec < b.sUsed.tv_nsec;
}

// The cache's entries, the least recently used first.
std::vector<SEntryUse> EntriesByUse(const std::string& root) {
  std::vector<SEntryUse> entries;
  for (const std::string& name : Names(root)) {
    struct stat st;
    if (IsEntryName(name) && IsOwnFolderHere(root + "/" + name, st))
      entries.push_back({st.st_mtim, root + "/" + name});
  }
  std::sort(entries.begin(), entries.end(), Earlier);
  return entries;
}

std::string Scenes(size_t n) { return std::to_string(n) + (n == 1 ? " scene" : " scenes"); }

}  // namespace

std::string MakingPrefix(const std::string& entry) {
  return kMakingPrefix + entry.substr(entry.rfind('/') + 1) + "-";
}

uint64_t FolderBytes(const std::string& folder) {
  std::set<std::pair<dev_t, ino_t>> counted;
  gCounted = &counted;
  gBytes = 0;
  nftw(folder.c_str(), CountEntry, 16, FTW_PHYS | FTW_MOUNT);
  gCounted = nullptr;
  return gBytes;
}

void ShareCommonFiles(const std::string& root, const std::string& made) {
  const std::string folder = root + "/" + kSharedFolder;
  struct stat st;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  if (!IsOwnFolderHere(folder, st)) return;
  for (const char* name : kCommonFiles) ShareFile(folder, made, name);
}

void TidyCache(const std::string& root) {
  for (const std::string& name : Names(root)) {
    struct stat st;
    if (name.compare(0, std::strlen(kMakingPrefix), kMakingPrefix) == 0)
      RemoveDeadEntryMaking(root, name);
    else if (IsLockName(name))
      RemoveDeadLock(root, name);
    else if (IsEntryName(name) && IsOwnFolderHere(root + "/" + name, st))
      RemoveDeadViewerTemporaries(root + "/" + name);
  }
  RemoveUnusedShared(root);
}

int HoldEntry(const std::string& entry) {
  const int fd = open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // A run removing entries holds this exclusively only with the entry's lock,
  // which the caller holds: the wait is never long.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  futimens(fd, nullptr);  // used now: the last to go
  return fd;
}

int RemoveIfUnused(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool unused = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (unused) {
    RemoveFolder(folder);
  } else {
    // A run still shows it: the first run after that one removes it.
    KeepAtExit(folder);
  }
  if (fd >= 0) close(fd);
  return unused;
}

int RemoveEntryIfUnused(const std::string& entry) {
  int lock = -1;
  if (!TryLockCacheEntry(entry, lock)) return 0;
  const int folder = open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool unused = folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) == 0;
  if (unused) {
    // Out of the way in one step, so that a removal cut short leaves no
    // half entry to be used, only a temporary folder for the next run.
    std::string doomed = entry.substr(0, entry.rfind('/') + 1) + MakingPrefix(entry) + "removed";
    if (rename(entry.c_str(), doomed.c_str()) != 0) doomed = entry;
    RemoveFolder(doomed);
  }
  if (folder >= 0) close(folder);
  UnlockCacheEntry(entry, lock);
  return unused;
}

void TrimCache(const std::string& root, uint64_t limit, uint64_t exclude, const std::string& keep) {
  for (const SEntryUse& e : EntriesByUse(root)) {
    const uint64_t bytes = FolderBytes(root);
    if (bytes <= limit || bytes - limit <= exclude) return;
    if (e.sPath != keep && RemoveEntryIfUnused(e.sPath)) RemoveUnusedShared(root);
  }
}

int ClearCache() {
  std::string root, error;
  const int found = FindUserCache(root, error);
  if (found < 0) return Fail(kProgramName, error);
  if (found == 0) {
    std::printf("%s: there is no cache to clear%s\n", kProgramName,
                root.empty() ? "" : (" (" + root + ")").c_str());
    return 0;
  }
  const uint64_t before = FolderBytes(root);
  size_t removed = 0, kept = 0;
  for (const SEntryUse& e : EntriesByUse(root)) (RemoveEntryIfUnused(e.sPath) ? removed : kept) += 1;
  TidyCache(root);
  rmdir((root + "/" + kSharedFolder).c_str());  // when empty
  const uint64_t after = FolderBytes(root);
  std::printf("%s: cleared %s: freed %s (%s)%s\n", kProgramName, root.c_str(),
              FormatBytes(before > after ? before - after : 0).c_str(), Scenes(removed).c_str(),
              kept ? ("; " + Scenes(kept) + " in use by a running vantrel-view kept").c_str() : "");
  return 0;
}
