// vantrel-view's parts: where the viewer and the converter are, the command
// line, the scene folder made for a model, where a screenshot goes, and the
// viewer's run in its model mode (headless for a screenshot, on a private
// Xvfb when there is no headless OpenGL).
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_VIEW_H
#define VANTREL_VIEW_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include <string>
#include <vector>

#include "Config.h"
#include "Locate.h"
#include "PrivateXServer.h"
#include "Process.h"
#include "ScreenshotTarget.h"
#include "SmallFiles.h"

extern const char* const kViewVersion;

struct SViewOptions {
  std::vector<std::string> vInputs;  // the models (or scene folders) of the command
  std::string sInput;                // the one shown: a model, or a folder holding the scene files
  std::string sUp;                   // empty: the converter chooses it for the model
  std::string sFront;                // empty: the converter's default for the up axis
  bool bGround = true;
  std::string sTexture;     // an image for the ground (tex2.bmp) instead of its stone tiles
  bool bFlat = false;       // the model in one colour, its textures' average, as before its looks were kept
  std::string sKeepDir;     // the scene folder to use instead of the cache
  std::string sSize;        // "WxH" as the viewer takes it; empty: its default
  std::string sScreenshot;  // a PNG to write, then quit
  bool bTurntable = false;  // --turntable: sScreenshot is an animation of the model turning
  std::string sFrames;      // --frames and --seconds as the viewer takes them; empty: its defaults
  std::string sSeconds;
  bool bLightTurns = false;   // --light-turns
  uint64_t qwCacheMax = 0;    // the cache's limit in bytes (--cache-max, VANTREL_CACHE_MAX or the default)
  bool bClearCache = false;   // --clear-cache: empty the cache instead of showing a model
  bool bTimings = false;      // --timings: the conversion's stage times on stderr
  bool bFolderGiven = false;  // sInput is a scene folder of the user's: shown, nothing written in it
  bool bWatch = true;         // in a window: the model followed as it changes (--no-watch)
  bool bPrintScene = false;   // --print-scene: the scene folder's path printed, not shown
  bool bEachModel = false;    // one of several pictures: a failure said in one line, no other chatter
};

// The command line: kParseRun to go on, kParseDone after --help or
// --version, kParseError with `error` set.
enum EParse { kParseRun, kParseDone, kParseError };
EParse ParseCommandLine(int argc, char** argv, SViewOptions& options, std::string& error);
void PrintHelp();

// ---- one output per model (ManyModels.cpp) ----

// Whether --screenshot's or --turntable's OUT names one file per model: an
// existing folder, or a name holding kViewModelNamePattern.
bool OutputPerModel(const SViewOptions& o);
// The command line's models and outputs fit together: several models need
// OUT per model; no two models make the same file; a turntable's file has
// an animation's extension; --keep takes one model. Else 0 with `error`.
int CheckOutputs(const SViewOptions& o, std::string& error);
// The file `model` makes under OUT per model.
std::string OutputOf(const SViewOptions& o, const std::string& model);
// The options of one of several models: its input and its output.
SViewOptions OneModel(const SViewOptions& o, const std::string& model);
// Each model shown by `run` in turn, a failed one said in one line and the
// others still made; 1 when any failed, 0 when all were made.
int RunEachModel(const SViewOptions& o, int (*run)(const SViewOptions&));

// ---- several pictures drawn by one viewer (PictureList.cpp) ----

// As RunEachModel, each model's picture drawn by one viewer (`vantrel
// --screenshot-list`) that takes one scene folder after another; a viewer
// that ends mid-list is replaced for the models after. `run` makes the
// rest, one viewer each, where there is no headless OpenGL.
int DrawEachPicture(const SViewOptions& o, const SInstall& install, int (*run)(const SViewOptions&));
// A run's output is none of its inputs and can be written (or, without
// one, there is a display); `screenshot` is the file to write.
int CheckTarget(const SViewOptions& o, std::string& screenshot, std::string& error);
// The viewer's exit status when it can make no headless OpenGL context.
const int kViewerNoHeadlessStatus = 3;

// Checks that `dir` holds the scene files, naming the first one missing or
// unfit. World.obj is checked from its counts and size alone.
int CheckSceneFolder(const std::string& dir, std::string& error);

// A cache entry being shown: held in use (a shared lock on its folder) so
// that no other run removes it, until FinishScene.
// A screenshot's viewer started just before its scene is converted, so that
// its OpenGL context opens while the model converts (`vantrel --model-fd`):
// it waits for the folder on iFolderFd. iPid stays -1 when no conversion
// ran or the viewer could not be started; the screenshot is then taken
// after, by ShowScene.
struct SEarlyViewer {
  std::string sScreenshot;  // the file it writes (the target of a link)
  pid_t iPid = -1;
  int iFolderFd = -1;
};

struct SSceneUse {
  std::string sEntry;                    // the cache entry, or empty (a --keep or private folder)
  int iInUse = -1;                       // the folder's descriptor, its shared lock held
  bool bOversize = false;                // larger than the cache's limit alone: removed once shown
  uint64_t qwLimit = 0;                  // the cache's limit
  std::vector<std::string> vNewKept;     // files the viewer keeps that the entry lacked before it was shown
  SEarlyViewer* pEarlyViewer = nullptr;  // started before a conversion, when set
};

