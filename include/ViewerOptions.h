// The viewer's command line. With no arguments it runs scene mode, exactly
// as it always has; `--model FOLDER` (with the options below) runs model
// mode; --help and --version print and exit.
#ifndef VANTREL_VIEWEROPTIONS_H
#define VANTREL_VIEWEROPTIONS_H

#include <string>
#include <vector>

struct SViewerOptions {
  std::string sFolder;  // model mode's folder, holding World.obj and tex2.bmp
  int iFolderFd = -1;   // --model-fd: the folder's path comes on this descriptor, once made
  int iListFd = -1;     // --screenshot-list: the pictures to draw, and their answers, on this socket
  int iWidth = 0;       // --size; 0: the default window, fitted to the screen
  int iHeight = 0;
  std::string sScreenshot;  // write the first picture here, without a window, and quit
  std::string sTitle;       // --title: the window's, after "Vantrel - "; empty: the folder
  std::string sWatch;       // --watch: the model file followed; empty: none
  // --up, --front, --texture, --flat as vantrel-view gives them: a model
  // dropped or followed is converted with them, as the first one was.
  std::vector<std::string> vConvertOptions;
  bool bGround = true;
  bool bFrameTimes = false;    // draw without pause, one line of milliseconds a frame
  bool bVerbose = false;       // keep the renderer's loading lines on standard output
  bool bTimings = false;       // each start-up stage's milliseconds on standard error
  bool bKeepPrepared = false;  // read and write the folder's Prepared.bin (vantrel-view's cache)
  bool bTurntable = false;     // --turntable: sScreenshot is an animation of the model turning
  int iFrames = 0;             // --frames; 0: kTurntableFrames
  double fSeconds = 0;         // --seconds; 0: kTurntableSeconds
  bool bLightTurns = false;    // --light-turns: the light turns round the still model
};

enum EViewerCommand { kSceneMode, kModelMode, kPrinted, kUsageError };

// What the command line asks for; `error` is one line for kUsageError.
EViewerCommand ParseViewerOptions(int argc, char** argv, SViewerOptions& options, std::string& error);

// Exit statuses.
const int kExitFailed = 1;
const int kExitUsage = 2;
// --screenshot found no way to draw without a display (no EGL): a caller may
// try again on an X server.
const int kExitNoHeadless = 3;

#endif
