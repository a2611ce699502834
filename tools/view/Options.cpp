// vantrel-view's command line and its help text.
#include <cstdio>
#include <string>
#include <vector>
#include <cstdlib>

#include "TurntableValues.h"
#include "ByteSize.h"
#include "CommandLine.h"
#include "Config.h"
#include "View.h"

namespace {

// Accepts a single axis letter in either case, optionally after one sign: "-Y" and "+x" pass. The
// sign is stripped only when the text is exactly two characters long, so "--x" stays whole and
// fails.
bool IsAxis(const std::string& a) {
  std::string t = a.size() == 2 && (a[0] == '-' || a[0] == '+') ? a.substr(1) : a;
  return t == "x" || t == "y" || t == "z" || t == "X" || t == "Y" || t == "Z";
}

// "WxH" (or "WXH"), given to the viewer as "WxH" without leading zeros.
int ParseWindowSize(const std::string& text, std::string& size, std::string& error) {
  // Only the first 'X' is lowered, which is enough for a single separator. For example, "1024X768"
  // becomes "1024x768" before ParseSize sees it.
  std::string lower = text;
  const size_t x = lower.find('X');
  if (x != std::string::npos) lower[x] = 'x';
  int width = 0, height = 0;
  if (!ParseSize(lower, width, height)) {
    error = "--size: \"" + text + "\" is not WxH with whole numbers from 1 to " +
            std::to_string(kModelMaxSize) + ", as 1024x768";
    return 0;
  }
  // Rebuilding the text from the parsed integers normalises it. For example, "0800x600" is stored
  // as "800x600".
  size = std::to_string(width) + "x" + std::to_string(height);
  return 1;
}

// The cache's limit from `where` (--cache-max or VANTREL_CACHE_MAX).
int ParseCacheMax(const std::string& where, const std::string& text, SViewOptions& o, std::string& error) {
  // On success the limit is written straight into o.qwCacheMax. On failure `where` leads the
  // message, so it names either the flag or the environment variable.
  if (ParseByteSize(text, o.qwCacheMax)) return 1;
  error = where + ": \"" + text +
          "\" is not a size (bytes, or with K, M, G or T, powers of 1024, as 500M or 1.5G)";
  return 0;
}

// One id for each row of the option table, in the order the help lists them. kOptEnd marks the
// "--" row, which ParseOption itself rejects because ParseCommandLine consumes "--" before calling
// it.
enum EOptionId {
  kOptUp,
  kOptFront,
  kOptNoGround,
  kOptTexture,
  kOptFlat,
  kOptKeep,
  kOptSize,
  kOptScreenshot,
  kOptTurntable,
  kOptFrames,
  kOptSeconds,
  kOptLightTurns,
  kOptCacheMax,
  kOptClearCache,
  kOptTimings,
  kOptPrintScene,
  kOptNoWatch,
  kOptHelp,
  kOptVersion,
  kOptEnd
};

// The options, for the parser and the help alike.
const std::vector<SOption>& Options() {
  // The function-local static is built once, on the first call, including the texts made with
  // std::to_string. The parser and the help then read the same rows, so a new option needs a row
  // here and a case in ParseOption's switch.
  static const std::vector<SOption> options = {
      {kOptUp, "--up", "AXIS",
       "the model's up axis: x, y, z, -x, -y or -z (default:\n"
       "chosen per file by vantrel-convert, which says which\n"
       "and why: what the format fixes (glTF y) or the file\n"
       "names (FBX), else the format's usual up (STL, 3MF,\n"
       "OFF z; OBJ, PLY y) unless the model clearly stands\n"
       "another way)"},
      {kOptFront, "--front", "AXIS",
       "the side the model faces (default z, or -y when the up\n"
       "axis is z)"},
      {kOptNoGround, "--no-ground", "", "leave the ground out"},
      {kOptTexture, "--texture", "IMAGE", "use IMAGE for the ground instead of its stone tiles"},
      {kOptFlat, "--flat", "",
       "show the model in one colour, the average of its\n"
       "base-colour texture or its material's colour"},
      {kOptKeep, "--keep", "DIR",
       "make the scene folder in DIR (kept for later runs); only\n"
       "the scene's files there (World.obj, tex2.bmp,\n"
       "Materials.bin, texture-N.png, .vantrel-view) are\n"
       "replaced, never the model or the --texture image itself"},
      {kOptSize, "--size", "WxH",
       "the window's or the screenshot's size in pixels (default\n"
       "1024x768, never larger than the screen; at most " +
           std::to_string(kModelMaxSize) + " a side)"},
      {kOptScreenshot, "--screenshot", "FILE",
       "save the first framed picture as a PNG and quit (a\n"
       "folder or a name with %n: one per model); it is\n"
       "drawn off screen, needing no display; where no headless\n"
       "OpenGL is to be had, on a private Xvfb that only this\n"
       "run may use. FILE must be new, a regular file or a link\n"
       "to one (followed, and said); it is written whole or not\n"
       "at all"},
      {kOptTurntable, "--turntable", "FILE",
       "save the model turning once round its up axis, its\n"
       "shadow with it, as a looping animation and quit (640x480\n"
       "unless --size): .webp (animated WebP, the smallest),\n"
       ".gif, .png (APNG), or .mp4 and .webm through the ffmpeg\n"
       "program when it is installed; drawn off screen, checked\n"
       "and written whole as --screenshot is"},
      {kOptFrames, "--frames", "N",
       "the turntable's frames (default " + std::to_string(kTurntableFrames) + ")"},
      {kOptSeconds, "--seconds", "S",
       "the turntable's length in seconds (default " + std::to_string((int)kTurntableSeconds) + ")"},
      {kOptLightTurns, "--light-turns", "",
       "turn the light round the still model instead (the shadow\n"
       "circles it)"},
      {kOptCacheMax, "--cache-max", "SIZE",
       "keep the cache under SIZE bytes, or K, M, G, T (powers of\n"
       "1024, as du counts: 500M, 1.5G); default 1G, or\n"
       "VANTREL_CACHE_MAX"},
      {kOptClearCache, "--clear-cache", "",
       "remove the cache's scenes (not those a running\n"
       "vantrel-view shows or makes), say what it freed, and quit"},
      {kOptTimings, "--timings", "",
       "print how long each stage of the model's conversion and\n"
       "of the viewer's start took (vantrel-convert --timings and\n"
       "vantrel --timings: 'timing: STAGE N ms' lines on\n"
       "standard error)"},
      {kOptPrintScene, "--print-scene", "",
       "make the model's scene folder (in the cache, or --keep's)\n"
       "and print its path on standard output instead of\n"
       "showing it; while that output is a pipe still open, the\n"
       "scene is held in use (a viewer reads it while it shows\n"
       "a model dropped on its window)"},
      {kOptNoWatch, "--no-watch", "",
       "in the window, do not follow the model: by default, when\n"
       "the model or a file it uses (its MTL, textures, a glTF's\n"
       "buffers) is saved, it is converted and shown again"},
      {kOptHelp, "-h, --help", "", "print this help and quit"},
      {kOptVersion, "--version", "", "print the version and quit"},
      {kOptEnd, "--", "", "ends the options"},
  };
  // The reference stays valid for the whole run because it refers to the static vector.
  return options;
}

// Where the options' help starts on its line.
const size_t kHelpColumn = 21;

// One option and its value; `i` moves past the value.
EParse ParseOption(int argc, char** argv, int& i, SViewOptions& o, std::string& error) {
  const std::string arg = argv[i];
  const SOption* option = FindOption(Options(), arg);
  // An unmatched argument and the "--" row are both reported as unknown options.
  if (!option || option->iId == kOptEnd) {
    error = "unknown option " + arg;
    return kParseError;
  }
  // A row with a value name takes the next argument. Checking this before the switch keeps every
  // argv[++i] below within argc. For example, "--size" given last is refused here.
  if (!option->sValue.empty() && i + 1 >= argc) {
    error = arg + " needs a value";
    return kParseError;
  }
  switch (option->iId) {
    // kParseDone tells the caller to stop without running anything.
    case kOptHelp: PrintHelp(); return kParseDone;
    case kOptVersion: std::printf("%s %s\n", kProgramName, kViewVersion); return kParseDone;
    case kOptUp:
    case kOptFront:
      (option->iId == kOptUp ? o.sUp : o.sFront) = argv[++i];
      if (!IsAxis(argv[i])) {
        error = arg + ": \"" + argv[i] + "\" is not an axis (x, y, z, -x, -y or -z)";
        return kParseError;
      }
      break;
    case kOptSize:
      if (!ParseWindowSize(argv[++i], o.sSize, error)) return kParseError;
      break;
    case kOptTexture: o.sTexture = argv[++i]; break;
    case kOptKeep: o.sKeepDir = argv[++i]; break;
    case kOptScreenshot:
    case kOptTurntable:
      // Both flags share o.sScreenshot, so the later one wins. For example, "--turntable a.webp
      // --screenshot b.png" leaves b.png with bTurntable false.
      if (!ReadFileName(arg, argv[++i], o.sScreenshot, error)) return kParseError;
      o.bTurntable = option->iId == kOptTurntable;
      break;
    case kOptFrames: {
      int frames = 0;
      // The count is parsed only to validate it. The argument text as typed is what sFrames keeps.
      if (!ParseFrameCount(argv[++i], frames, error)) return kParseError;
      o.sFrames = argv[i];
      break;
    }
    case kOptSeconds: {
      double seconds = 0;
      // Likewise, the seconds are validated as a number, but sSeconds keeps the text.
      if (!ParseTurntableSeconds(argv[++i], seconds, error)) return kParseError;
      o.sSeconds = argv[i];
      break;
    }
    case kOptLightTurns: o.bLightTurns = true; break;
    case kOptCacheMax:
      // Passing `arg` as `where` makes an error read "--cache-max: ...".
      if (!ParseCacheMax(arg, argv[++i], o, error)) return kParseError;
      break;
    case kOptClearCache: o.bClearCache = true; break;
    case kOptNoGround: o.bGround = false; break;
    case kOptFlat: o.bFlat = true; break;
    case kOptTimings: o.bTimings = true; break;
    case kOptPrintScene: o.bPrintScene = true; break;
    case kOptNoWatch: o.bWatch = false; break;
  }
  // kParseRun lets ParseCommandLine go on to the next argument.
  return kParseRun;
}

}  // namespace

