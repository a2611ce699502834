// Fuzzes vantrel-convert's model import as users run it: the input's first
// byte picks a format, the rest becomes a file with that format's extension,
// and ImportModel reads it in its child process under limits. Whatever the
// importing library does in the child (crash, hang, taking all memory) must
// end in one line; a mesh handed back must pass the checks and get an up
// axis. Only the converter itself failing is a find, and so is a sanitizer
// report in the child (our own code runs there too): the child's crashes, hangs and
// overruns are counted per format and printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Convert.h"

namespace {

const char* const kExtensions[] = {".obj", ".ply", ".stl", ".gltf",    ".glb", ".dae",  ".off",
                                   ".3ds", ".fbx", ".ase", ".x",       ".md2", ".ms3d", ".lwo",
                                   ".3mf", ".amf", ".smd", ".irrmesh", ".q3o", ".nff"};
const size_t kFormatCount = sizeof kExtensions / sizeof kExtensions[0];

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "import_model: %s\n", what.c_str());
  std::abort();
}

struct SCounts {
  unsigned long uRuns = 0, uConverted = 0, uRefused = 0, uCrashes = 0, uHangs = 0, uOverruns = 0,
                uStopped = 0;
};
std::map<std::string, SCounts> gCounts;
unsigned long gTotal = 0;

void PrintCounts() {
  std::fprintf(stderr, "import_model: child outcomes per format after %lu runs:\n", gTotal);
  for (const auto& c : gCounts)
    std::fprintf(stderr,
                 "import_model:   %-9s runs %lu, converted %lu, refused %lu, crashes %lu, hangs %lu, "
                 "overruns %lu, forbidden calls or other exits %lu\n",
                 c.first.c_str(), c.second.uRuns, c.second.uConverted, c.second.uRefused, c.second.uCrashes,
                 c.second.uHangs, c.second.uOverruns, c.second.uStopped);
}

std::string gDir;

void Cleanup() {
  PrintCounts();
  for (const char* ext : kExtensions) unlink((gDir + "/model" + ext).c_str());
  rmdir(gDir.c_str());
}

// In memory where /dev/shm is there.
const std::string& TempDir() {
  if (gDir.empty()) {
    std::string pattern =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/import_model-XXXXXX";
    if (!mkdtemp(&pattern[0])) Broken("no temporary folder");
    gDir = pattern;
    std::atexit(Cleanup);
  }
  return gDir;
}

void WriteFile(const std::string& path, const unsigned char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
    Broken("cannot write " + path);
}

// Whether the converter's line says `start` right after "MODEL: ". Only the
// converter words a child's end there; a library's refusal follows "cannot
// read the model: " and may quote the file, so a phrase found further on is
// the file's own text, not what happened to the child.
bool Says(const std::string& said, const char* start) { return said.rfind(start, 0) == 0; }

// What made the child fail, or "" for a plain refusal or a conversion. A
// sanitizer report in the child (the runtime marks it before it exits) is
// a find, as it would be in this process.
std::string Kind(const std::string& path, const std::string& error) {
  const std::string said = error.substr(path.size() + 2);
  if (Says(said, "the importer stopped on a sanitizer report"))
    Broken("a sanitizer report in the child: " + error);
  if (Says(said, "the importer crashed")) return "crash";
  if (Says(said, "the importer stopped with exit status") ||
      Says(said, "the importer tried a forbidden system call"))
    return "stopped";
  if (Says(said, "the importer ran out of time")) return "hang";
  if (Says(said, "the importer needed more than") || Says(said, "the importer ran out of stack"))
    return "overrun";
  return "";
}

// Inputs that crashed, hung or overran the child go to the folder named by
// IMPORT_MODEL_KEEP, to be kept as seeds: the fuzzer itself sees no crash.
void Keep(const std::string& kind, const std::string& format, const unsigned char* data, size_t size) {
  const char* folder = std::getenv("IMPORT_MODEL_KEEP");
  if (!folder || !*folder) return;
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  char name[80];
  std::snprintf(name, sizeof name, "/%s-%s-%016llx", kind.c_str(), format.c_str(), (unsigned long long)hash);
  WriteFile(folder + std::string(name), data, size);
}

void Count(const std::string& path, const std::string& format, int ok, const std::string& error,
           const unsigned char* data, size_t size) {
  SCounts& c = gCounts[format];
  ++c.uRuns;
  const std::string kind = ok ? "" : Kind(path, error);
  unsigned long* counter = ok                  ? &c.uConverted
                           : kind == "crash"   ? &c.uCrashes
                           : kind == "stopped" ? &c.uStopped
                           : kind == "hang"    ? &c.uHangs
                           : kind == "overrun" ? &c.uOverruns
                                               : &c.uRefused;
  ++*counter;
  if (!kind.empty()) Keep(kind, format, data, size);
  if (++gTotal % 5000 == 0) PrintCounts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  const char* ext = kExtensions[data[0] % kFormatCount];
  const std::string path = TempDir() + "/model" + ext;
  WriteFile(path, data + 1, size - 1);

  // Small limits keep the runs quick; the default ones are tried by the table test.
  SImportOptions options;
  options.qwMaxBytes = 256ull << 20;
  options.uMaxSeconds = 1;
  SWorldMesh mesh;
  std::vector<std::string> notes;
  std::string error;
  const int ok = ImportModel(path, options, mesh, notes, error);
  if (!ok && (error.empty() || error.find('\n') != std::string::npos))
    Broken("not one line: \"" + error + "\"");
  if (!ok && error.rfind(path + ": ", 0) != 0) Broken("the line does not name the model: " + error);
  std::string why;
  if (ok && !CheckMesh(mesh, why)) Broken("a mesh that fails its checks was accepted: " + why);
  // No triangles is a point cloud: each vertex a point.
  if (ok && mesh.vIndices.empty() && mesh.vVertices.empty())
    Broken("a model with neither triangles nor points was accepted");
  if (ok) {  // every mesh that passes its checks gets an up axis and a reason
    const SUpChoice up = ChooseUpAxis(path, mesh);
    if (up.sUp.iIndex < 0 || up.sUp.iIndex > 2 || (up.sUp.iSign != 1 && up.sUp.iSign != -1) ||
        up.sWhy.empty())
      Broken("no up axis for an accepted mesh: " + up.sWhy);
  }
  Count(path, ext + 1, ok, error, data, size);
  return 0;
}