// 16 hexadecimal digits from the bytes (FNV-1a): a scene's key as the name
// of its cache entry (SceneKey.cpp).
std::string HexHash(const std::string& bytes);

// Makes (or reuses) the scene folder for a model and returns its path.
int PrepareScene(const SInstall& install, const SViewOptions& options, std::string& dir, SSceneUse& use,
                 std::string& error);
// The scene has been shown: its entry is let go (and removed when oversize).
void FinishScene(SSceneUse& use);

// ---- the cache (Cache.cpp) ----

// Where scenes are kept: the user's cache, or a private temporary folder
// (`bPrivate`, removed when vantrel-view ends) where there is none that only
// the user can reach (a line then says why).
struct SCache {
  std::string sRoot;
  bool bPrivate = false;
};
int OpenCache(SCache& cache, std::string& error);
// A new private temporary folder in $TMPDIR or /tmp, removed at exit.
int OpenPrivateRoot(std::string& root, std::string& error);
// A new folder `where`/`prefix`XXXXXX, 0700, removed at exit.
int MakePrivateTemporaryFolder(const std::string& where, const std::string& prefix, std::string& folder,
                               std::string& error);
// `path` is a folder of the user's own, not a symbolic link.
int IsOwnFolder(const std::string& path, std::string& error);
// Locks held while a scene is checked, made and moved into place (`lock` is
// the descriptor to close): a cache entry's lock file beside it, or the
// --keep folder itself. Waits at most kViewLockWaitSeconds.
int LockCacheEntry(const std::string& entry, int& lock, std::string& error);
int LockFolder(const std::string& path, int& lock, std::string& error);
// The entry's lock without waiting: 0 when another run holds it.
int TryLockCacheEntry(const std::string& entry, int& lock);
// Lets the entry's lock go, removing its file when the entry is not there
// (a failed conversion, a removed entry leave no lock file behind).
void UnlockCacheEntry(const std::string& entry, int lock);
// The user's cache folder, not made when missing: 1 when it is there and
// the user's alone, 0 when there is none, -1 with `error` set.
int FindUserCache(std::string& root, std::string& error);

// ---- the cache's upkeep (CacheTrim.cpp) ----
// Entries are folders named by 16 hexadecimal digits, each with its lock
// file beside it; a scene is made in `.making-ENTRY-XXXXXX` under the
// entry's lock; files every scene holds alike are kept once in `shared/`
// and hard-linked into each scene.

// The temporary folder's name prefix for making `entry`.
std::string MakingPrefix(const std::string& entry);
// Replaces `made`/tex2.bmp by a hard link to the cache's shared copy of the
// same bytes (made from it when there is none). Sharing is only room: where
// it cannot be done, the scene keeps its own copy.
void ShareCommonFiles(const std::string& root, const std::string& made);
// What the viewer keeps in a cache entry for the next showing (--keep-prepared).
const char* const kViewerKeptFiles[] = {kPreparedFileName, kShadowMapFileName};
// Removes what dead runs left in the cache: temporary folders whose entry
// no run holds, lock files without an entry, shared files no scene uses,
// and the temporaries of kept files a viewer was killed writing.
void TidyCache(const std::string& root);
// Removes the least recently used entries until the cache holds at most
// `limit` bytes besides `exclude` bytes, skipping entries in use and `keep`.
void TrimCache(const std::string& root, uint64_t limit, uint64_t exclude, const std::string& keep);
// The bytes du counts for a folder (each file once, however many links).
uint64_t FolderBytes(const std::string& folder);
// Holds the entry in use (a shared lock on its folder) and marks it used now.
int HoldEntry(const std::string& entry);
// Removes the entry when no run holds or makes it; 1 when it was removed.
int RemoveEntryIfUnused(const std::string& entry);
// Removes a folder no run shows (holds locked), or leaves it for a later run.
int RemoveIfUnused(const std::string& folder);
// --clear-cache: removes every entry not in use; the exit status.
int ClearCache();

// ---- running the converter (ConvertProgress.cpp) ----

// Runs the converter on a model; when standard error is a terminal, with
// its progress shown there (ConvertProgress.cpp). Its messages go to
// `messages`, its output to `output`.
int RunConverterWithProgress(SChild converter, const std::string& model, FILE* messages, FILE* output);

// Shows the scene folder `dir` in the viewer's model mode, in the user's
// working folder, and returns the exit status vantrel-view ends with.
// `screenshot` is the file the viewer writes (the target of a link).
int ShowScene(const SInstall& install, const SViewOptions& options, const std::string& dir,
              const std::string& screenshot);

// Starts the screenshot's viewer of SSceneUse::pEarlyViewer.
void StartScreenshotViewer(const SInstall& install, const SViewOptions& options, SEarlyViewer& viewer);
// Hands it the scene folder `dir` and waits for its picture, as ShowScene does.
int FinishScreenshotViewer(SEarlyViewer& viewer, const SInstall& install, const SViewOptions& options,
                           const std::string& dir, const std::string& screenshot);
// No scene was made: the viewer is told so, and ends without a word.
void StopScreenshotViewer(SEarlyViewer& viewer);

#endif