// The first four %s receive the program name and the fifth receives the option list. %%n prints a
// literal %n. The temporary string from OptionList lives until printf returns, so its c_str()
// stays valid.
void PrintHelp() {
  std::printf(
      "Usage: %s [options] MODEL\n"
      "       %s [options] FOLDER\n"
      "       %s --screenshot OUT|--turntable OUT [options] MODEL...\n"
      "       %s --clear-cache\n"
      "\n"
      "Shows a 3D model (any format vantrel-convert reads: glTF, OBJ, PLY, STL, FBX,\n"
      "Collada, 3DS and more) in the viewer's model mode: centred and framed, with\n"
      "its own textures, material colours and vertex colours, lit by a light placed\n"
      "for its size and casting its shadow on a tiled ground under it. The model is\n"
      "converted into a scene folder (World.obj, tex2.bmp for the ground,\n"
      "Materials.bin and the textures as texture-N.png) kept in\n"
      "$XDG_CACHE_HOME/vantrel (or .cache/vantrel in the home folder; 0700, the\n"
      "user's alone) and reused while the model and the options stay the same;\n"
      "without a cache only the user can use, in a private temporary folder\n"
      "removed at exit. A new scene replaces the old one only once it is whole.\n"
      "The ground texture every scene holds is kept once, linked into each. The\n"
      "cache is kept under its limit (--cache-max) by removing the scenes used\n"
      "least recently, never one a running vantrel-view shows or makes; a scene\n"
      "larger than the limit alone is shown, then removed.\n"
      "Given a FOLDER holding World.obj and tex2.bmp (and Materials.bin when it has\n"
      "its looks), it checks them and shows that scene.\n"
      "\n"
      "Options:\n"
      "%s"
      "\n"
      "Several models: with --screenshot OUT or --turntable OUT, OUT an existing\n"
      "folder (one file per model named after it, .png or, for a turntable, .webp)\n"
      "or a name holding %%n, which each model's name without its extension replaces\n"
      "(out/%%n-spin.gif). One run converts each through the cache and draws it; a\n"
      "model that fails is named in one line and the others are still made (exit\n"
      "status 1 at the end). Two models that would make the same file are refused.\n"
      "\n"
      "On a terminal, a conversion that takes over half a second shows its stage\n"
      "and percent on one line, cleared when it ends.\n"
      "\n"
      "Without --screenshot the model opens in a window on the desktop (DISPLAY or\n"
      "WAYLAND_DISPLAY). In the window: left-drag or the arrows orbit; the wheel,\n"
      "+ and - or Page Up and Page Down zoom (a touchpad's two-finger scroll and a\n"
      "touch screen's pinch too); right- or middle-drag pans; Home frames\n"
      "the model again; F12 or P saves a screenshot in the working folder; Q/W, E/D\n"
      "and F/R move the light, Z/X and A/S turn it, K puts it back, L shows the light\n"
      "map, T spins the model (and stops it); Escape quits. A model file dropped on\n"
      "the window is converted as --print-scene does and shown instead, framed anew.\n"
      "\n"
      "Environment: VANTREL_CACHE_MAX, the cache's limit as --cache-max takes it.\n"
      "\n"
      "Exit status: the viewer's (0 after a screenshot), 1 when the model, the folder\n"
      "or the screenshot's file cannot be used (any of them, for several), 2 for a\n"
      "wrong command line.\n",
      kProgramName, kProgramName, kProgramName, kProgramName, OptionList(Options(), kHelpColumn).c_str());
}

