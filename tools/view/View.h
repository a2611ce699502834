// vantrel-view's parts: where the viewer and its files are, the scene folder
// made for a model, the viewer run, and what is done to its window.
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_VIEW_H
#define VANTREL_VIEW_H

#include <sys/types.h>

#include <string>
#include <vector>

extern const char* const kViewProgram;
extern const char* const kViewVersion;

// The viewer, the converter and the shader folder of this installation.
struct SInstall {
  std::string sViewer;
  std::string sConverter;
  std::string sDataDir;
};
int LocateInstall(SInstall& install, std::string& error);

// The files the viewer reads from its working directory.
extern const char* const kSceneFiles[5];
extern const char* const kShaderFiles[3];

struct SViewOptions {
  std::string sInput;  // a model, or a folder holding the five files
  std::string sUp = "y";
  std::string sFront;  // empty: the converter's default for sUp
  bool bGround = true;
  std::string sTexture;  // an image for tex2.bmp instead of the flat colour
  std::string sKeepDir;  // the scene folder to use instead of the cache
  bool bTurn = true;
  std::string sScreenshot;  // a PNG to write, then quit
};

// Checks that `dir` holds the five files the viewer reads, naming the first
// one missing or unfit.
int CheckSceneFolder(const std::string& dir, std::string& error);

// Makes (or reuses) the scene folder for a model and returns its path.
int PrepareScene(const SInstall& install, const SViewOptions& options, std::string& dir, std::string& error);

// Runs `program` with `args`, its standard output passed on; returns its
// exit status, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// The X side: opening a display, starting a private one, the viewer's window.
struct SPrivateDisplay {
  pid_t iPid = 0;
};
int StartPrivateDisplay(SPrivateDisplay& display, std::string& error);
void StopPrivateDisplay(SPrivateDisplay& display);

class CWindowDriver {
 public:
  CWindowDriver();
  ~CWindowDriver();
  int Open(pid_t viewerPid, std::string& error);
  void Turn(int right, int down);
  int Grab(const std::string& pngPath, std::string& error);
  void PressEscape();
  void ReleaseEscape();

 private:
  void* pDisplay;
  unsigned long dwWindow;
};

#endif
