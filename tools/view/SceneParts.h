// The parts of making a scene folder (SceneFolder.cpp): checking its files
// (SceneCheck.cpp), keying and stamping it (SceneKey.cpp), converting into
// it (SceneMaking.cpp) and moving it into place (SceneInstall.cpp).
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_SCENE_PARTS_H
#define VANTREL_SCENE_PARTS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "View.h"

// The files the viewer's model mode reads from a scene folder: the one list
// of them, for the checks and for --keep's refusal of its own inputs.
const char* const kSceneFiles[] = {"World.obj", "tex2.bmp"};
const char* const kMaterialsFile = "Materials.bin";
const char* const kStampFile = ".vantrel-view";
// A scene for a --keep folder is made in `.making-XXXXXX` there.
const char* const kKeepMakingPrefix = ".making-";

inline std::string Join(const std::string& dir, const char* name) { return dir + "/" + name; }

// ---- checks (SceneCheck.cpp) ----

// The looks' files in `dir` (Materials.bin and texture-N.png), whatever they are.
std::vector<std::string> LooksNames(const std::string& dir);
// A regular file we can read: FIFOs, devices and folders are refused.
int CheckRegular(const std::string& path, struct stat& st, std::string& error);
// The scene files in `dir`: there, regular, not empty, and right at their
// start. `ownOnly`: in a folder of the cache, each must be the user's own
// file itself, not a link.
int CheckSceneFiles(const std::string& dir, bool ownOnly, std::string& error);

// ---- the key and the stamp (SceneKey.cpp) ----

// What the scene is made from: the model's and the texture's versions, the
// options that change it and the converter's version.
std::string SceneKey(const SInstall& install, const SViewOptions& options);
// Written into the new scene before it moves into place. A stamp that
// cannot be written costs only the reuse of the scene, never the scene.
void WriteStamp(const std::string& dir, const std::string& key, const std::string& shownDir);
// The scene in `dir` was made for `key` and is still whole.
bool IsReusable(const std::string& dir, const std::string& key, bool ownOnly);

// ---- converting (SceneMaking.cpp) ----

mode_t CurrentUmask();
// The user's folder for --keep, made as the user's umask says, but never
// writable by others.
int MakeFolders(const std::string& path, std::string& error);
// --keep never replaces the model or the texture it is made from: a text
// OBJ named World.obj, or a tex2.bmp given to --texture, in that folder.
int CheckInputsOutsideScene(const SViewOptions& options, const std::string& dir, std::string& error);
// Converts the model (and the texture) into the new folder `dir`. Returns
// 1, or 0 with `error` set and `noRoom` when its file system was full or
// read-only.
int MakeScene(const SInstall& install, const SViewOptions& options, const std::string& dir,
              const std::string& shownDir, bool& noRoom, std::string& error);

// ---- moving into place (SceneInstall.cpp) ----

// The new scene's files are readable by others only as far as the folder
// they go into lets them be, and never writable by them, whatever the umask.
void SetSceneModes(const std::string& dir);
// A cache entry is replaced in one step: the new folder takes the old one's
// name (swapped with it where one is there), and the old one is removed.
int InstallEntry(const std::string& made, const std::string& entry, std::string& error);
// In the user's folder each file is replaced by a rename: the stamp goes
// first and comes back last, so a folder caught between is not reused.
int InstallFiles(const std::string& made, const std::string& dir, std::string& error);
// What a killed run making a scene in a --keep folder left there: removed
// by the next run holding the folder's lock (every run making one holds it).
void RemoveDeadKeepMaking(const std::string& dir);

#endif