// Options and inputs may be interleaved until "--". After the loop, the cross-option rules are
// checked in a fixed order, so the first rule broken supplies the error.
EParse ParseCommandLine(int argc, char** argv, SViewOptions& o, std::string& error) {
  bool options = true;
  // The built-in default is set first, so that either the environment or the flag can replace it.
  o.qwCacheMax = kViewCacheMaxBytes;
  // The environment value is only read here. It is applied after the loop and only if --cache-max
  // was absent, so the flag wins wherever it appears.
  const char* max = std::getenv("VANTREL_CACHE_MAX");
  bool maxGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" ends the options. Every later argument, including another "--" or "-x",
    // becomes an input.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // A lone "-" is short enough to be taken as an input rather than an option.
    if (options && arg.size() > 1 && arg[0] == '-') {
      const EParse parsed = ParseOption(argc, argv, i, o, error);
      if (parsed != kParseRun) return parsed;
      // This line is reached only after ParseOption accepted the argument, so a refused
      // --cache-max never sets the flag.
      maxGiven = maxGiven || arg == "--cache-max";
    } else {
      o.vInputs.push_back(arg);
    }
  }
  // The first input is the model a single run shows. The other inputs serve only the several-model
  // screenshot and turntable runs.
  if (!o.vInputs.empty()) o.sInput = o.vInputs[0];
  // An unset or empty VANTREL_CACHE_MAX keeps the default. A malformed value fails the whole
  // command line, with the variable's name in the message.
  if (!maxGiven && max && max[0] && !ParseCacheMax("VANTREL_CACHE_MAX", max, o, error)) return kParseError;
  // These options only shape a turntable, so they are refused without one. --screenshot alone
  // still leaves bTurntable false.
  if ((!o.sFrames.empty() || !o.sSeconds.empty() || o.bLightTurns) && !o.bTurntable) {
    error = "--frames, --seconds and --light-turns are a turntable's: they need --turntable FILE";
    return kParseError;
  }
  if (!CheckOutputs(o, error)) return kParseError;
  // --clear-cache with no inputs is accepted. It is also what lets the "no model given" check
  // below pass.
  if (o.bClearCache && !o.sInput.empty()) {
    error = "--clear-cache takes no model";
    return kParseError;
  }
  // --print-scene yields one scene path on standard output, so it admits neither several models
  // nor any picture or cache-clearing mode.
  if (o.bPrintScene && (o.vInputs.size() > 1 || !o.sScreenshot.empty() || o.bClearCache)) {
    error = "--print-scene takes one model, and no --screenshot, --turntable or --clear-cache";
    return kParseError;
  }
  // This check comes last, so a more specific complaint is reported before it. For example,
  // "--frames 10" alone reports the missing --turntable.
  if (o.sInput.empty() && !o.bClearCache) {
    error = "no model given";
    return kParseError;
  }
  return kParseRun;
}
