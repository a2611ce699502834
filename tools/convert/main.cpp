// vantrel-convert: makes the viewer's World.obj from a 3D model and its
// tex2.bmp from an image, and checks world files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ByteSize.h"
#include "CommandLine.h"
#include "Convert.h"
#include "InputsKept.h"
#include "Progress.h"
#include "Stage.h"

namespace {

const char* kProgram = "vantrel-convert";
// The exit status when an output could not be written for lack of room or on
// a read-only file system (vantrel-view then makes its scene elsewhere).
const int kNoRoomStatus = 3;

// Below this many triangles the work is too quick to need progress lines.
const uint64_t kProgressTriangles = 1000000;

enum EMode { kModeConvert, kModeTexture, kModeInfo, kModeHelp, kModeVersion };

struct SCommandLine {
  EMode eMode = kModeConvert;
  bool bModeGiven = false;
  bool bPlacementGiven = false;
  bool bImportGiven = false;
  SPlacement sPlacement;
  SImportOptions sImport;
  bool bUpGiven = false;
  bool bFrontGiven = false;
  bool bGround = false;
  bool bKeepDegenerate = false;
  // With it, RunConvertReported turns timings on before RunConvert starts, and PrintTimings prints
  // them after it returns, whatever the status.
  bool bTimings = false;       // --timings: each stage's time on stderr
  // Stays -1 unless given. ParseOpenDescriptor has already checked that the number is open, and
  // RunConvertReported hands it to SetProgressOutput.
  int iProgressFd = -1;        // --progress-fd: progress lines for the caller
  // Set by --timings, --progress-fd and --used-files. CheckFiles refuses all three outside model
  // conversion.
  bool bReportGiven = false;   // either of the two
  // Also makes RunConvert start the ground-texture thread. With --materials, the same happens
  // through sGroundTexture.
  std::string sFlatTexture;    // --flat: the texture to write, the model laid out for it
  std::string sGroundTexture;  // --materials: the ground's texture; the looks go beside World.obj
  // The positional arguments, in order. CheckFiles wants one for --info and two otherwise, and
  // RunConvert reads [0] as the model and [1] as the world file.
  std::vector<std::string> vFiles;
  std::vector<std::string> vAlsoWrites;  // --also-writes: files the caller writes after the conversion
  std::string sUsedFiles;                // --used-files: where the files the model uses are listed
};

// --fit's help, with the stage's numbers.
std::string FitHelp() {
  // 400 bytes hold the fixed text (about 150 characters) and the two %g numbers. snprintf cuts off
  // anything longer rather than overrunning.
  char text[400];
  std::snprintf(text, sizeof text,
                "stand the model on the stage: on the ground (y = %g), its\n"
                "front towards the camera's start, inside the default\n"
                "light's view, %g units tall or across (the larger)",
                Stage().fBase[1], Stage().fSize);
  return text;
}

// Each SOption carries one of these as iId, and ParseArgument switches on it. kOptEnd is in the
// list so that "--" appears in the help, but ParseCommandLine takes "--" before it ever reaches
// ParseArgument.
enum EOptionId {
  kOptUp,
  kOptFront,
  kOptFit,
  kOptScale,
  kOptTranslate,
  kOptFlipWinding,
  kOptGround,
  kOptFlat,
  kOptMaterials,
  kOptKeepDegenerate,
  kOptMaxMemory,
  kOptMaxSeconds,
  kOptVerbose,
  kOptAlsoWrites,
  kOptTimings,
  kOptProgressFd,
  kOptUsedFiles,
  kOptTexture,
  kOptInfo,
  kOptHelp,
  kOptVersion,
  kOptEnd
};

// The options in the help's sections; the parser reads them all.
struct SOptionSection {
  const char* pTitle;  // the help's heading, or null for none
  // Passed to OptionList. The other-modes sections use 23 because "--texture IMAGE OUT" is wider
  // than the placement options.
  size_t uColumn;      // where the options' help starts
  std::vector<SOption> vOptions;
};

const std::vector<SOptionSection>& OptionSections() {
  // Built once, on first use, and shared by the parser and the help. FitHelp and Stage() are
  // evaluated at that point.
  static const std::vector<SOptionSection> sections = {
      {"Placement (applied in this order):\n",
       21,
       {{kOptUp, "--up", "AXIS",
         "the model's up axis: x, y, z, -x, -y or -z; it becomes\n"
         "the viewer's up. Without it the axis is chosen per file\n"
         "and printed with the reason ('up: +z (...)'): glTF is\n"
         "y-up, FBX names its own, Collada comes turned y-up;\n"
         "otherwise the format's usual up (z for STL, 3MF, OFF;\n"
         "y for OBJ, PLY and most others), unless the model\n"
         "clearly stands another way: an open surface faces up,\n"
         "and a model that would topple, or stands on a base less\n"
         "than half as wide as another side's, is turned onto it\n"
         "when that side's base is at least a fifth of its\n"
         "footprint (a head resting on its chin stays)"},
        {kOptFront, "--front", "AXIS",
         "the side the model faces (default z, or -y when the up\n"
         "axis is z or -z)"},
        {kOptFit, "--fit", "", FitHelp()},
        {kOptScale, "--scale", "S",
         "multiply the size by S (> 0); with --fit, about the fitted\n"
         "model's base, otherwise about the origin"},
        {kOptTranslate, "--translate", "X Y Z", "then move the model by (X, Y, Z)"},
        {kOptFlipWinding, "--flip-winding", "", "for models whose front faces are clockwise"}}},
      {"Staging:\n",
       21,
       {{kOptGround, "--ground", "",
         "add a floor of stone tiles under the stage, large enough\n"
         "for every shadow the default light casts"},
        {kOptFlat, "--flat", "TEX.bmp",
         "show the model flat in its own colour (its base-colour\n"
         "texture's average, or its material's diffuse colour, or\n"
         "light grey) and write the matching tex2.bmp: the ground's\n"
         "tiles with that colour where the model samples it"},
        {kOptMaterials, "--materials", "TEX.bmp",
         "keep the model's looks for model mode: World.obj with\n"
         "each position once and texture coordinates per corner,\n"
         "Materials.bin (colours, metal, roughness, emission,\n"
         "textures, wrap, alpha, sides, which material each\n"
         "triangle has, vertex colours, the file's normals) and the\n"
         "textures as texture-N.png beside it; TEX.bmp gets the\n"
         "ground's stone tiles"},
        {kOptKeepDegenerate, "--keep-degenerate", "", "keep triangles of zero area"}}},
      {"Import (the model is read in a separate process under limits; the library\n"
       "may open only regular files in the model's folder and below):\n",
       21,
       {{kOptMaxMemory, "--max-memory", "SIZE",
         "memory it may take, e.g. 4G or 500M (default: 32 times\n"
         "the file's size, at least 2G and at most 8G)"},
        {kOptMaxSeconds, "--max-seconds", "N",
         "time it may take (default: 30 s, plus 1 s per MiB, at\n"
         "most 120 s)"},
        {kOptVerbose, "--verbose", "", "show the import library's own messages"},
        {kOptAlsoWrites, "--also-writes", "FILE",
         "a file the caller writes once the model is converted\n"
         "(a screenshot, say; may be given again): a model that\n"
         "uses it (its MTL, a texture, a glTF's buffer) is\n"
         "refused, as one that uses the converter's own outputs"}}},
      {"Reports:\n",
       21,
       {{kOptTimings, "--timings", "",
         "print each stage's wall time on stderr when done, one line\n"
         "each: 'timing: STAGE N ms' (the importer's own stages\n"
         "first: start, read, parse, weld, send), then the total,\n"
         "then both processes' peak memory ('memory: converter N\n"
         "MB', 'memory: importer N MB')"},
        {kOptProgressFd, "--progress-fd", "N",
         "write progress to the open descriptor N as it goes, one\n"
         "line per change, 'STAGE PERCENT WORDS', the last one\n"
         "'done 100 done' (for a program that shows it, as\n"
         "vantrel-view does)"},
        {kOptUsedFiles, "--used-files", "FILE",
         "list in FILE the files besides the model that it was read\n"
         "from (its MTL, textures, a glTF's buffers), their full\n"
         "paths each ended by a NUL byte (for a program that\n"
         "follows the model's changes, as vantrel-view does)"}}},
      {"Other modes:\n",
       23,
       {{kOptTexture, "--texture", "IMAGE OUT",
         "turn a PNG, JPEG, TGA or BMP image (at most " + std::to_string(kMaxImageSide) +
             " pixels a\n"
             "side) into the 1024 x 1024 24-bit BMP the viewer loads\n"
             "as tex2.bmp"},
        {kOptInfo, "--info", "FILE",
         "check a world file with the viewer's parser and print its\n"
         "counts, bounding box, degenerate triangles and size"},
        {kOptHelp, "-h, --help", "", "show this text"},
        {kOptVersion, "--version", "", "show the version"}}},
      {nullptr,
       23,
       {{kOptEnd, "--", "",
         "ends the options: what follows are files, even names that\n"
         "start with -"}}},
  };
  return sections;
}

// Searches the sections in order and returns the first match. A null result lets ParseArgument
// take the argument as a file or report an unknown option.
const SOption* FindConvertOption(const std::string& arg) {
  for (const SOptionSection& section : OptionSections())
    if (const SOption* option = FindOption(section.vOptions, arg)) return option;
  return nullptr;
}

void PrintHelp() {
  std::printf(
      "Usage:\n"
      "  %s [--up AXIS] [--front AXIS] [--fit] [--scale S] [--translate X Y Z]\n"
      "      [--flip-winding] [--ground] [--flat TEX.bmp | --materials TEX.bmp]\n"
      "      [--keep-degenerate] [--timings] [--progress-fd N] [--also-writes FILE]\n"
      "      [--max-memory SIZE] [--max-seconds N] [--verbose] MODEL WORLD.obj\n"
      "  %s --texture IMAGE tex2.bmp\n"
      "  %s --info WORLD.obj\n"
      "  %s --help\n"
      "\n"
      "Converts a 3D model into the viewer's World.obj: the whole node hierarchy is\n"
      "flattened into world space, faces are triangulated, identical vertices joined,\n"
      "and every mesh goes into the one file. With --materials the model keeps its\n"
      "looks for the viewer's model mode: its texture coordinates, materials,\n"
      "textures, vertex colours and its own normals; otherwise they are not kept\n"
      "(--flat shows the model in its one average colour). Triangles of zero area\n"
      "are dropped (the viewer finds no normal for them). The output is written\n"
      "under a temporary name and renamed, so a failed conversion leaves no partial\n"
      "file behind. The outputs must be new or regular files (a symbolic link is\n"
      "followed to a regular file only); an existing file keeps its permissions.\n",
      kProgram, kProgram, kProgram, kProgram);
  // Each section is printed after a blank line. The last one has a null title, so "--" is listed
  // without a heading.
  for (const SOptionSection& section : OptionSections())
    std::printf("\n%s%s", section.pTitle ? section.pTitle : "",
                OptionList(section.vOptions, section.uColumn).c_str());
  std::printf(
      "\n"
      "Exit status: 0 on success, 1 when a file cannot be read, converted or written\n"
      "(or --info finds the file invalid), 2 for a wrong command line, 3 when an\n"
      "output cannot be written for lack of room or on a read-only file system.\n"
      "\n"
      "Model formats, by file extension:\n");
  std::string list = SupportedModelExtensions();
  // One long "*.a;*.b;..." list, wrapped.
  std::string line = " ";
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string ext = list.substr(start, end - start);
    // Flushes the line first when adding " ext" would pass 78 columns. For example, a 75-character
    // line and "*.obj" make 75 + 5 + 1 = 81, so the line is printed and "*.obj" starts a new one.
    if (line.size() + ext.size() + 1 > 78) {
      std::printf("%s\n", line.c_str());
      line = " ";
    }
    line += " " + ext;
    // end + 1 skips the ';'. After the last extension, end equals the size, so start goes past it
    // and the loop stops.
    start = end + 1;
  }
  // The last, partly filled line is printed even if it is only the leading space.
  std::printf("%s\n", line.c_str());
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
  // 2 is the status the help gives for a wrong command line.
  return 2;
}

