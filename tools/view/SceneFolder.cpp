// The scene folder: the files the viewer's model mode reads (World.obj,
// tex2.bmp, and the model's looks: Materials.bin and its texture-N.png), made from a model by vantrel-convert
// and kept in the cache while the model and options stay the same (or in the folder --keep names), or a
// folder the user made, checked before the viewer is shown it. The model is converted in its own coordinates,
// turned so that its up is +y and its front +z (the converter chooses the up axis unless --up names it): the
// viewer centres and frames it, lights it and adds the ground.
//
// A new scene is made whole in a private temporary folder beside the old
// one and only then moved into place, so a failed or interrupted run leaves
// the old scene as it was; runs on one scene take turns through a lock.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Config.h"
#include "NumberText.h"
#include "TextObj.h"
#include "View.h"

namespace {

// The files the viewer's model mode reads from a scene folder: the one list
// of them, for the checks and for --keep's refusal of its own inputs.
const char* const kSceneFiles[] = {"World.obj", "tex2.bmp"};

const char* const kStampFile = ".vantrel-view";
// A scene for a --keep folder is made in `.making-XXXXXX` there.
const char* const kKeepMakingPrefix = ".making-";
// Part of every scene's key: scenes made for another layout (placed on a
// fixed stage, with the ground and the shaders in the folder) are not reused.
const char* const kSceneLayout = "model mode with surfaces";
const char* const kMaterialsFile = "Materials.bin";
// What the viewer keeps in a cache entry for the next showing (--keep-prepared).
const char* const kViewerKeptFiles[] = {kPreparedFileName, kShadowMapFileName};
// vantrel-convert's exit status when an output could not be written for
// lack of room or on a read-only file system.
const int kConvertNoRoomStatus = 3;
// The bytes of World.obj and tex2.bmp looked at before the viewer reads them.
const size_t kHeadBytes = 4096;

std::string Join(const std::string& dir, const char* name) { return dir + "/" + name; }

// The converter's texture files: texture-N.png.
bool IsTextureName(const std::string& name) {
  return name.size() > 12 && name.compare(0, 8, "texture-") == 0 &&
         name.find_first_not_of("0123456789", 8) == name.size() - 4 &&
         name.compare(name.size() - 4, 4, ".png") == 0;
}

// The looks' files in `dir` (Materials.bin and texture-N.png), whatever they are.
std::vector<std::string> LooksNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (IsTextureName(e->d_name) || std::string(e->d_name) == kMaterialsFile) names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

// A regular file we can read: FIFOs, devices and folders are refused.
int CheckRegular(const std::string& path, struct stat& st, std::string& error) {
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file");
    return 0;
  }
  if (access(path.c_str(), R_OK) != 0) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

int ReadAt(int fd, uint64_t offset, void* bytes, size_t size) {
  return pread(fd, bytes, size, (off_t)offset) == (ssize_t)size;
}

int32_t Int32(const unsigned char* p) {
  return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}

// The counts the header gives, as far as the file holds them.
struct SHeaderCounts {
  int iRead = 0;  // how many of the three counts the file holds
  int64_t lCount[3] = {0, 0, 0};
};

std::string DescribeCounts(const SHeaderCounts& c) {
  static const char* const kNames[3] = {"vertices", "triangles", "texture vertices"};
  std::string text;
  for (int i = 0; i < c.iRead; ++i)
    text += (i == 0             ? "the "
             : i + 1 == c.iRead ? " and "
                                : ", ") +
            std::to_string(c.lCount[i]) + " " + kNames[i];
  return text.empty() ? "a header" : text + " its header gives";
}

// World.obj's counts checked against its size, reading only the three
// counts (and the first bytes, to tell a text OBJ): the viewer checks the
// rest as it reads the file, which it does anyway.
int CheckWorldHeader(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return 0;
  }
  unsigned char head[kHeadBytes];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  const uint64_t size = (uint64_t)st.st_size;
  // Each count follows the section the counts before it size: V at 0, T
  // after V vertices, M after 3T indices; then M texture vertices and T
  // texture triangles.
  SHeaderCounts c;
  uint64_t at = 0;
  static const uint64_t kBytesPer[3] = {12, 12, 8};
  for (int i = 0; i < 3; ++i) {
    unsigned char count[4];
    if (!ReadAt(fd, at, count, 4)) break;
    c.lCount[i] = i == 2 ? (int64_t)(uint32_t)Int32(count) : (int64_t)Int32(count);
    c.iRead = i + 1;
    if (c.lCount[i] < 0) break;
    at += 4 + kBytesPer[i] * (uint64_t)c.lCount[i];
  }
  close(fd);
  if (got > 0 && LooksLikeTextObj(head, (size_t)got)) {
    error = path +
            ": is a text Wavefront OBJ model, not the viewer's binary world file; run vantrel-view on the "
            "model itself, or convert it with vantrel-convert";
    return 0;
  }
  for (int i = 0; i < c.iRead; ++i)
    if (c.lCount[i] < 0) {
      error = path + ": refused: its " + (i == 0 ? "vertex" : "triangle") + " count is " +
              std::to_string(c.lCount[i]);
      return 0;
    }
  if (c.iRead < 3 || at + 12 * (uint64_t)c.lCount[1] > size) {
    error = path + ": refused: it is " + std::to_string(size) + " bytes, too short for " + DescribeCounts(c);
    return 0;
  }
  return 1;
}

