// Moving a made scene into place: a cache entry in one rename, the files of
// a --keep folder one by one with the stamp last, and what a killed run
// making one left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SceneParts.h"

namespace {

// The files the converter made in `dir` (whatever the scene holds), the
// stamp aside.
std::vector<std::string> MadeFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    struct stat st;
    const bool regular =
        e->d_type == DT_REG ||
        (e->d_type == DT_UNKNOWN && lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (regular && std::string(e->d_name) != kStampFile) names.push_back(e->d_name);
  }
  if (d) closedir(d);
  return names;
}

// No signal between the renames: the moves into place are done together.
class CHoldSignals {
 public:
  CHoldSignals() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &sPrevious);
  }
  ~CHoldSignals() { sigprocmask(SIG_SETMASK, &sPrevious, nullptr); }

 private:
  sigset_t sPrevious;
};

}  // namespace

void SetSceneModes(const std::string& dir) {
  const mode_t mode = 0644 & ~CurrentUmask();
  for (const std::string& name : MadeFiles(dir)) chmod((dir + "/" + name).c_str(), mode);
}

int InstallEntry(const std::string& made, const std::string& entry, std::string& error) {
  {
    CHoldSignals hold;
    if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, entry.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EEXIST ||
         renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, entry.c_str(), RENAME_EXCHANGE) != 0) &&
        rename(made.c_str(), entry.c_str()) != 0) {
      error = entry + ": cannot put the new scene there: " + std::strerror(errno);
      return 0;
    }
  }
  RemoveIfUnused(made);  // the old entry, if there was one
  return 1;
}

int InstallFiles(const std::string& made, const std::string& dir, std::string& error) {
  const std::vector<std::string> names = MadeFiles(made);
  // A folder at a file's name would stop the renames half way: none is done.
  for (const std::string& name : names) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = dir + "/" + name + ": is a folder; the new scene's file cannot take its place";
      return 0;
    }
  }
  CHoldSignals hold;
  unlink(Join(dir, kStampFile).c_str());
  // Looks of an earlier scene that the new one has none of would be read with it.
  for (const std::string& name : LooksNames(dir))
    if (std::find(names.begin(), names.end(), name) == names.end()) unlink((dir + "/" + name).c_str());
  for (const std::string& name : names)
    if (rename((made + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0) {
      error = dir + "/" + name + ": cannot put the new file there: " + std::strerror(errno);
      return 0;
    }
  struct stat st;
  if (lstat(Join(made, kStampFile).c_str(), &st) == 0 &&
      rename(Join(made, kStampFile).c_str(), Join(dir, kStampFile).c_str()) != 0)
    std::fprintf(stderr,
                 "%s: %s: cannot write the scene's stamp (%s); it is shown but made again next time\n",
                 kProgramName, Join(dir, kStampFile).c_str(), std::strerror(errno));
  return 1;
}

void RemoveDeadKeepMaking(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    if (name.size() == std::strlen(kKeepMakingPrefix) + 6 &&
        name.compare(0, std::strlen(kKeepMakingPrefix), kKeepMakingPrefix) == 0 &&
        lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
      RemoveFolder(path);
  }
  if (d) closedir(d);
}