// A 32-bit float, or why the text is none: not a number, or one too large
// or too close to zero for 32 bits.
int ParseNumber(const char* text, float& value, std::string& why) {
  char* end = nullptr;
  // strtof sets errno only on a range error, so it is cleared first. Otherwise a leftover ERANGE
  // would reject a good number.
  errno = 0;
  value = std::strtof(text, &end);
  // end == text means no digits were read, and *end != '\0' catches trailing text such as "1.5x".
  // NaN is refused separately because strtof accepts "nan".
  if (end == text || *end != '\0' || std::isnan(value)) {
    why = "is not a number";
    return 0;
  }
  // Overflow comes back as infinity with ERANGE, and "inf" itself parses as infinity. For example,
  // "1e39" is refused here.
  if (std::isinf(value) || (errno == ERANGE && std::fabs(value) > 1)) {
    why = "is too large for a 32-bit float (at most 3.4e38)";
    return 0;
  }
  // Any ERANGE left over is underflow, where the magnitude is at most 1. For example, "1e-40".
  if (errno == ERANGE) {
    why = "is too close to 0 for a 32-bit float (at least 1.2e-38)";
    return 0;
  }
  return 1;
}

// --max-memory: a size (ByteSize.h) of at least 1 MiB and at most 10^18 bytes.
int ParseMemoryLimit(const char* text, uint64_t& bytes) {
  uint64_t value = 0;
  // 1u << 20 is 1 MiB (1048576 bytes). A size outside 1 MiB to 10^18 bytes, or text ParseByteSize
  // refuses, leaves `bytes` unchanged.
  if (!ParseByteSize(text, value) || value < (1u << 20) || value > 1000000000000000000ull) return 0;
  bytes = value;
  return 1;
}

