// The viewer's command line, and its --help and --version texts: model
// mode's options are declared once, in Options(), for both.
#include "ViewerOptions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "TurntableValues.h"
#include "Config.h"

namespace {

// The name --version prints before VANTREL_VERSION.
const char* const kProgram = "vantrel";

// Each id is the iId of one entry in Options() and is what ParseViewerOptions switches on, so a
// new option needs an id here, an entry in Options() and a case in that switch.
enum EOptionId {
  kOptModel,
  kOptModelFd,
  kOptScreenshotList,
  kOptSize,
  kOptScreenshot,
  kOptTurntable,
  kOptFrames,
  kOptSeconds,
  kOptLightTurns,
  kOptTitle,
  kOptWatch,
  kOptUp,
  kOptFront,
  kOptTexture,
  kOptFlat,
  kOptNoGround,
  kOptFrameTimes,
  kOptVerbose,
  kOptTimings,
  kOptKeepPrepared,
  kOptHelp,
  kOptVersion
};

// Model mode's options, for the parser and the help alike.
const std::vector<SOption>& Options() {
  // Built once, on the first call, and shared by the parser and the help. An entry whose value
  // name is empty is a flag; any other takes the next argument as its value. The defaults in the
  // help texts come from the Config constants through std::to_string, so the help follows them.
  static const std::vector<SOption> options = {
      {kOptModel, "--model", "FOLDER", "the folder to show (a FOLDER after -- does the same)"},
      {kOptModelFd, "--model-fd", "FD",
       "with --screenshot: read the folder's path, one line, from\n"
       "descriptor FD, written once the scene is made; the\n"
       "drawing starts meanwhile (vantrel-view uses it while it\n"
       "converts a model); nothing on FD: exit 1, quietly"},
      {kOptScreenshotList, "--screenshot-list", "FD",
       "draw a picture for each request read from the socket FD\n"
       "(FOLDER, FILE.png and KEEP, each ended by a NUL byte),\n"
       "each answered by one line, \"saved\" or the reason; the\n"
       "previous model let go before the next (vantrel-view uses\n"
       "it for several models); exit 0 when FD ends"},
      {kOptSize, "--size", "WxH",
       "the window's size (default " + std::to_string(kModelWindowWidth) + "x" +
           std::to_string(kModelWindowHeight) + ", at most the screen)"},
      {kOptScreenshot, "--screenshot", "FILE",
       "draw the first picture without a display (EGL), save it\n"
       "as a PNG and quit"},
      {kOptTurntable, "--turntable", "FILE",
       "draw the model turning once round its up axis without a\n"
       "display and save it as an animation: .webp, .gif, .png\n"
       "(APNG), or .mp4 and .webm through ffmpeg"},
      {kOptFrames, "--frames", "N",
       "the turntable's frames (default " + std::to_string(kTurntableFrames) + ")"},
      {kOptSeconds, "--seconds", "S",
       "the turntable's length (default " + std::to_string((int)kTurntableSeconds) + ")"},
      {kOptLightTurns, "--light-turns", "", "turn the light round the still model instead"},
      {kOptTitle, "--title", "NAME",
       "the window's title after \"Vantrel - \" (vantrel-view gives\n"
       "the model's file name; default: the folder)"},
      {kOptWatch, "--watch", "MODEL",
       "in a window: follow MODEL, the file FOLDER was made from\n"
       "(vantrel-view gives it): when it or a file it uses\n"
       "changes, show it again, made anew by vantrel-view\n"
       "--print-scene, the camera and the light kept"},
      {kOptUp, "--up", "AXIS",
       "in a window: a model dropped or followed is converted\n"
       "with vantrel-view's --up AXIS (vantrel-view gives the\n"
       "conversion options it had)"},
      {kOptFront, "--front", "AXIS", "the same with vantrel-view's --front AXIS"},
      {kOptTexture, "--texture", "IMAGE", "the same with vantrel-view's --texture IMAGE"},
      {kOptFlat, "--flat", "", "the same with vantrel-view's --flat"},
      {kOptNoGround, "--no-ground", "", "leave the ground out"},
      {kOptFrameTimes, "--frame-times", "", "draw without pause and print each frame's milliseconds"},
      {kOptVerbose, "--verbose", "", "print the renderer's loading lines and the picture's size"},
      {kOptTimings, "--timings", "",
       "print each start-up stage's milliseconds on standard\n"
       "error, \"timing: STAGE N ms\", and the total since launch"},
      {kOptKeepPrepared, "--keep-prepared", "",
       "keep the model's arrays as drawn (placed, smoothly\n"
       "shaded) in FOLDER/Prepared.bin, and read them from there\n"
       "while World.obj and Materials.bin are unchanged"},
      {kOptHelp, "-h, --help", "", "print this help and quit"},
      {kOptVersion, "--version", "", "print the version and quit"},
  };
  // The caller gets a reference to the one static list.
  return options;
}

// Where the options' help starts on its line.
const size_t kHelpColumn = 22;

// The option lines go into the %s, laid out by OptionList with each help text starting at
// kHelpColumn; the whole text goes to standard output.
void PrintHelp() {
  std::printf(
      "Usage: vantrel\n"
      "       vantrel --model FOLDER [--size WxH] [--screenshot FILE.png] [--no-ground]\n"
      "               [--title NAME] [--watch MODEL] [--up AXIS] [--front AXIS]\n"
      "               [--texture IMAGE] [--flat]\n"
      "               [--frame-times] [--verbose] [--timings] [--keep-prepared]\n"
      "       vantrel --model-fd FD --screenshot FILE.png [--size WxH] [--no-ground] [--timings]\n"
      "               [--keep-prepared]\n"
      "       vantrel --screenshot-list FD [--size WxH] [--no-ground]\n"
      "\n"
      "Real-time 3D viewer with real-time shadows.\n"
      "\n"
      "Without options (scene mode) it shows the scene in the working folder:\n"
      "World.obj, tex2.bmp and the shaders vshader.sh, emptyshader.sh and\n"
      "shader.sh, in a 640 x 480 window, and prints its progress and one frame\n"
      "rate a frame on standard output. It writes the shader logs to debug.txt.\n"
      "  mouse               look around (the pointer is grabbed)\n"
      "  arrows              fly forward and back, strafe left and right\n"
      "  Q/W  F/R  E/D       move the light along x, y and z\n"
      "  Z/X  A/S            tilt and turn the light\n"
      "  L                   the light map on or off\n"
      "  Escape              quit\n"
      "\n"
      "With --model FOLDER (model mode) it shows the model in FOLDER's World.obj,\n"
      "with its textures and colours from Materials.bin when it is there (else in\n"
      "the colour of tex2.bmp), as a model viewer does: framed in a resizable\n"
      "window, standing on a ground with its real-time shadow.\n"
      "  left drag           orbit round the model (arrows too)\n"
      "  wheel               zoom towards it (+ and - too, Page Up and Page Down,\n"
      "                      a touchpad's two-finger scroll, a touch screen's pinch)\n"
      "  right or middle drag  pan\n"
      "  Home                frame the model again\n"
      "  F12 or P            save a screenshot, vantrel-N.png in the working folder\n"
      "  Q/W  F/R  E/D       move the light along x, y and z\n"
      "  Z/X  A/S            turn the light round the model, up and down, left and right\n"
      "  K                   put the light back\n"
      "  T                   spin the model round its up axis, its shadow with it, or stop\n"
      "  L                   the light map on or off\n"
      "  Escape              quit\n"
      "\n"
      "Options (model mode):\n"
      "%s"
      "\n"
      "Exit status: 0, or 1 when the model or a file cannot be used, 2 for a\n"
      "wrong command line, 3 when --screenshot cannot draw without a display.\n",
      OptionList(Options(), kHelpColumn).c_str());
}

// A folder counts as given by any of three options: a path from --model or after --, a --model-fd
// descriptor, or a --screenshot-list descriptor, each descriptor counting once it is 0 or more.
// The three exclude each other through this check.
bool HasFolder(const SViewerOptions& o) { return !o.sFolder.empty() || o.iFolderFd >= 0 || o.iListFd >= 0; }

}  // namespace

