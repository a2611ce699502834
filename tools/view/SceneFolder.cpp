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
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Config.h"
#include "ByteSize.h"
#include "SceneParts.h"

namespace {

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

// A cache entry made or reused is held in use (`inUse`) before its lock is
// let go, so that no other run removes it in between.
int PrepareIn(const SInstall& install, const SViewOptions& o, const std::string& key, const SPlace& place,
              bool& noRoom, SSceneUse& use, std::string& error) {
  int lock = -1;
  if (!(place.bCache ? LockCacheEntry(place.sScene, lock, error) : LockFolder(place.sScene, lock, error))) {
    noRoom = place.bCache && !EndingSignal();
    return 0;
  }
  if (!place.bCache) RemoveDeadKeepMaking(place.sScene);
  int ok = 1;
  if (IsReusable(place.sScene, key, place.bCache)) {
    if (!o.bEachModel)
      std::fprintf(stderr, "%s: using the scene made before in %s\n", kProgramName, place.sScene.c_str());
  } else {
    ok = BuildScene(install, o, key, place, noRoom, use, error);
  }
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
                 kProgramName, FormatBytes(bytes).c_str(), FormatBytes(o.qwCacheMax).c_str());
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
               kProgramName, error.c_str());
  if (!OpenPrivateRoot(place.sRoot, error)) return 0;
  place.sScene = dir = place.sRoot + "/" + HexHash(key);
  place.bPrivate = true;
  return PrepareIn(install, o, key, place, noRoom, use, error);
}

}  // namespace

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