int ParseSeconds(const char* text, unsigned& seconds) {
  char* end = nullptr;
  errno = 0;
  // Base 10, with ERANGE on long overflow. Only 1 to 86400 is taken: "90" passes, while "0" and
  // "1.5" fail ("1.5" leaves ".5" unread).
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 24 * 3600) return 0;
  seconds = (unsigned)value;
  return 1;
}

// A descriptor the caller left open for us: digits, and open.
int ParseOpenDescriptor(const char* text, int& fd) {
  int value = -1;
  // F_GETFD fails on a descriptor that is not open. A closed number is therefore refused while the
  // command line is read, before any work starts.
  if (!ParseDescriptor(text, value) || value > 65535 || fcntl(value, F_GETFD) < 0) return 0;
  fd = value;
  return 1;
}

int SetMode(SCommandLine& cl, EMode mode, const std::string& option, std::string& error) {
  // Repeating the same mode is accepted, but a different mode is an error. --help and --version do
  // not come through here.
  if (cl.bModeGiven && cl.eMode != mode) {
    error = option + " cannot be combined with another mode";
    return 0;
  }
  cl.eMode = mode;
  cl.bModeGiven = true;
  return 1;
}

int TakeNumbers(int argc, char** argv, int& i, int count, float* out, std::string& error) {
  const std::string option = argv[i];
  // Moves i past every number it reads, so the caller's loop carries on after them. Numbers read
  // before a failure stay in out.
  for (int k = 0; k < count; ++k) {
    if (i + 1 >= argc) {
      // The message gives the full count the option needs, e.g. "--translate needs 3 numbers",
      // even when two were given.
      error = option + " needs " + std::to_string(count) + (count == 1 ? " number" : " numbers");
      return 0;
    }
    std::string why;
    if (!ParseNumber(argv[++i], out[k], why)) {
      error = option + ": \"" + argv[i] + "\" " + why;
      return 0;
    }
  }
  return 1;
}

