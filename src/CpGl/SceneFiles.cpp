// Reading the scene's files off the OpenGL thread, and the thread that does
// it while the window opens.
#include "SceneFiles.h"

#include <malloc.h>

#include <new>
#include <exception>
#include <thread>

#include "Figures.h"
#include "ScenePreload.h"

namespace {

// Reads and checks World.obj: everything is checked before anything is built
// from it. `text` gets the line that says why it fails.
bool ReadWorld(SWholeFile& file, SWorldView& world, std::string& text) {
  std::string error;
  if (!ReadInputFile("World.obj", UINT64_MAX, file, error)) {
    if (error.empty())
      text = "Failed to open file\n";
    else
      text = "Error: World.obj: cannot be read: " + error + "\n";
    return false;
  }
  if (!ParseWorld(file.pBytes.get(), file.qwSize, world, error)) {
    text = error + "\n";
    return false;
  }
  return true;
}

bool AllocateScene(const SWorldView& world, SSceneArrays& arrays, std::string& text) {
  const uint64_t corners = 3 * (uint64_t)world.iTriangleCount;
  arrays.pIndices = new (std::nothrow) GLuint[corners];
  if (arrays.pIndices && AllocateCorners(corners, arrays.sCorners)) return true;
  delete[] arrays.pIndices;
  arrays.pIndices = nullptr;
  const uint64_t needs = corners * sizeof(GLuint) + CornerArrayBytes(corners);
  text = "Error: World.obj: not enough memory for " + FormatCount((uint64_t)world.iTriangleCount) +
         " triangles (needs " + FormatBytes(needs) + ")\n";
  return false;
}

// The geometry is expanded straight from the file's bytes: the indexed mesh
// is never copied into per-vertex arrays. The bytes are freed after, before
// the buffers are filled, which takes as much memory again where the driver
// copies the arrays.
void ExpandWorld(SSceneFiles& files) {
  const SWorldView& world = files.sWorld;
  files.lZeroNormals =
      FillCorners({world.pVertices, world.pIndices, nullptr}, 3 * (unsigned long)world.iTriangleCount,
                  files.sArrays.pIndices, files.sArrays.sCorners);
  files.sFile.pBytes.reset();
  files.bExpanded = true;
  const unsigned long n = 3 * (unsigned long)world.iTriangleCount;
  files.vClusters.resize(ClusterCount(n));
  BuildClusters(&files.sArrays.sCorners.pPositions[0].x, files.sArrays.pIndices, n, files.vClusters.data());
}

// ---- the thread ----

// Made with new and never destroyed: a process that exits during start-up
// (from a library's error handler, say) must not end in std::terminate for
// a thread still joinable.
std::thread* gpPreloadThread = nullptr;
SSceneFiles* gpPreloaded = nullptr;
std::atomic<bool> gbStopPreload(false);

void RunPreload(SSceneFiles* files) { ReadSceneFiles(*files, gbStopPreload); }

}  // namespace

SSceneFiles::~SSceneFiles() {
  delete[] sArrays.pIndices;
  delete[] sArrays.sCorners.pPositions;
  delete[] sArrays.sCorners.pTexCoords;
  delete[] sArrays.sCorners.pNormals;
}

void ReadSceneFiles(SSceneFiles& files, const std::atomic<bool>& stop) {
  files.bImageRead = ReadImageBytes("tex2.bmp", files.sImageFile, files.sImageText);
  if (stop) return;
  files.bWorldRead = ReadWorld(files.sFile, files.sWorld, files.sWorldText);
  if (!files.bWorldRead || stop) return;
  files.bAllocated = AllocateScene(files.sWorld, files.sArrays, files.sWorldText);
  // A scene refused for lack of memory gives its bytes back at once: the
  // window may still be taking its share beside this thread.
  if (!files.bAllocated) files.sFile.pBytes.reset();
  if (files.bAllocated && !stop) ExpandWorld(files);
}

void StartScenePreload() {
  if (gpPreloaded) return;
#ifdef __GLIBC__
  // One heap for every thread: a thread's own heap reserves 64 MiB of address
  // space, which under an address-space limit (ulimit -v) would leave that
  // much less for the scene. The file thread's large arrays come from mmap
  // either way.
  mallopt(M_ARENA_MAX, 1);
#endif
  gpPreloaded = new (std::nothrow) SSceneFiles;
  if (!gpPreloaded) return;
  gbStopPreload = false;
  // A thread that cannot be made leaves the reading to the loader.
  try {
    gpPreloadThread = new std::thread(RunPreload, gpPreloaded);
  } catch (const std::exception&) {
    delete gpPreloaded;
    gpPreloaded = nullptr;
  }
}

std::unique_ptr<SSceneFiles> TakeScenePreload() {
  if (!gpPreloaded) return nullptr;
  gpPreloadThread->join();
  delete gpPreloadThread;
  gpPreloadThread = nullptr;
  std::unique_ptr<SSceneFiles> files(gpPreloaded);
  gpPreloaded = nullptr;
  return files;
}

void DiscardScenePreload() {
  gbStopPreload = true;
  TakeScenePreload();
}
