// The viewer's command line, and its --help and --version texts.
#include "ViewerOptions.h"

#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "Config.h"

namespace {

const char* const kProgram = "vantrel";

void PrintHelp() {
  std::printf(
      "Usage: vantrel\n"
      "       vantrel --model FOLDER [--size WxH] [--screenshot FILE.png] [--no-ground]\n"
      "               [--frame-times] [--verbose] [--timings] [--keep-prepared]\n"
      "       vantrel --model-fd FD --screenshot FILE.png [--size WxH] [--no-ground] [--timings]\n"
      "               [--keep-prepared]\n"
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
      "  wheel               zoom towards it (+ and - too, Page Up and Page Down)\n"
      "  right or middle drag  pan\n"
      "  Home                frame the model again\n"
      "  F12 or P            save a screenshot, vantrel-N.png in the working folder\n"
      "  Q/W  F/R  E/D       move the light along x, y and z\n"
      "  Z/X  A/S            turn the light round the model, up and down, left and right\n"
      "  K                   put the light back\n"
      "  L                   the light map on or off\n"
      "  Escape              quit\n"
      "\n"
      "Options (model mode):\n"
      "  --model FOLDER      the folder to show (a FOLDER after -- does the same)\n"
      "  --model-fd FD       with --screenshot: read the folder's path, one line, from\n"
      "                      descriptor FD, written once the scene is made; the\n"
      "                      drawing starts meanwhile (vantrel-view uses it while it\n"
      "                      converts a model); nothing on FD: exit 1, quietly\n"
      "  --size WxH          the window's size (default %dx%d, at most the screen)\n"
      "  --screenshot FILE   draw the first picture without a display (EGL), save it\n"
      "                      as a PNG and quit\n"
      "  --no-ground         leave the ground out\n"
      "  --frame-times       draw without pause and print each frame's milliseconds\n"
      "  --verbose           print the renderer's loading lines\n"
      "  --timings           print each start-up stage's milliseconds on standard\n"
      "                      error, \"timing: STAGE N ms\", and the total since launch\n"
      "  --keep-prepared     keep the model's arrays as drawn (placed, smoothly\n"
      "                      shaded) in FOLDER/Prepared.bin, and read them from there\n"
      "                      while World.obj and Materials.bin are unchanged\n"
      "  --help, --version\n"
      "\n"
      "Exit status: 0, or 1 when the model or a file cannot be used, 2 for a\n"
      "wrong command line, 3 when --screenshot cannot draw without a display.\n",
      kModelWindowWidth, kModelWindowHeight);
}

bool HasFolder(const SViewerOptions& o) { return !o.sFolder.empty() || o.iFolderFd >= 0; }

bool TakesValue(const std::string& arg) {
  return arg == "--model" || arg == "--model-fd" || arg == "--size" || arg == "--screenshot";
}

}  // namespace

EViewerCommand ParseViewerOptions(int argc, char** argv, SViewerOptions& o, std::string& error) {
  if (argc <= 1) return kSceneMode;
  bool model = false, optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && TakesValue(arg) && i + 1 >= argc) {
      error = arg + " needs a value";
      return kUsageError;
    }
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
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return kPrinted;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kProgram, VANTREL_VERSION);
      return kPrinted;
    } else if (arg == "--model") {
      if (HasFolder(o)) {
        error = "one folder at a time";
        return kUsageError;
      }
      o.sFolder = argv[++i];
      model = true;
    } else if (arg == "--model-fd") {
      if (HasFolder(o)) {
        error = "one folder at a time";
        return kUsageError;
      }
      if (!ParseDescriptor(argv[++i], o.iFolderFd)) {
        error = std::string("--model-fd: '") + argv[i] + "' is not a descriptor number";
        return kUsageError;
      }
      model = true;
    } else if (arg == "--size") {
      if (!ParseSize(argv[++i], o.iWidth, o.iHeight)) {
        error = std::string("--size: '") + argv[i] + "' is not WIDTHxHEIGHT, each from 1 to " +
                std::to_string(kModelMaxSize);
        return kUsageError;
      }
    } else if (arg == "--screenshot") {
      o.sScreenshot = argv[++i];
      if (o.sScreenshot.empty()) {
        error = "--screenshot needs a file name";
        return kUsageError;
      }
    } else if (arg == "--no-ground") {
      o.bGround = false;
    } else if (arg == "--frame-times") {
      o.bFrameTimes = true;
    } else if (arg == "--verbose") {
      o.bVerbose = true;
    } else if (arg == "--timings") {
      o.bTimings = true;
    } else if (arg == "--keep-prepared") {
      o.bKeepPrepared = true;
    } else {
      error = "unknown option " + arg;
      return kUsageError;
    }
  }
  if (!model) {
    error = "model mode's options need --model FOLDER";
    return kUsageError;
  }
  if (o.iFolderFd >= 0 && o.sScreenshot.empty()) {
    error = "--model-fd draws a screenshot: it needs --screenshot FILE.png";
    return kUsageError;
  }
  return kModelMode;
}