// The value an option takes, `need` saying what it is when there is none.
int TakeValue(int argc, char** argv, int& i, const std::string& need, std::string& value,
              std::string& error) {
  // i moves only when there is a value, so a trailing option is reported, not read past argv.
  if (i + 1 >= argc) {
    error = need;
    return 0;
  }
  value = argv[++i];
  return 1;
}

// One argument (with the numbers it takes); sets `help` for --help.
int ParseArgument(int argc, char** argv, int& i, SCommandLine& cl, bool& help, std::string& error) {
  const std::string arg = argv[i];
  // Known options are looked up first. Only then is a leading '-' taken as an unknown option; a
  // lone "-" (one character) counts as a file.
  const SOption* option = FindConvertOption(arg);
  if (!option && arg.size() > 1 && arg[0] == '-') {
    error = "unknown option " + arg;
    return 0;
  }
  if (!option) {
    // Files are only gathered here; CheckFiles counts them once every option is read.
    cl.vFiles.push_back(arg);
    return 1;
  }
  std::string value;
  switch (option->iId) {
    // ParseCommandLine stops at --help, so arguments after it, even wrong ones, are never checked.
    case kOptHelp: help = true; break;
    case kOptVersion:
      cl.eMode = kModeVersion;
      // --version also raises `help` to stop parsing, and ParseCommandLine then keeps
      // kModeVersion. Whichever of --help and --version comes first wins.
      help = true;
      break;
    case kOptUp:
    case kOptFront: {
      if (!TakeValue(argc, argv, i, arg + " needs an axis: x, y, z, -x, -y or -z", value, error)) return 0;
      // One case serves --up and --front; the id picks the field that is parsed and the flag that
      // is set.
      const bool up = option->iId == kOptUp;
      if (!ParseAxis(value, up ? cl.sPlacement.sUp : cl.sPlacement.sFront)) {
        error = arg + ": \"" + value + "\" is not an axis (x, y, z, -x, -y or -z)";
        return 0;
      }
      (up ? cl.bUpGiven : cl.bFrontGiven) = true;
      cl.bPlacementGiven = true;
      break;
    }
    // A chained assignment: both fields become true.
    case kOptGround: cl.bGround = cl.bPlacementGiven = true; break;
    case kOptKeepDegenerate: cl.bKeepDegenerate = cl.bPlacementGiven = true; break;
    case kOptFlat:
      if (!TakeValue(argc, argv, i, "--flat needs the texture file to write", cl.sFlatTexture, error))
        return 0;
      cl.bPlacementGiven = true;
      break;
    case kOptMaterials:
      if (!TakeValue(argc, argv, i, "--materials needs the ground's texture file to write", cl.sGroundTexture,
                     error))
        return 0;
      cl.bPlacementGiven = true;
      break;
    // The mode options take no value; their files come from the positional arguments.
    case kOptTexture: return SetMode(cl, kModeTexture, arg, error);
    case kOptInfo: return SetMode(cl, kModeInfo, arg, error);
    case kOptFit: cl.sPlacement.bFit = cl.bPlacementGiven = true; break;
    case kOptFlipWinding: cl.sPlacement.bFlipWinding = cl.bPlacementGiven = true; break;
    case kOptScale:
      if (!TakeNumbers(argc, argv, i, 1, &cl.sPlacement.fScale, error)) return 0;
      // Refuses 0 and negative scales, e.g. -2. ParseNumber has already refused NaN.
      if (!(cl.sPlacement.fScale > 0)) {
        error = "--scale must be greater than 0";
        return 0;
      }
      cl.bPlacementGiven = true;
      break;
    case kOptTranslate:
      if (!TakeNumbers(argc, argv, i, 3, cl.sPlacement.fTranslate, error)) return 0;
      cl.bPlacementGiven = true;
      break;
    case kOptMaxMemory:
      if (!TakeValue(argc, argv, i, arg + " needs a value", value, error)) return 0;
      if (!ParseMemoryLimit(value.c_str(), cl.sImport.qwMaxBytes)) {
        error = arg + ": \"" + value + "\" is not a size of at least 1M, such as 4G or 500M";
        return 0;
      }
      cl.bImportGiven = true;
      break;
    case kOptMaxSeconds:
      if (!TakeValue(argc, argv, i, arg + " needs a value", value, error)) return 0;
      if (!ParseSeconds(value.c_str(), cl.sImport.uMaxSeconds)) {
        error = arg + ": \"" + value + "\" is not a whole number of seconds from 1 to 86400";
        return 0;
      }
      cl.bImportGiven = true;
      break;
    case kOptAlsoWrites:
      if (!TakeValue(argc, argv, i, "--also-writes needs a file", value, error)) return 0;
      // May be given again; each file is appended, and RunOutputs lists them all.
      cl.vAlsoWrites.push_back(value);
      cl.bImportGiven = true;
      break;
    case kOptVerbose: cl.sImport.bVerbose = cl.bImportGiven = true; break;
    case kOptTimings: cl.bTimings = cl.bReportGiven = true; break;
    case kOptProgressFd:
      if (!TakeValue(argc, argv, i, "--progress-fd needs a file descriptor", value, error)) return 0;
      if (!ParseOpenDescriptor(value.c_str(), cl.iProgressFd)) {
        error = "--progress-fd: \"" + value + "\" is not an open file descriptor";
        return 0;
      }
      cl.bReportGiven = true;
      break;
    case kOptUsedFiles:
      if (!TakeValue(argc, argv, i, "--used-files needs a file", value, error)) return 0;
      cl.sUsedFiles = value;
      cl.bReportGiven = true;
      break;
    // Kept so the switch covers every id. "--" never gets here.
    case kOptEnd: break;  // ParseCommandLine takes "--" itself
  }
  return 1;
}

