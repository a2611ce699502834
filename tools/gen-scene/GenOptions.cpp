// vantrel-gen-scene's command line: its options declared once, in Options(),
// for the parser and the help.
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "SceneGen.h"

namespace {

// Decimal digits only, no sign, no overflow past `max`.
bool ParseNumber(const char* text, uint64_t max, uint64_t& value) {
  // An empty string is not a number, so it never reads as 0.
  if (!*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint64_t digit = (uint64_t)(*p - '0');
    // Refuses the digit when v * 10 + digit would exceed max, tested without forming that product.
    // With max 20000000, v = 2000000 takes digit 0 (20000000 / 10 = 2000000) but not digit 1
    // (19999999 / 10 = 1999999). Since digit is at most 9, max - digit cannot wrap.
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // `value` is left untouched on failure.
  value = v;
  return true;
}

// The iId each entry of Options() carries; ParseGenOptions tells options apart by these, not by
// their text.
enum EOptionId {
  kOptTriangles,
  kOptSeed,
  kOptWorld,
  kOptTexture,
  kOptPly,
  kOptObj,
  kOptStl,
  kOptList,
  kOptHelp,
  kOptVersion
};

// The options, for the parser and the help alike.
const std::vector<SOption>& Options() {
  // Built on the first call. The --triangles help is assembled from kMinTriangles and
  // kMaxTriangles, so it states the range the parser enforces.
  static const std::vector<SOption> options = {
      {kOptTriangles, "--triangles", "N",
       "a benchmark scene of about N triangles (" + std::to_string(kMinTriangles) + " to " +
           std::to_string(kMaxTriangles) +
           "):\n"
           "a ground and spheres and boxes where the light and the camera look"},
      {kOptSeed, "--seed", "S", "placement of the benchmark scene's objects (default 1)"},
      {kOptWorld, "--world", "FILE", "where to write the mesh (default World.obj)"},
      {kOptTexture, "--texture", "FILE", "where to write the texture (default tex2.bmp)"},
      {kOptPly, "--ply", "FILE", "also write the mesh as binary little-endian PLY"},
      {kOptObj, "--obj", "FILE", "also write the mesh as Wavefront OBJ text"},
      {kOptStl, "--stl", "FILE", "also write the mesh as binary STL"},
      {kOptList, "--list", "", "print every object with its bounds and who sees it"},
      {kOptHelp, "-h, --help", "", "show this help"},
      {kOptVersion, "--version", "", "print the version"},
  };
  return options;
}

// Where the options' help starts on its line.
const size_t kHelpColumn = 18;

}  // namespace

std::string GenUsage() {
  return "Usage: vantrel-gen-scene [options]\n"
         "Writes a scene for the viewer: its mesh (World.obj) and surface texture (tex2.bmp).\n"
         "Without --triangles it writes the sample scene.\n"
         "\n"
         "Options:\n" +
         OptionList(Options(), kHelpColumn);
}

int ParseGenOptions(int argc, const char* const* argv, SGenOptions& options, std::string& error) {
  SGenOptions parsed;
  bool seedGiven = false;
  // Options may repeat, and a later value replaces an earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const SOption* option = FindOption(Options(), arg);
    if (!option) {
      error = "unknown option '" + arg + "' (see --help)";
      return 0;
    }
    // An entry with no value name takes no argument.
    if (option->sValue.empty()) {  // a switch
      if (option->iId == kOptHelp) parsed.bHelp = true;
      if (option->iId == kOptVersion) parsed.bVersion = true;
      if (option->iId == kOptList) parsed.bList = true;
      continue;
    }
    // The next argument is taken as the value whatever it looks like, so "--world --list" names
    // the world file "--list". Only a missing or empty next argument is refused.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      error = arg + " needs a value";
      return 0;
    }
    const char* value = argv[++i];
    uint64_t number = 0;
    switch (option->iId) {
      case kOptTriangles:
        // The upper bound is enforced inside ParseNumber and the lower one here, so the cast to 32
        // bits below cannot lose digits.
        if (!ParseNumber(value, kMaxTriangles, number) || number < kMinTriangles) {
          error = "--triangles wants a whole number from " + std::to_string(kMinTriangles) + " to " +
                  std::to_string(kMaxTriangles) + ", not '" + value + "'";
          return 0;
        }
        parsed.dwTriangles = (uint32_t)number;
        break;
      case kOptSeed:
        if (!ParseNumber(value, UINT64_MAX, number)) {
          error = std::string("--seed wants a whole number, not '") + value + "'";
          return 0;
        }
        parsed.qwSeed = number;
        seedGiven = true;
        break;
      case kOptWorld: parsed.sWorldPath = value; break;
      case kOptTexture: parsed.sTexturePath = value; break;
      case kOptPly: parsed.sPlyPath = value; break;
      case kOptObj: parsed.sObjPath = value; break;
      case kOptStl: parsed.sStlPath = value; break;
    }
  }
  // Checked after the loop, so the order of --seed and --triangles does not matter; with --help or
  // --version the seed passes.
  if (seedGiven && parsed.dwTriangles == 0 && !parsed.bHelp && !parsed.bVersion) {
    error = "--seed applies to benchmark scenes only: add --triangles N";
    return 0;
  }
  // The caller's options change only when the whole command line has parsed.
  options = parsed;
  return 1;
}