// With no arguments this is scene mode. Otherwise it returns kPrinted after --help or --version,
// kUsageError with `error` set, or kModelMode once all the arguments and the checks after the loop
// pass.
EViewerCommand ParseViewerOptions(int argc, char** argv, SViewerOptions& o, std::string& error) {
  if (argc <= 1) return kSceneMode;
  bool model = false, optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // After "--" nothing is looked up as an option, so a folder whose name starts with '-' can be
    // given there: "vantrel -- -x" shows the folder "-x".
    const SOption* option = optionsEnded ? nullptr : FindOption(Options(), arg);
    // Checked before anything else, so "vantrel --size" ends with "--size needs a value", and
    // every argv[++i] below stays within argv.
    if (option && !option->sValue.empty() && i + 1 >= argc) {
      error = arg + " needs a value";
      return kUsageError;
    }
    // An empty argument, or one not starting with '-', is a folder only after "--". The one-folder
    // check comes first, so "vantrel --model a b" reports "one folder at a time" rather than an
    // unexpected argument.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (HasFolder(o)) {
        error = "one folder at a time";
        return kUsageError;
      }
      if (!optionsEnded) {
        error = "unexpected argument '" + arg + "' (a folder to show is given with --model FOLDER)";
        return kUsageError;
      }
      o.sFolder = arg;
      model = true;
      continue;
    }
    // Only the first "--" ends the options; a second one reaches the branch above and is taken as
    // the folder.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!option) {
      error = "unknown option " + arg;
      return kUsageError;
    }
    // Each case that takes a value reads argv[++i], moving i past the value so that the loop does
    // not read the value again as an argument.
    switch (option->iId) {
      // These return at once: later arguments are not read and the checks after the loop are
      // skipped, so "vantrel --help --bogus" prints the help and no error.
      case kOptHelp: PrintHelp(); return kPrinted;
      case kOptVersion: std::printf("%s %s\n", kProgram, VANTREL_VERSION); return kPrinted;
      case kOptModel:
        if (HasFolder(o)) {
          error = "one folder at a time";
          return kUsageError;
        }
        // The value is taken as it stands, even when it starts with '-'.
        o.sFolder = argv[++i];
        model = true;
        break;
      case kOptModelFd:
        if (HasFolder(o)) {
          error = "one folder at a time";
          return kUsageError;
        }
        if (!ParseDescriptor(argv[++i], o.iFolderFd)) {
          error = std::string("--model-fd: '") + argv[i] + "' is not a descriptor number";
          return kUsageError;
        }
        model = true;
        break;
      case kOptScreenshotList:
        if (HasFolder(o)) {
          error = "one folder at a time";
          return kUsageError;
        }
        if (!ParseDescriptor(argv[++i], o.iListFd)) {
          error = std::string("--screenshot-list: '") + argv[i] + "' is not a descriptor number";
          return kUsageError;
        }
        model = true;
        break;
      // On failure the message gives the accepted range, 1 to kModelMaxSize for each side.
      case kOptSize:
        if (!ParseSize(argv[++i], o.iWidth, o.iHeight)) {
          error = std::string("--size: '") + argv[i] + "' is not WIDTHxHEIGHT, each from 1 to " +
                  std::to_string(kModelMaxSize);
          return kUsageError;
        }
        break;
      // Both options fill sScreenshot, so the later one wins and bTurntable follows it:
      // "--turntable a.gif --screenshot b.png" saves a still picture, b.png.
      case kOptScreenshot:
      case kOptTurntable:
        if (!ReadFileName(arg, argv[++i], o.sScreenshot, error)) return kUsageError;
        o.bTurntable = option->iId == kOptTurntable;
        // The file name is checked by CheckTurntableFile only for a turntable.
        if (o.bTurntable && !CheckTurntableFile(o.sScreenshot, error)) return kUsageError;
        break;
      case kOptFrames:
        if (!ParseFrameCount(argv[++i], o.iFrames, error)) return kUsageError;
        break;
      case kOptSeconds:
        if (!ParseTurntableSeconds(argv[++i], o.fSeconds, error)) return kUsageError;
        break;
      case kOptLightTurns: o.bLightTurns = true; break;
      case kOptTitle: o.sTitle = argv[++i]; break;
      case kOptWatch: o.sWatch = argv[++i]; break;
      // Conversion options are kept in the order given, each name followed by its value; --flat is
      // the only one without a value.
      case kOptUp:
      case kOptFront:
      case kOptTexture: o.vConvertOptions.insert(o.vConvertOptions.end(), {arg, argv[++i]}); break;
      case kOptFlat: o.vConvertOptions.push_back(arg); break;
      case kOptNoGround: o.bGround = false; break;
      case kOptFrameTimes: o.bFrameTimes = true; break;
      case kOptVerbose: o.bVerbose = true; break;
      case kOptTimings: o.bTimings = true; break;
      case kOptKeepPrepared: o.bKeepPrepared = true; break;
    }
  }
  // Options given with no folder from any of the three sources, such as "vantrel --size 800x600",
  // are refused.
  if (!model) {
    error = "model mode's options need --model FOLDER";
    return kUsageError;
  }
  // A frame count or length above 0, or --light-turns, is refused without --turntable.
  if ((o.iFrames > 0 || o.fSeconds > 0 || o.bLightTurns) && !o.bTurntable) {
    error = "--frames, --seconds and --light-turns are a turntable's: they need --turntable FILE";
    return kUsageError;
  }
  // The check is on sScreenshot, which --turntable fills as well, so --model-fd with --turntable
  // also passes it.
  if (o.iFolderFd >= 0 && o.sScreenshot.empty()) {
    error = "--model-fd draws a screenshot: it needs --screenshot FILE.png";
    return kUsageError;
  }
  // Each request on the socket names its own folder and picture, so a picture file or a followed
  // model from the command line is refused here.
  if (o.iListFd >= 0 && (!o.sScreenshot.empty() || !o.sWatch.empty())) {
    error = "--screenshot-list names its pictures itself: no --screenshot, --turntable or --watch";
    return kUsageError;
  }
  return kModelMode;
}