int CheckFiles(const SCommandLine& cl, std::string& error) {
  // Options for conversion only are checked before the file count. Placement is reported before
  // import options, and import options before reports.
  if ((cl.bPlacementGiven || cl.bImportGiven || cl.bReportGiven) && cl.eMode != kModeConvert) {
    error = cl.bPlacementGiven ? "placement options apply only to model conversion"
            : cl.bImportGiven  ? "import options apply only to model conversion"
                               : "--timings and --progress-fd apply only to model conversion";
    return 0;
  }
  // --info takes one file; --texture and conversion take two. Three files given for a conversion,
  // for example, fail here.
  const size_t wanted = cl.eMode == kModeInfo ? 1 : 2;
  if (cl.vFiles.size() == wanted) return 1;
  error = cl.eMode == kModeInfo      ? "--info needs one file: the world file"
          : cl.eMode == kModeTexture ? "--texture needs two files: the image and the output BMP"
                                     : "needs two files: the model and the output World.obj";
  return 0;
}

int ParseCommandLine(int argc, char** argv, SCommandLine& cl, std::string& error) {
  // Starts after the program's name. ParseArgument may move i over the values it takes.
  for (int i = 1; i < argc; ++i) {
    // After "--" every argument is a file, even one that starts with "-".
    if (std::string(argv[i]) == "--") {
      // The rest of argv is appended as files without being looked at.
      cl.vFiles.insert(cl.vFiles.end(), argv + i + 1, argv + argc);
      break;
    }
    bool help = false;
    if (!ParseArgument(argc, argv, i, cl, help, error)) return 0;
    if (help) {
      if (cl.eMode != kModeVersion) cl.eMode = kModeHelp;
      return 1;
    }
  }
  // Only when --up is given without --front. With neither, SettleUpAxis derives the front after
  // the import, from the up axis it chooses.
  if (cl.bUpGiven && !cl.bFrontGiven) cl.sPlacement.sFront = DefaultFront(cl.sPlacement.sUp);
  // These checks come after the loop, so the order of the options does not matter.
  if (!cl.sGroundTexture.empty() && (!cl.sFlatTexture.empty() || cl.bGround)) {
    error = "--materials cannot be combined with --flat or --ground";
    return 0;
  }
  // Checked only when --up was given. Otherwise SettleUpAxis makes the same check against the up
  // axis it chooses.
  if (cl.bUpGiven && cl.sPlacement.sUp.iIndex == cl.sPlacement.sFront.iIndex) {
    error = "--up and --front must name different axes";
    return 0;
  }
  return CheckFiles(cl, error);
}