int CheckBmp(const std::string& path, std::string& error) {
  char head[2] = {0, 0};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool ok = fd >= 0 && pread(fd, head, 2, 0) == 2 && head[0] == 'B' && head[1] == 'M';
  if (fd >= 0) close(fd);
  if (!ok) error = path + ": is not a BMP image";
  return ok;
}

// The scene files in `dir`: there, regular, not empty, and right at their
// start. `ownOnly`: in a folder of the cache, each must be the user's own
// file itself, not a link.
int CheckSceneFiles(const std::string& dir, bool ownOnly, std::string& error) {
  for (const char* name : kSceneFiles) {
    const std::string path = Join(dir, name);
    struct stat st;
    if (ownOnly && (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
      error = path + ": is not the user's own regular file";
      return 0;
    }
    if (!CheckRegular(path, st, error)) return 0;
    if (st.st_size == 0) {
      error = path + ": is empty";
      return 0;
    }
    if (std::string(name) == "World.obj" && !CheckWorldHeader(path, error)) return 0;
    if (std::string(name) == "tex2.bmp" && !CheckBmp(path, error)) return 0;
  }
  // The looks are optional (a folder made before them, or with --flat);
  // model mode reads and checks them, and goes on without what it refuses.
  const std::string materials = Join(dir, kMaterialsFile);
  struct stat st;
  if (lstat(materials.c_str(), &st) != 0) return 1;
  if (ownOnly && (!S_ISREG(st.st_mode) || st.st_uid != getuid())) {
    error = materials + ": is not the user's own regular file";
    return 0;
  }
  return CheckRegular(materials, st, error);
}

std::string Absolute(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string Version(const struct stat& st) {
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// Identifies a file's version: its path, size and modification time.
std::string FileKey(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path;
  return Absolute(path) + " " + Version(st);
}

std::string SceneKey(const SInstall& install, const SViewOptions& o) {
  std::string key = std::string(kViewVersion) + " " + kSceneLayout + "\n" + FileKey(o.sInput) + "\nup " +
                    o.sUp + " front " + o.sFront + "\n";
  if (!o.sTexture.empty()) key += "texture " + FileKey(o.sTexture) + "\n";
  if (o.bFlat) key += "flat\n";
  key += "converter " + FileKey(install.sConverter) + "\n";
  return key;
}

// World.obj as it was when its scene was made. A kept scene whose World.obj
// still has that size, time and file number is used again; it moves with
// its folder, which keeps them.
std::string WorldStamp(const std::string& dir) {
  struct stat st;
  if (lstat(Join(dir, "World.obj").c_str(), &st) != 0) return "world none\n";
  return "world " + Version(st) + " " + std::to_string(st.st_ino) + "\n";
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The user's folder for --keep, made as the user's umask says, but never
// writable by others.
int MakeFolders(const std::string& path, std::string& error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = part + ": cannot make the folder: " + std::strerror(errno);
      return 0;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + ": is not a folder";
    return 0;
  }
  return 1;
}

// --keep never replaces the model or the texture it is made from: a text
// OBJ named World.obj, or a tex2.bmp given to --texture, in that folder.
int CheckInputsOutsideScene(const SViewOptions& o, const std::string& dir, std::string& error) {
  struct stat model, texture, there;
  const bool hasModel = stat(o.sInput.c_str(), &model) == 0;
  const bool hasTexture = !o.sTexture.empty() && stat(o.sTexture.c_str(), &texture) == 0;
  std::vector<std::string> names = LooksNames(dir);
  names.insert(names.end(), std::begin(kSceneFiles), std::end(kSceneFiles));
  names.push_back(kStampFile);
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &there) != 0) continue;
    const char* which = hasModel && there.st_dev == model.st_dev && there.st_ino == model.st_ino ? "the model"
                        : hasTexture && there.st_dev == texture.st_dev && there.st_ino == texture.st_ino
                            ? "the --texture image"
                            : nullptr;
    if (which) {
      error = path + ": is " + which + " itself, which the scene made in " + dir +
              " would replace; give --keep another folder";
      return 0;
    }
  }
  return 1;
}

