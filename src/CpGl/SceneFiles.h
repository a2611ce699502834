// The scene's files read, checked and expanded without OpenGL, so that it can
// happen on a thread of its own while the window opens. What would be printed
// is kept as text, for the loader to print where it stands in its order.
#ifndef VANTREL_SCENEFILES_H
#define VANTREL_SCENEFILES_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Clusters.h"
#include "GeometryCompiler.h"
#include "WholeFile.h"
#include "WorldFile.h"

// SDL 1.2's or SDL 2's, whichever the program links: the renderer is built
// once for each (vantrel_render, vantrel_render_sdl2), the rest of it never
// looks inside.
struct SDL_Surface;

// The scene's large arrays, taken before anything is built: a scene too large
// for memory is refused whole, as a bad file is, and leaves an empty scene.
struct SSceneArrays {
  GLuint* pIndices;
  SCornerArrays sCorners;
};

struct SSceneFiles {
  // tex2.bmp's bytes, when it could be read (SDL decodes them on the thread
  // that opened the window: it is not to run beside SDL's set-up). sImageText
  // is what its reading printed ("" or one line).
  SWholeFile sImageFile;
  bool bImageRead = false;
  std::string sImageText;

  // World.obj. Whichever step failed left its line in sWorldText; the steps
  // after it did not run.
  SWholeFile sFile;
  SWorldView sWorld{};
  bool bWorldRead = false;
  bool bAllocated = false;
  SSceneArrays sArrays{nullptr, {nullptr, nullptr, nullptr}};
  unsigned long lZeroNormals = 0;   // triangles with no area, met by the expansion
  std::vector<SCluster> vClusters;  // of the expanded corners
  std::string sWorldText;

  SSceneFiles() = default;
  SSceneFiles(const SSceneFiles&) = delete;
  SSceneFiles& operator=(const SSceneFiles&) = delete;
  ~SSceneFiles();  // frees what the loader did not take
};

// The bytes the index and per-corner arrays of `corners` corners take.
uint64_t SceneArrayBytes(uint64_t corners);

// Frees the arrays and leaves the record empty.
void ReleaseSceneArrays(SSceneArrays& arrays);

// The line that refuses a scene too large for memory, `needs` bytes.
std::string NotEnoughMemoryLine(uint64_t triangles, uint64_t needs);

// Whether `bytes` more fit under the address-space limit (ulimit -v) on top
// of what is mapped now: always without a limit, never when what is mapped
// cannot be read.
bool AddressSpaceHasRoomFor(uint64_t bytes);

// What the window and its OpenGL context take as they open
// (kStartUpReserveBytes and kStartUpReservePerCoreBytes for this machine).
uint64_t StartUpReserve();

// Whether the driver has room for the expanded scene in `files`: its copy of
// the per-corner arrays (none when the buffers keep them in place) and
// kSceneDrawReserveBytes. When it has not, `text` gets the line that
// refuses the scene.
bool DriverHasRoomForScene(const SSceneFiles& files, bool inPlace, std::string& text);

// Reads tex2.bmp, then World.obj: read, checked, arrays taken, expanded
// into the per-corner arrays (the file's bytes are then freed) and grouped
// into clusters. Stops between
// steps once `stop` is set.
void ReadSceneFiles(SSceneFiles& files, const std::atomic<bool>& stop);

// Reads the BMP file `name` whole. `text` gets the line a refused file
// prints ("" when it is missing or read).
bool ReadImageBytes(const char* name, SWholeFile& file, std::string& text);

// The image SDL decodes from a file's bytes, or null.
SDL_Surface* DecodeImage(const SWholeFile& file);

// Makes the image texture from a decoded image (consumed), printing the
// lines LoadTexture prints once the file is read.
GLuint MakeImageTexture(GLuint x, GLuint y, const char* name, SDL_Surface* image);

// The preload started by StartScenePreload, once it has finished; null when
// none was started. The caller owns it.
std::unique_ptr<SSceneFiles> TakeScenePreload();

#endif
