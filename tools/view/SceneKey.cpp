// A scene's key and stamp: the key names what the scene is made from (the
// model's and texture's versions, the options, the converter), the cache
// entry is named by its hash, and the stamp written into a made scene lets
// a later run use it again while World.obj is still the one made.
#include <limits.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "SceneParts.h"

namespace {

// Part of every scene's key: scenes made for another layout (placed on a
// fixed stage, with the ground and the shaders in the folder) are not reused.
const char* const kSceneLayout = "model mode with surfaces, and the files used listed";

std::string Absolute(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string Version(const struct stat& st) {
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// Identifies a file's version: its path, size and modification time. The
// path goes after its length, so that no path (a newline in it, say) reads
// as another's key.
std::string FileKey(const std::string& path) {
  struct stat st;
  const bool there = stat(path.c_str(), &st) == 0;
  const std::string named = there ? Absolute(path) : path;
  return std::to_string(named.size()) + ":" + named + (there ? " " + Version(st) : "");
}

// World.obj as it was when its scene was made. A kept scene whose World.obj
// still has that size, time and file number is used again; it moves with
// its folder, which keeps them.
std::string WorldStamp(const std::string& dir) {
  struct stat st;
  if (lstat(Join(dir, "World.obj").c_str(), &st) != 0) return "world none\n";
  return "world " + Version(st) + " " + std::to_string(st.st_ino) + "\n";
}

// The files besides the model it was made from (kUsedFilesName), each as it
// is now: a scene whose MTL, texture or buffer changed, was replaced or is
// gone is made again, as one whose model changed.
std::string UsedStamp(const std::string& dir) {
  std::string list;
  if (!ReadSmallFile(Join(dir, kUsedFilesName), kViewUsedFilesBytesMax, list)) return "";
  std::string stamp;
  for (size_t start = 0, end; (end = list.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string path = list.substr(start, end - start);
    struct stat st;
    stamp += "used " + std::to_string(path.size()) + ":" + path + " " +
             (stat(path.c_str(), &st) == 0 ? Version(st) + " " + std::to_string(st.st_ino) : "none") + "\n";
  }
  return stamp;
}

}  // namespace

std::string HexHash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
  return text;
}

std::string SceneKey(const SInstall& install, const SViewOptions& o) {
  std::string key = std::string(kViewVersion) + " " + kSceneLayout + "\n" + FileKey(o.sInput) + "\nup " +
                    o.sUp + " front " + o.sFront + "\n";
  if (!o.sTexture.empty()) key += "texture " + FileKey(o.sTexture) + "\n";
  if (o.bFlat) key += "flat\n";
  key += "converter " + FileKey(install.sConverter) + "\n";
  return key;
}

void WriteStamp(const std::string& dir, const std::string& key, const std::string& shownDir) {
  std::string why;
  if (WritePrivateFile(Join(dir, kStampFile), key + WorldStamp(dir) + UsedStamp(dir), 0644 & ~CurrentUmask(),
                       why))
    return;
  std::fprintf(stderr, "%s: %s: cannot write the scene's stamp (%s); it is shown but made again next time\n",
               kProgramName, Join(shownDir, kStampFile).c_str(), why.c_str());
}

bool IsReusable(const std::string& dir, const std::string& key, bool ownOnly) {
  std::string stamp, ignored;
  if (ownOnly && !IsOwnFolder(dir, ignored)) return false;
  // The stamp: the key, World.obj's line and a line per file used.
  return ReadSmallFile(Join(dir, kStampFile), 64 * 1024 + 2 * kViewUsedFilesBytesMax, stamp) &&
         stamp == key + WorldStamp(dir) + UsedStamp(dir) && CheckSceneFiles(dir, ownOnly, ignored);
}