std::vector<std::string> ConvertArguments(const SViewOptions& o, const std::string& dir) {
  std::vector<std::string> args;
  if (o.bTimings) args.push_back("--timings");
  if (!o.sUp.empty()) args.insert(args.end(), {"--up", o.sUp});
  if (!o.sFront.empty()) args.insert(args.end(), {"--front", o.sFront});
  args.insert(args.end(), {o.bFlat ? "--flat" : "--materials", Join(dir, "tex2.bmp")});
  args.insert(args.end(), {"--", o.sInput, Join(dir, "World.obj")});
  return args;
}

// `model`: the model converted, whose progress is shown on a terminal.
int RunConverter(const SInstall& install, const std::vector<std::string>& args,
                 const std::string& model = "") {
  SChild converter;
  converter.sProgram = install.sConverter;
  converter.vArgs = args;
  return model.empty() ? RunChild(converter) : RunConverterWithProgress(converter, model);
}

// Converts the model (and the texture) into the new folder `dir`. Returns
// 1, or 0 with `error` set and `noRoom` when its file system was full or
// read-only.
int MakeScene(const SInstall& install, const SViewOptions& o, const std::string& dir,
              const std::string& shownDir, bool& noRoom, std::string& error) {
  std::fprintf(stderr, "%s: converting %s into %s\n", kViewProgram, o.sInput.c_str(), shownDir.c_str());
  int status = RunConverter(install, ConvertArguments(o, dir), o.sInput);
  noRoom = status == kConvertNoRoomStatus;
  if (status != 0) {
    error = o.sInput + ": the conversion failed (vantrel-convert said why above)";
    return 0;
  }
  if (o.sTexture.empty()) return 1;
  status = RunConverter(install, {"--texture", "--", o.sTexture, Join(dir, "tex2.bmp")});
  noRoom = status == kConvertNoRoomStatus;
  if (status != 0) {
    error = o.sTexture + ": the texture conversion failed (vantrel-convert said why above)";
    return 0;
  }
  return 1;
}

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

// The new scene's files are readable by others only as far as the folder
// they go into lets them be, and never writable by them, whatever the umask.
void SetSceneModes(const std::string& dir) {
  const mode_t mode = 0644 & ~CurrentUmask();
  for (const std::string& name : MadeFiles(dir)) chmod((dir + "/" + name).c_str(), mode);
}

