// vantrel-thumbnail's command line and its help text. The form file managers
// use is `vantrel-thumbnail -s SIZE INPUT OUTPUT.png`.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Config.h"
#include "Thumbnail.h"

namespace {

// Used when -s is not given, and in the help's worked triangle budget.
const int kDefaultSize = 256;

// Ties each entry of Options() to its case in the parser's switch.
enum EOptionId { kOptSize, kOptHelp, kOptVersion, kOptEnd };

// The options, for the parser and the help alike.
const std::vector<SOption>& Options() {
  // Built once on first use, so the parser and the help read the same list, and the help always
  // shows the current kThumbnailMaxSize.
  static const std::vector<SOption> options = {
      {kOptSize, "-s, --size", "SIZE",
       "the thumbnail's side in pixels, 1 to " + std::to_string(kThumbnailMaxSize) + " (default " +
           std::to_string(kDefaultSize) + ")"},
      {kOptHelp, "-h, --help", "", "print this help and exit"},
      {kOptVersion, "--version", "", "print the version and exit"},
      {kOptEnd, "--", "", "end of options: what follows is INPUT and OUTPUT"},
  };
  return options;
}

// Where the options' help starts on its line.
const size_t kHelpColumn = 19;

// The arguments must follow the placeholders in order: %g, %llu, %llu, %d, %llu, %s; the memory
// limit is converted from bytes to MiB by shifting right 20 bits.
void PrintHelp() {
  std::printf(
      "Usage: %s [-s SIZE] [--] INPUT OUTPUT.png\n"
      "\n"
      "Writes a square PNG thumbnail of a 3D model (any format vantrel-convert\n"
      "reads: glTF, OBJ, PLY, STL, FBX, Collada, 3DS and more) in its own looks\n"
      "(materials, textures, vertex colours), framed as vantrel-view shows it, on\n"
      "its ground, with its real-time shadow. It is drawn without any display\n"
      "(EGL), from a private temporary folder that is removed afterwards. A model\n"
      "of more than %g triangles a pixel (%llu at the default size, at most\n"
      "%llu) is first simplified to that many, keeping each triangle's material\n"
      "and each vertex's texture coordinates, colour and normal. A model whose\n"
      "companion files (textures, a glTF's .bin, an OBJ's .mtl) are missing is\n"
      "drawn without what they hold (in its materials' colours, or grey), or\n"
      "refused.\n"
      "\n"
      "The whole run is limited to %d seconds and %llu MiB of memory per process;\n"
      "past either it exits with status 1 and leaves nothing behind, as it does on\n"
      "any other failure.\n"
      "\n"
      "Options:\n"
      "%s"
      "\n"
      "Exit status: 0 when OUTPUT was written, 1 when the model could not be\n"
      "drawn in time (nothing is written), 2 for a wrong command line.\n",
      kThumbnailProgram, kThumbnailTrianglesPerPixel,
      (unsigned long long)ThumbnailTriangleBudget(kDefaultSize), (unsigned long long)kThumbnailTriangleBudget,
      kThumbnailSeconds, (unsigned long long)(kThumbnailMemoryBytes >> 20),
      OptionList(Options(), kHelpColumn).c_str());
}

}  // namespace

// Returns kThumbParseRun with both files set, kThumbParseDone after printing help or the version,
// or kThumbParseError with `error` filled; for example `-s 128 a.glb b.png` gives iSize 128, input
// a.glb and output b.png.
EThumbParse ParseThumbnailCommandLine(int argc, char** argv, SThumbnailOptions& o, std::string& error) {
  // Set before the loop so that a later -s overrides it; with several -s options the last one
  // wins.
  o.iSize = kDefaultSize;
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // After "--", and for any argument that is empty, does not start with '-' or is exactly "-",
    // the argument counts as a file, so "--" lets file names beginning with '-' through.
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    const SOption* option = FindOption(Options(), arg);
    if (!option) {
      error = "unknown option " + arg;
      return kThumbParseError;
    }
    // Checked before the switch so that the ++i below never reads past argv.
    if (!option->sValue.empty() && i + 1 >= argc) {
      error = arg + " needs a value";
      return kThumbParseError;
    }
    switch (option->iId) {
      case kOptEnd: options = false; break;
      // Help and version end parsing at once, so any arguments after them are not checked.
      case kOptHelp: PrintHelp(); return kThumbParseDone;
      case kOptVersion: std::printf("%s %s\n", kThumbnailProgram, VANTREL_VERSION); return kThumbParseDone;
      case kOptSize:
        // The value must be a whole number from 1 to kThumbnailMaxSize; the error message quotes
        // what was given.
        if (!ParseWholeNumber(argv[++i], 1, kThumbnailMaxSize, o.iSize)) {
          error = arg + ": \"" + argv[i] + "\" is not a size from 1 to " + std::to_string(kThumbnailMaxSize);
          return kThumbParseError;
        }
        break;
    }
  }
  // Counted only after the whole loop, so `-s 64 in.glb` fails here as a missing OUTPUT.
  if (files.size() != 2) {
    error = files.size() < 2 ? "needs an INPUT model and an OUTPUT.png" : "too many arguments";
    return kThumbParseError;
  }
  o.sInput = files[0];
  o.sOutput = files[1];
  return kThumbParseRun;
}