std::string Count(size_t n, const char* one, const char* many) {
  // Singular only for exactly 1, so 0 reads "0 triangles".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Notes go to stderr, which keeps stdout for the result lines.
void Note(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

// An output is checked before the long work, and the user told when a link
// is followed.
int PrepareOutputFor(const SNamedFile& input, const std::string& path, SOutputFile& out, std::string& error) {
  // Both names are .obj files often enough that swapping them is an easy
  // slip; writing over the input would destroy it.
  if (!CheckOutputIsNoInput(path, {input}, error)) {
    // Adds a hint to the reason CheckOutputIsNoInput gave.
    error += "; name another output file";
    return 0;
  }
  // Fills `out`, including sFolder (used later for Materials.bin) and sNote, which is shown when a
  // link is followed.
  if (!PrepareOutput(path, out, error)) return 0;
  if (!out.sNote.empty()) Note(out.sNote);
  return 1;
}

// Progress lines for long work, only for a person watching a terminal, and
// not when a caller shows the progress itself (--progress-fd). Each step
// also ends the stage before it for --timings and the caller's progress.
class CProgress {
 public:
  CProgress(uint64_t triangles)
      : bShow(triangles >= kProgressTriangles && isatty(STDERR_FILENO) && ProgressOutput() < 0) {}
  void Step(const char* what, const char* stage) {
    // Ends the stage before first, so its time and its 100% are reported before the next stage
    // starts.
    EndStage();
    pStage = stage;
    pWords = what;
    ShowProgress(stage, 0, what);
    // \r goes back to the start of the line and \033[K clears the rest, so each step overwrites
    // the last on one terminal line.
    if (bShow) std::fprintf(stderr, "\r%s: %s...\033[K", kProgram, what);
  }
  void EndStage() {
    // pStage is null before the first Step and after every EndStage. Calling Done and then the
    // destructor therefore marks nothing twice.
    if (!pStage) return;
    MarkStage(pStage);
    ShowProgress(pStage, 100, pWords);
    pStage = nullptr;
  }
  void Done() {
    EndStage();
    if (bShow) std::fprintf(stderr, "\r\033[K");
    // Cleared so the destructor after Done prints no second clearing.
    bShow = false;
  }
  // Runs on each early return through Fail in RunConvert. The open stage is ended and the terminal
  // line cleared even on failure.
  ~CProgress() { Done(); }

 private:
  bool bShow;
  const char* pStage = nullptr;
  const char* pWords = nullptr;
};

// tex2.bmp's pixels, made on a thread of their own while the mesh is placed
// and written: they need nothing but the model's colour. Whoever leaves
// first waits for the thread.
class CGroundTextureMaker {
 public:
  // The colour is copied in, so the thread does not read the caller's array while the mesh is
  // placed.
  CGroundTextureMaker(const float colour[3]) : fColour{colour[0], colour[1], colour[2]} {
    try {
      // std::thread throws std::system_error when no thread can be started, and the pixels are
      // then made on this thread.
      tThread = std::thread([this] { Make(); });
    } catch (const std::system_error&) {
      Make();  // no thread to be had: made here and now
    }
  }
  // Joins so the thread, which uses `this`, never outlives the object. RunConvert's early returns
  // wait here.
  ~CGroundTextureMaker() { Wait(); }

  // The pixels, empty when there was no memory for them.
  const std::vector<unsigned char>& Pixels() {
    // Joins before reading, so the pixels are complete. Later calls find the thread no longer
    // joinable and return at once.
    Wait();
    return vPixels;
  }

 private:
  void Make() {
    try {
      // bad_alloc is caught inside Make because an exception leaving a thread's function calls
      // std::terminate.
      vPixels = GroundTexturePixels(fColour);
    } catch (const std::bad_alloc&) {
      vPixels.clear();
    }
  }
  void Wait() {
    if (tThread.joinable()) tThread.join();
  }

  float fColour[3];
  std::vector<unsigned char> vPixels;
  std::thread tThread;
};

// Most closed surfaces have about twice as many triangles as vertices; far
// fewer means faces the reader did not understand.
void WarnIfFewTriangles(const std::string& model, uint64_t vertices, uint64_t triangles) {
  // Warns only with at least 100 vertices and fewer triangles than a quarter of them. 1000
  // vertices with 200 triangles give 800 < 1000 and warn; with 250 triangles, 1000 >= 1000 stays
  // quiet.
  if (vertices < 100 || triangles * 4 >= vertices) return;
  std::fprintf(stderr, "%s: warning: %s: only %s for %s; faces of the model may have been lost in reading\n",
               kProgram, model.c_str(), Count(triangles, "triangle", "triangles").c_str(),
               Count(vertices, "vertex", "vertices").c_str());
}

void PrintColour(const SWorldMesh& mesh) {
  // Channels run from 0 to 1 and are scaled and rounded to 0..255; 0.6 gives 153.
  std::printf("colour: %d %d %d (%s)\n", (int)std::lround(mesh.fColour[0] * 255),
              (int)std::lround(mesh.fColour[1] * 255), (int)std::lround(mesh.fColour[2] * 255),
              mesh.bColourFound ? "the model's" : "none found: light grey");
}

void PrintLooks(const SWorldMesh& mesh) {
  std::printf("looks: %s, %s%s\n",
              Count(std::max<size_t>(1, mesh.vMaterials.size()), "material", "materials").c_str(),
              Count(mesh.vTextures.size(), "texture", "textures").c_str(),
              mesh.vColours.empty() ? "" : ", vertex colours");
}

// The up axis --up names, or the one the model's format, file or shape
// gives (with the front that follows from it unless --front names one);
// `why` says which.
int SettleUpAxis(const SCommandLine& cl, const SWorldMesh& mesh, SPlacement& placement, std::string& why,
                 std::string& error) {
  if (cl.bUpGiven) {
    // With --up, `placement` is already the command line's copy, with its up and its front, so
    // nothing is chosen.
    why = "as --up says";
    return 1;
  }
  const SUpChoice choice = ChooseUpAxis(cl.vFiles[0], mesh);
  placement.sUp = choice.sUp;
  why = choice.sWhy;
  // A front given with --front is kept even if it clashes with the chosen up, and that case fails
  // below.
  if (!cl.bFrontGiven) placement.sFront = DefaultFront(choice.sUp);
  // Fails when the front and the chosen up share an axis index, e.g. --front z when the chosen up
  // is z.
  if (placement.sFront.iIndex != choice.sUp.iIndex) return 1;
  error = cl.vFiles[0] + ": its up axis, " + AxisName(choice.sUp) + " (" + why + "), lies along --front " +
          AxisName(placement.sFront) + "; name another front, or the up axis with --up";
  return 0;
}

// What the conversion writes once the model is read, and what its caller
// then writes: none of it may be a file the model uses.
std::vector<SNamedFile> RunOutputs(const SCommandLine& cl, const std::string& folder) {
  // The world file always comes first. Materials.bin is added only with --materials, and it sits
  // in the world file's folder.
  std::vector<SNamedFile> outputs = {{cl.vFiles[1], "the world file"}};
  if (!cl.sFlatTexture.empty()) outputs.push_back({cl.sFlatTexture, "the --flat texture"});
  if (!cl.sGroundTexture.empty()) {
    outputs.push_back({cl.sGroundTexture, "the ground's texture"});
    outputs.push_back({folder + "/Materials.bin", "the looks"});
  }
  for (const std::string& file : cl.vAlsoWrites) outputs.push_back({file, "a file the caller writes"});
  // The list file is an output too, so the model cannot be read from it.
  if (!cl.sUsedFiles.empty()) outputs.push_back({cl.sUsedFiles, "the --used-files list"});
  return outputs;
}

// --used-files' list: each path ended by a NUL, which no path holds.
std::vector<unsigned char> UsedFilesBytes(const SWorldMesh& mesh) {
  std::vector<unsigned char> bytes;
  // Paths are joined in vUsedFiles order, each ended by 0. "a.mtl" and "t.png" give
  // "a.mtl\0t.png\0", 12 bytes, and no paths give an empty file.
  for (const std::string& path : mesh.vUsedFiles) {
    bytes.insert(bytes.end(), path.begin(), path.end());
    bytes.push_back(0);
  }
  return bytes;
}

int RunConvert(const SCommandLine& cl) {
  const std::string& model = cl.vFiles[0];
  const std::string& output = cl.vFiles[1];
  SOutputFile out, flatOut;
  const bool looks = !cl.sGroundTexture.empty();
  // --materials implies flat: both write a ground texture made from the model's colour.
  const bool flat = !cl.sFlatTexture.empty() || looks;
  const std::string& texture = looks ? cl.sGroundTexture : cl.sFlatTexture;
  std::string error;
  // The names are checked before any file is touched.
  if (!CheckWorldFileName(output, error)) return Fail(kProgram, error);
  if (flat && !CheckTextureFileName(texture, error)) return Fail(kProgram, error);
  // Refuses one name used for both the texture and the world file.
  if (flat && !CheckOutputIsNoInput(texture, {{output, "the world file's output"}}, error))
    return Fail(kProgram, error + "; name another texture file");
  // Every output is prepared before the import, so an output that cannot be written is found
  // before the long work starts.
  if (!PrepareOutputFor({model, "the model"}, output, out, error)) return Fail(kProgram, error);
  if (flat && !PrepareOutputFor({model, "the model"}, texture, flatOut, error)) return Fail(kProgram, error);
  SOutputFile usedOut;
  if (!cl.sUsedFiles.empty() && !PrepareOutputFor({model, "the model"}, cl.sUsedFiles, usedOut, error))
    return Fail(kProgram, error);
  // Sets the list of outputs before ImportModel reads anything. The folder is passed only with
  // --materials.
  SetRunOutputs(RunOutputs(cl, out.sFolder), looks ? out.sFolder : "");
  SWorldMesh mesh;
  std::vector<std::string> notes;
  ShowProgress("import", 0, "reading the model");
  const int imported = ImportModel(model, cl.sImport, mesh, notes, error);
  for (const std::string& note : notes)
    if (looks || !IsUnreadTextureNote(note)) Note(model + ": " + note);
  if (!imported) return Fail(kProgram, error);
  // ZeroUnreadableTexCoords returns how many vertices it zeroed; any nonzero count is noted.
  if (const uint64_t zeroed = ZeroUnreadableTexCoords(mesh))
    Note(model + ": " + Count(zeroed, "vertex has", "vertices have") +
         " texture coordinates that are not finite numbers (nan, or beyond a float's range); taken as 0");
  if (looks && !FitMaterialCount(mesh, error)) return Fail(kProgram, model + ": " + error);
  // A cloud is vertices without triangles: each vertex a point.
  const bool points = mesh.vIndices.empty();
  if (!points)
    WarnIfFewTriangles(model, std::max<uint64_t>(mesh.qwFileVertices, mesh.vVertices.size() / 3),
                       mesh.vIndices.size() / 3);
  ShowProgress("import", 100, "reading the model");
  std::unique_ptr<CGroundTextureMaker> groundPixels;
  // Started right after the import, since it needs only mesh.fColour. It then runs alongside the
  // placement.
  if (flat) groundPixels.reset(new CGroundTextureMaker(mesh.fColour));
  // Built after the import, which reports its progress through ShowProgress directly.
  CProgress progress(mesh.vIndices.size() / 3);
  SPlacement placement = cl.sPlacement;
  std::string upWhy;
  progress.Step("choosing the up axis", "up");
  if (!SettleUpAxis(cl, mesh, placement, upWhy, error)) return Fail(kProgram, error);
  progress.Step("placing", "place");
  if (!ApplyPlacement(placement, mesh, error)) return Fail(kProgram, model + ": " + error);
  // Returns whether the normals were turned over; this is printed after the conversion.
  const bool normalsTurned = TurnNormalsToTheirFaces(mesh);
  uint64_t dropped = 0;
  if (!cl.bKeepDegenerate && !points) {
    progress.Step("dropping degenerate triangles", "degenerate");
    dropped = DropDegenerateTriangles(mesh);
    // Fails rather than write a world with no triangles.
    if (mesh.vIndices.empty()) return Fail(kProgram, model + ": every triangle of the model has zero area");
  }
  progress.Step("measuring", "bounds");
  SBounds b;
  // Measured before AddGround, so the box printed is the model's alone.
  ComputeBounds(mesh, b);
  // Counts the floats of the model's vertices only. before / 3 lets LayOutFlat tell the ground
  // from the model, and gives the point count printed.
  const size_t before = mesh.vVertices.size();
  if (cl.bGround) {
    progress.Step("laying the ground", "ground");
    AddGround(mesh);
  }
  // --materials shares positions. The flat layout is only for --flat, and only with triangles.
  if (looks) {
    progress.Step("sharing positions", "share");
    SharePositions(mesh);
  } else if (flat && !points) {
    progress.Step("laying out", "layout");
    LayOutFlat(mesh, before / 3);  // the ground's vertices after the model's
  }
  // Checked with the viewer's own readers before anything is written.
  const std::vector<unsigned char> looksBytes = looks ? LooksBytes(mesh) : std::vector<unsigned char>();
  if (!CheckAsTheViewerReads(mesh, looksBytes, error)) return Fail(kProgram, model + ": " + error);
  progress.Step("writing", "write");
  if (!WriteWorld(out, mesh, error)) return Fail(kProgram, error);
  if (flat) {
    progress.Step("writing the texture", "texture");
    // Pixels() waits for the thread. An empty result means Make ran out of memory.
    if (groundPixels->Pixels().empty())
      return Fail(kProgram, texture + ": not enough memory for the texture");
    if (!WriteTextureBmp(flatOut, groundPixels->Pixels(), error)) return Fail(kProgram, error);
  }
  if (looks) {
    progress.Step("writing the looks", "looks");
    if (!WriteLooks(out.sFolder, mesh, looksBytes, error)) return Fail(kProgram, error);
  }
  // The used-files list is written last, once every other output has succeeded.
  if (!cl.sUsedFiles.empty() && !WriteOutput(usedOut, UsedFilesBytes(mesh), error))
    return Fail(kProgram, error);
  // Clears the terminal's progress line before the summary is printed.
  progress.Done();
  ShowProgress("done", 100, "done");
  // Counts are floats divided by 3 for vertices and by 2 for texture vertices, and indices divided
  // by 3 for triangles.
  std::printf("%s: %s, %s, %s\n", output.c_str(),
              Count(mesh.vVertices.size() / 3, "vertex", "vertices").c_str(),
              Count(mesh.vIndices.size() / 3, "triangle", "triangles").c_str(),
              Count(mesh.vTexCoords.size() / 2, "texture vertex", "texture vertices").c_str());
  if (points) std::printf("points: %s\n", Count(before / 3, "point", "points").c_str());
  std::printf("up: %s (%s)\n", AxisName(placement.sUp).c_str(), upWhy.c_str());
  if (dropped) std::printf("dropped %s of zero area\n", Count(dropped, "triangle", "triangles").c_str());
  if (normalsTurned) std::printf("normals: the file's point into its faces; turned over\n");
  std::printf("model bounding box: min (%g, %g, %g) max (%g, %g, %g)\n", b.fMin[0], b.fMin[1], b.fMin[2],
              b.fMax[0], b.fMax[1], b.fMax[2]);
  if (looks)
    PrintLooks(mesh);
  else if (flat)
    PrintColour(mesh);
  // Printed only with --fit.
  if (placement.bFit) {
    const STurn turn = StageTurn();
    // The sign gives the direction and the absolute value the pixels, e.g. iRight -40 prints "40
    // pixels left".
    std::printf("to face it from the start: move the mouse %d pixels %s and %d %s\n", std::abs(turn.iRight),
                turn.iRight < 0 ? "left" : "right", std::abs(turn.iDown), turn.iDown < 0 ? "up" : "down");
  }
  return 0;
}

int RunTexture(const SCommandLine& cl) {
  SOutputFile out;
  std::string error;
  // Checked against the input image, so "--texture a.bmp a.bmp" is refused.
  if (!PrepareOutputFor({cl.vFiles[0], "the image"}, cl.vFiles[1], out, error)) return Fail(kProgram, error);
  if (!ConvertTexture(cl.vFiles[0], cl.vFiles[1], error)) return Fail(kProgram, error);
  std::printf("%s: %d x %d, 24-bit BMP\n", cl.vFiles[1].c_str(), kTextureSize, kTextureSize);
  return 0;
}

int RunInfo(const SCommandLine& cl) {
  SWorldInfo info;
  std::string error;
  // An unreadable or invalid world file returns status 1 through Fail.
  if (!ReadWorldInfo(cl.vFiles[0], info, error)) return Fail(kProgram, error);
  std::fputs(FormatWorldInfo(cl.vFiles[0], info).c_str(), stdout);
  return 0;
}

// The converter's reports, set up before the work and the times printed
// after it, whether it succeeded or not.
int RunConvertReported(const SCommandLine& cl) {
  // Both are set up before RunConvert so every stage is measured. PrintTimings runs whatever
  // status RunConvert returns.
  if (cl.bTimings) EnableTimings();
  SetProgressOutput(cl.iProgressFd);
  const int status = RunConvert(cl);
  PrintTimings();
  return status;
}

int Run(const SCommandLine& cl) {
  switch (cl.eMode) {
    // Help and version exit 0 without touching the files.
    case kModeHelp: PrintHelp(); return 0;
    case kModeVersion: std::printf("%s %s\n", kProgram, VANTREL_VERSION); return 0;
    case kModeTexture: return RunTexture(cl);
    case kModeInfo: return RunInfo(cl);
    case kModeConvert: break;
  }
  // Only conversion falls out of the switch; it is wrapped in the reports.
  return RunConvertReported(cl);
}

}  // namespace

int main(int argc, char** argv) {
  SCommandLine cl;
  std::string error;
  try {
    // A failed parse exits with 2 through UsageError.
    if (!ParseCommandLine(argc, argv, cl, error)) return UsageError(error);
    const int status = Run(cl);
    // Only status 1 can become 3, when OutputHadNoRoom says a write failed for lack of room or on
    // a read-only file system.
    return status == 1 && OutputHadNoRoom() ? kNoRoomStatus : status;
  } catch (const std::bad_alloc&) {
    // Each step catches its own; this is for what the command line itself takes.
    return Fail(kProgram, "not enough memory");
  }
}