// Written into the new scene before it moves into place. A stamp that
// cannot be written costs only the reuse of the scene, never the scene.
void WriteStamp(const std::string& dir, const std::string& key, const std::string& shownDir) {
  std::string why;
  if (WritePrivateFile(Join(dir, kStampFile), key + WorldStamp(dir), 0644 & ~CurrentUmask(), why)) return;
  std::fprintf(stderr, "%s: %s: cannot write the scene's stamp (%s); it is shown but made again next time\n",
               kViewProgram, Join(shownDir, kStampFile).c_str(), why.c_str());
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

// A cache entry is replaced in one step: the new folder takes the old one's
// name (swapped with it where one is there), and the old one is removed.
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

// In the user's folder each file is replaced by a rename: the stamp goes
// first and comes back last, so a folder caught between is not reused.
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
                 kViewProgram, Join(dir, kStampFile).c_str(), std::strerror(errno));
  return 1;
}

bool IsReusable(const std::string& dir, const std::string& key, bool ownOnly) {
  std::string stamp, ignored;
  if (ownOnly && !IsOwnFolder(dir, ignored)) return false;
  return ReadSmallFile(Join(dir, kStampFile), 64 * 1024, stamp) && stamp == key + WorldStamp(dir) &&
         CheckSceneFiles(dir, ownOnly, ignored);
}

// Where one scene is made and kept: the --keep folder, or a cache entry.
struct SPlace {
  std::string sRoot;   // where the temporary folder is made
  std::string sScene;  // the scene folder
  bool bCache = false;
  bool bPrivate = false;  // a private temporary folder, removed at exit
};

// Makes the scene for `place` (its lock held) and moves it into place;
// `noRoom` when the conversion found no room to write.
int BuildScene(const SInstall& install, const SViewOptions& o, const std::string& key, const SPlace& place,
               bool& noRoom, SSceneUse& use, std::string& error) {
  noRoom = false;
  std::string made;
  const std::string prefix = place.bCache ? MakingPrefix(place.sScene) : kKeepMakingPrefix;
  if (!MakePrivateTemporaryFolder(place.sRoot, prefix, made, error)) {
    noRoom = place.bCache;
    return 0;
  }
  if (use.pEarlyViewer && use.pEarlyViewer->iPid < 0) StartScreenshotViewer(install, o, *use.pEarlyViewer);
  if (!MakeScene(install, o, made, place.sScene, noRoom, error) || EndingSignal()) {
    if (noRoom) error = "no room to write in " + place.sRoot + ", or it is read-only";
    return 0;
  }
  if (!CheckSceneFiles(made, true, error)) return 0;
  SetSceneModes(made);
  if (place.bCache && !place.bPrivate) ShareCommonFiles(place.sRoot, made);
  WriteStamp(made, key, place.sScene);
  if (place.bCache) return InstallEntry(made, place.sScene, error);
  if (!InstallFiles(made, place.sScene, error)) return 0;
  RemoveFolder(made);
  return 1;
}

