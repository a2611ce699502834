// Reading the scene's files off the OpenGL thread, and the thread that does
// it while the window opens.
#include "SceneFiles.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "Config.h"
#include "ByteSize.h"
#include "NumberText.h"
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

// The clusters' room is taken with the arrays, so that nothing the expansion
// does after them can fail.
bool AllocateScene(const SWorldView& world, SSceneFiles& files, std::string& text) {
  const uint64_t corners = 3 * (uint64_t)world.iTriangleCount;
  SSceneArrays& arrays = files.sArrays;
  arrays.pIndices = new (std::nothrow) GLuint[corners];
  if (arrays.pIndices && AllocateCorners(corners, arrays.sCorners) &&
      ResizeWithoutThrowing(files.vClusters, ClusterCount((unsigned long)corners)))
    return true;
  ReleaseSceneArrays(arrays);
  text = NotEnoughMemoryLine((uint64_t)world.iTriangleCount, SceneArrayBytes(corners));
  return false;
}

// The geometry is expanded straight from the file's bytes: the indexed mesh
// is never copied into per-vertex arrays. The bytes are freed after, before
// the buffers are filled, which takes as much memory again where the driver
// copies the arrays.
void ExpandWorld(SSceneFiles& files) {
  const SWorldView& world = files.sWorld;
  const unsigned long n = 3 * (unsigned long)world.iTriangleCount;
  files.lZeroNormals = FillCorners({world.pVertices, world.pIndices, nullptr}, n, files.sArrays.pIndices,
                                   files.sArrays.sCorners);
  files.sFile.pBytes.reset();
  BuildClusters(&files.sArrays.sCorners.pPositions[0].x, files.sArrays.pIndices, n, files.vClusters.data());
}

// ---- what the reading takes ----

// The bytes World.obj's header says its expansion takes (the index array and
// the per-corner arrays); 0 when the counts cannot be read, as the parse then
// refuses the file before anything is taken.
uint64_t ExpandedBytes(int fd, uint64_t size) {
  unsigned char field[4];
  if (pread(fd, field, 4, 0) != 4) return 0;
  const uint64_t vertices = ReadWorldUint(field);
  if (vertices > INT32_MAX) return 0;
  const uint64_t at = 4 + 12 * vertices;
  if (at + 4 > size || pread(fd, field, 4, (off_t)at) != 4) return 0;
  const uint64_t triangles = ReadWorldUint(field);
  if (triangles > INT32_MAX) return 0;
  return SceneArrayBytes(3 * triangles);
}

// What reading `path` takes: its bytes when it is a regular file of at most
// `maxBytes` (anything else is refused unread), plus, for World.obj, what
// its expansion takes. Only a regular file is opened.
uint64_t ReadingBytes(const char* path, uint64_t maxBytes, bool expands) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const uint64_t size = (uint64_t)status.st_size;
  if (size > maxBytes) return 0;
  if (!expands) return size;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  const uint64_t expanded = ExpandedBytes(fd, size);
  close(fd);
  return size + expanded;
}

// The process's address space now; 0 when it cannot be known.
uint64_t MappedBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return read && pageSize > 0 ? pages * (uint64_t)pageSize : 0;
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

uint64_t SceneArrayBytes(uint64_t corners) { return corners * sizeof(GLuint) + CornerArrayBytes(corners); }

SSceneFiles::~SSceneFiles() { ReleaseSceneArrays(sArrays); }

void ReleaseSceneArrays(SSceneArrays& arrays) {
  delete[] arrays.pIndices;
  delete[] arrays.sCorners.pPositions;
  delete[] arrays.sCorners.pTexCoords;
  delete[] arrays.sCorners.pNormals;
  arrays = SSceneArrays{nullptr, {nullptr, nullptr, nullptr}};
}

std::string NotEnoughMemoryLine(uint64_t triangles, uint64_t needs) {
  return "Error: World.obj: not enough memory for " + FormatCount(triangles) + " triangles (needs " +
         FormatBytes(needs) + ")\n";
}

uint64_t StartUpReserve() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return kStartUpReserveBytes + kStartUpReservePerCoreBytes * (uint64_t)(cores > 0 ? cores : 1);
}

bool AddressSpaceHasRoomFor(uint64_t bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return false;
  return mapped + bytes <= (uint64_t)limit.rlim_cur;
}

bool DriverHasRoomForScene(const SSceneFiles& files, bool inPlace, std::string& text) {
  const uint64_t corners = 3 * (uint64_t)files.sWorld.iTriangleCount;
  const uint64_t driver = (inPlace ? 0 : CornerArrayBytes(corners)) + kSceneDrawReserveBytes;
  if (AddressSpaceHasRoomFor(driver)) return true;
  text = NotEnoughMemoryLine((uint64_t)files.sWorld.iTriangleCount, SceneArrayBytes(corners) + driver);
  return false;
}

void ReadSceneFiles(SSceneFiles& files, const std::atomic<bool>& stop) {
  files.bImageRead = ReadImageBytes("tex2.bmp", files.sImageFile, files.sImageText);
  if (stop) return;
  files.bWorldRead = ReadWorld(files.sFile, files.sWorld, files.sWorldText);
  if (!files.bWorldRead || stop) return;
  files.bAllocated = AllocateScene(files.sWorld, files, files.sWorldText);
  // A scene refused for lack of memory gives its bytes back at once: the
  // window may still be taking its share beside this thread.
  if (!files.bAllocated) files.sFile.pBytes.reset();
  if (files.bAllocated && !stop) ExpandWorld(files);
}

bool SceneFilesFitBesideStartUp() {
  const uint64_t files =
      ReadingBytes("World.obj", UINT64_MAX, true) + ReadingBytes("tex2.bmp", kMaxImageFileBytes, false);
  return AddressSpaceHasRoomFor(StartUpReserve() + files);
}

bool StartUpFitsAddressSpace() { return AddressSpaceHasRoomFor(StartUpReserve()); }

void StartScenePreload() {
  if (gpPreloaded) return;
#ifdef __GLIBC__
  // One heap for every thread, the driver's as well as this one: a thread's
  // own heap reserves 64 MiB of address space, which under an address-space
  // limit (ulimit -v) would leave that much less for the scene. Set whether
  // or not the thread runs, so a start-up takes the same room either way.
  // The large arrays come from mmap either way.
  mallopt(M_ARENA_MAX, 1);
#endif
  // Under a tight address-space limit the loader reads the files after the
  // window is open, as it would without the thread.
  if (!SceneFilesFitBesideStartUp()) return;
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
