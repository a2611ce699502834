// vantrel-view's parts: where the viewer and the converter are, the command
// line, the scene folder made for a model, where a screenshot goes, and the
// viewer's run in its model mode (headless for a screenshot, on a private
// Xvfb when there is no headless OpenGL).
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_VIEW_H
#define VANTREL_VIEW_H

#include <sys/types.h>

#include <string>
#include <vector>

extern const char* const kViewProgram;
extern const char* const kViewVersion;

// The viewer and the converter of this installation.
struct SInstall {
  std::string sViewer;
  std::string sConverter;
};
int LocateInstall(SInstall& install, std::string& error);

// The files the viewer's model mode reads from a scene folder.
extern const char* const kSceneFiles[2];

struct SViewOptions {
  std::string sInput;  // a model, or a folder holding the scene files
  std::string sUp;     // empty: the converter chooses it for the model
  std::string sFront;  // empty: the converter's default for the up axis
  bool bGround = true;
  std::string sTexture;     // an image for the ground (tex2.bmp) instead of its stone tiles
  bool bFlat = false;       // the model in one colour, its textures' average, as before its looks were kept
  std::string sKeepDir;     // the scene folder to use instead of the cache
  std::string sSize;        // "WxH" as the viewer takes it; empty: its default
  std::string sScreenshot;  // a PNG to write, then quit
};

// The command line: kParseRun to go on, kParseDone after --help or
// --version, kParseError with `error` set.
enum EParse { kParseRun, kParseDone, kParseError };
EParse ParseCommandLine(int argc, char** argv, SViewOptions& options, std::string& error);
void PrintHelp();

// "WxH": two whole numbers from 1 to kModelMaxSize; `size` gets it as
// "WxH" again, without leading zeros.
int ParseSize(const std::string& text, std::string& size, std::string& error);

// Checks, before anything is converted or run, that a screenshot can be
// written to `path`: its folder exists and is writable, and `path` is new or
// a regular file we may write.
int CheckScreenshotTarget(const std::string& path, std::string& error);

// Checks that `dir` holds the scene files, naming the first one missing or
// unfit.
int CheckSceneFolder(const std::string& dir, std::string& error);

// Makes (or reuses) the scene folder for a model and returns its path.
int PrepareScene(const SInstall& install, const SViewOptions& options, std::string& dir, std::string& error);

// Runs `program` with `args` and waits; returns its exit status (128 plus
// the signal that ended it), or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// Shows the scene folder `dir` in the viewer's model mode, in the user's
// working folder, and returns the exit status vantrel-view ends with.
int ShowScene(const SInstall& install, const SViewOptions& options, const std::string& dir);

// A private Xvfb, for screenshots where no headless OpenGL context can be
// made. It ends with vantrel-view even when vantrel-view is killed.
struct SPrivateDisplay {
  pid_t iPid = 0;
  std::string sName;  // ":N", for DISPLAY
};
int StartPrivateDisplay(SPrivateDisplay& display, std::string& error);
void StopPrivateDisplay(SPrivateDisplay& display);

#endif