// What a killed run making a scene in a --keep folder left there: removed
// by the next run holding the folder's lock (every run making one holds it).
void RemoveDeadMaking(const std::string& dir) {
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

// A cache entry made or reused is held in use (`inUse`) before its lock is
// let go, so that no other run removes it in between.
int PrepareIn(const SInstall& install, const SViewOptions& o, const std::string& key, const SPlace& place,
              bool& noRoom, SSceneUse& use, std::string& error) {
  int lock = -1;
  if (!(place.bCache ? LockCacheEntry(place.sScene, lock, error) : LockFolder(place.sScene, lock, error))) {
    noRoom = place.bCache && !EndingSignal();
    return 0;
  }
  if (!place.bCache) RemoveDeadMaking(place.sScene);
  int ok = 1;
  if (IsReusable(place.sScene, key, place.bCache))
    std::fprintf(stderr, "%s: using the scene made before in %s\n", kViewProgram, place.sScene.c_str());
  else
    ok = BuildScene(install, o, key, place, noRoom, use, error);
  if (!place.bCache) {
    close(lock);
    return ok;
  }
  if (ok) use.iInUse = HoldEntry(place.sScene);
  UnlockCacheEntry(place.sScene, lock);
  return ok;
}

// The cache kept under its limit once the scene is there; a scene larger
// than the limit alone is shown, then removed (FinishScene), and the others
// stay as far as the limit allows them beside it.
void KeepWithinLimit(const SViewOptions& o, const SPlace& place, SSceneUse& use) {
  const uint64_t bytes = FolderBytes(place.sScene);
  use.bOversize = bytes > o.qwCacheMax;
  if (use.bOversize)
    std::fprintf(stderr,
                 "%s: the scene (%s) is larger than the cache's limit (%s): it is shown, then removed\n",
                 kViewProgram, FormatBytes(bytes).c_str(), FormatBytes(o.qwCacheMax).c_str());
  TrimCache(place.sRoot, o.qwCacheMax, use.bOversize ? bytes : 0, place.sScene);
  use.qwLimit = o.qwCacheMax;
  for (const char* name : kViewerKeptFiles)
    if (access(Join(place.sScene, name).c_str(), F_OK) != 0) use.vNewKept.push_back(name);
}

// The viewer keeps the model's drawn arrays (Prepared.bin) and, for a large
// model, its first shadow map (ShadowMap.bin) in the entry it shows: when
// they are new, the cache is trimmed again for them, and they go again
// where the cache is still over its limit with them.
void KeepViewerFilesWithinLimit(const SSceneUse& use) {
  if (use.sEntry.empty() || use.bOversize) return;
  std::vector<std::string> made;
  for (const std::string& name : use.vNewKept)
    if (access(Join(use.sEntry, name.c_str()).c_str(), F_OK) == 0)
      made.push_back(Join(use.sEntry, name.c_str()));
  if (made.empty()) return;
  const std::string root = use.sEntry.substr(0, use.sEntry.rfind('/'));
  TrimCache(root, use.qwLimit, 0, use.sEntry);
  if (FolderBytes(root) <= use.qwLimit) return;
  for (const std::string& path : made) unlink(path.c_str());
}

int PrepareInCache(const SInstall& install, const SViewOptions& o, const std::string& key, std::string& dir,
                   SSceneUse& use, std::string& error) {
  SCache cache;
  if (!OpenCache(cache, error)) return 0;
  SPlace place = {cache.sRoot, cache.sRoot + "/" + HexHash(key), true, cache.bPrivate};
  bool noRoom = false;
  dir = place.sScene;
  if (!place.bPrivate) TidyCache(place.sRoot);
  if (PrepareIn(install, o, key, place, noRoom, use, error)) {
    if (!place.bPrivate) {
      use.sEntry = place.sScene;
      KeepWithinLimit(o, place, use);
    }
    return 1;
  }
  if (!noRoom || place.bPrivate || EndingSignal()) return 0;
  std::fprintf(stderr, "%s: not using the cache (%s); the scene is made in a private temporary folder\n",
               kViewProgram, error.c_str());
  if (!OpenPrivateRoot(place.sRoot, error)) return 0;
  place.sScene = dir = place.sRoot + "/" + HexHash(key);
  place.bPrivate = true;
  return PrepareIn(install, o, key, place, noRoom, use, error);
}

}  // namespace

int CheckSceneFolder(const std::string& dir, std::string& error) {
  return CheckSceneFiles(dir, false, error);
}

int PrepareScene(const SInstall& install, const SViewOptions& o, std::string& dir, SSceneUse& use,
                 std::string& error) {
  struct stat st;
  if (!CheckRegular(o.sInput, st, error)) return 0;
  if (!o.sTexture.empty() && !CheckRegular(o.sTexture, st, error)) return 0;
  const std::string key = SceneKey(install, o);
  if (o.sKeepDir.empty()) return PrepareInCache(install, o, key, dir, use, error);
  dir = o.sKeepDir;
  if (!MakeFolders(dir, error) || !CheckInputsOutsideScene(o, dir, error)) return 0;
  bool noRoom = false;
  return PrepareIn(install, o, key, {dir, dir, false, false}, noRoom, use, error);
}

void FinishScene(SSceneUse& use) {
  KeepViewerFilesWithinLimit(use);  // while the entry is still held
  if (use.iInUse >= 0) close(use.iInUse);
  use.iInUse = -1;
  if (!use.bOversize || !RemoveEntryIfUnused(use.sEntry)) return;
  TidyCache(use.sEntry.substr(0, use.sEntry.rfind('/')));
}
