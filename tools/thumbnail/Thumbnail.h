// vantrel-thumbnail's parts: the command line, and the thumbnail itself (the
// model converted into a private scene folder and drawn headless by the
// viewer's model mode, under a time and a memory limit).
// Functions return 1 on success and 0 on failure with `error` set to one line.
#ifndef VANTREL_THUMBNAIL_H
#define VANTREL_THUMBNAIL_H

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

// The viewer and the converter it runs (Locate.h).
struct SInstall;

extern const char* const kThumbnailProgram;

struct SThumbnailOptions {
  int iSize = 0;
  std::string sInput;
  std::string sOutput;  // a PNG
};

// kThumbParseRun to go on, kThumbParseDone after --help or --version,
// kThumbParseError with `error` set.
enum EThumbParse { kThumbParseRun, kThumbParseDone, kThumbParseError };
EThumbParse ParseThumbnailCommandLine(int argc, char** argv, SThumbnailOptions& options, std::string& error);

// Holds the whole run (this process and the programs it starts) to
// kThumbnailMemoryBytes of address space and starts its clock.
void LimitRun();

// The most triangles a thumbnail `side` pixels square is drawn with:
// kThumbnailTrianglesPerPixel for each of its pixels, at most
// kThumbnailTriangleBudget.
uint64_t ThumbnailTriangleBudget(int side);

// Simplifies the scene the converter made in `dir` (World.obj, and
// Materials.bin when the model has looks) to at most `budget` triangles
// when it has more, keeping each triangle's material and each vertex's
// texture coordinates, colour, normal and tangent, and writes it back; a
// smaller model is left as it is. Gives up (returns 0) when `stop` is set.
int SimplifyForThumbnail(const std::string& dir, uint64_t budget, const volatile sig_atomic_t& stop,
                         std::string& error);

// Writes the thumbnail; on any failure, the time limit or a signal, nothing
// is left behind (no output, no temporary folder).
int MakeThumbnail(const SInstall& programs, const SThumbnailOptions& options, std::string& error);

#endif
