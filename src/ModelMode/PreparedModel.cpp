// Prepared.bin: a header (what it was made from, the counts, the placement),
// then the framing points, positions, texture coordinates, normals, colours,
// second texture coordinates and tangents (each when the model has them)
// and indices, each array whole, in this
// host's byte order. ShadowMap.bin: a header (the same files' key, the
// light, the size), then the map's RGBA texels. They are this machine's
// cache, never sent elsewhere: a file from another layout or host is
// refused by its header. A viewer killed while writing leaves its
// temporary file (.NAME-PID-N) in the folder, unlocked: vantrel-view's next
// run removes it.
#include "PreparedModel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Config.h"
#include "StartTimings.h"
#include "WholeFile.h"

namespace {

// The last byte counts the layouts: a file of another is built again, never misread.
const char kMagic[8] = {'V', 'N', 'T', 'P', 'R', 'E', 'P', '5'};  // 5: vertex colours sRGB
const uint64_t kByteOrder = 0x0102030405060708ull;

const uint64_t kHasColours = 1, kHasLooks = 2, kUsesTexCoords = 4, kHasTexCoords1 = 8, kHasTangents = 16;
const uint64_t kKnownFlags = kHasColours | kHasLooks | kUsesTexCoords | kHasTexCoords1 | kHasTangents;

struct SPreparedHeader {
  char cMagic[8];
  uint64_t qwByteOrder;
  uint64_t qwKey[11];
  uint64_t qwTriangles;    // the world file's, for Materials.bin's check
  uint64_t qwTexVertices;  // likewise
  uint64_t qwVertices;
  uint64_t qwModelCorners;
  uint64_t qwCorners;
  uint64_t qwFramingPoints;
  uint64_t qwFlags;
  float fBox[6];
  double fRadius;
  double fGroundReach;
};
static_assert(std::is_trivially_copyable<SPreparedHeader>::value, "written as bytes");
static_assert(sizeof(Vector3f) == 12 && sizeof(Vector2f) == 8 && sizeof(STangent) == 16,
              "arrays written as bytes");

std::string PreparedPath(const std::string& folder) { return folder + "/" + kPreparedFileName; }

void PutIdentity(const struct stat& st, uint64_t* fields) {
  fields[0] = (uint64_t)st.st_size;
  fields[1] = (uint64_t)st.st_mtim.tv_sec;
  fields[2] = (uint64_t)st.st_mtim.tv_nsec;
  fields[3] = (uint64_t)st.st_ino;
  fields[4] = (uint64_t)st.st_dev;
}

int ReadAll(int fd, void* into, uint64_t bytes) {
  unsigned char* at = (unsigned char*)into;
  while (bytes > 0) {
    const ssize_t got = read(fd, at, (size_t)std::min<uint64_t>(bytes, 1u << 30));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    at += got;
    bytes -= (uint64_t)got;
  }
  return 1;
}

bool AllFinite(const float* values, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

uint64_t VertexBytes(uint64_t flags) {
  return sizeof(Vector3f) + sizeof(Vector2f) + sizeof(Vector3f) + (flags & kHasColours ? 4 : 0) +
         (flags & kHasTexCoords1 ? sizeof(Vector2f) : 0) + (flags & kHasTangents ? sizeof(STangent) : 0);
}

// The counts agree with each other, with the key and with the file's size,
// before anything is allocated by them.
bool CountsHold(const SPreparedHeader& h, uint64_t fileBytes) {
  const bool ground = h.qwKey[10] != 0;
  if (h.qwTriangles == 0 || h.qwTriangles > (uint64_t)INT32_MAX || h.qwTexVertices > UINT32_MAX) return false;
  if (h.qwModelCorners != 3 * h.qwTriangles || h.qwCorners != h.qwModelCorners + (ground ? 6 : 0))
    return false;
  if (h.qwVertices == 0 || h.qwVertices > h.qwCorners) return false;
  if (h.qwFramingPoints == 0 || h.qwFramingPoints > h.qwModelCorners) return false;
  if (h.qwFlags & ~kKnownFlags) return false;
  const uint64_t bytes = sizeof h + sizeof(Vector3f) * h.qwFramingPoints +
                         VertexBytes(h.qwFlags) * h.qwVertices + sizeof(GLuint) * h.qwCorners;
  return bytes == fileBytes;
}

bool PlacementHolds(const SPreparedHeader& h) {
  if (!AllFinite(h.fBox, 6) || !std::isfinite(h.fRadius) || !std::isfinite(h.fGroundReach)) return false;
  for (int k = 0; k < 3; ++k)
    if (h.fBox[k] > h.fBox[3 + k]) return false;
  return h.fRadius > 0 && h.fGroundReach >= 0;
}

template <typename T>
T* Take(uint64_t count) {
  return new (std::nothrow) T[count];
}

// The arrays of `h`'s counts, as BuildModelGeometry makes them (so that
// ReleaseModelGeometry and the renderer free them alike).
bool TakeArrays(const SPreparedHeader& h, SModelGeometry& g) {
  g.qwVertices = h.qwVertices;
  g.qwModelCorners = h.qwModelCorners;
  g.qwCorners = h.qwCorners;
  g.pPositions = Take<Vector3f>(h.qwVertices);
  g.pTexCoords = Take<Vector2f>(h.qwVertices);
  g.pNormals = Take<Vector3f>(h.qwVertices);
  g.pIndices = Take<GLuint>(h.qwCorners);
  if (h.qwFlags & kHasColours) g.pColours = (const unsigned char*)Take<uint32_t>(h.qwVertices);
  if (h.qwFlags & kHasTexCoords1) g.pTexCoords1 = Take<Vector2f>(h.qwVertices);
  if (h.qwFlags & kHasTangents) g.pTangents = Take<STangent>(h.qwVertices);
  return g.pPositions && g.pTexCoords && g.pNormals && g.pIndices &&
         (g.pColours || !(h.qwFlags & kHasColours)) && (g.pTexCoords1 || !(h.qwFlags & kHasTexCoords1)) &&
         (g.pTangents || !(h.qwFlags & kHasTangents));
}

int ReadArrays(int fd, const SPreparedHeader& h, SModelPrepared& prepared) {
  SModelGeometry& g = prepared.sGeometry;
  std::vector<Vector3f>& framing = prepared.sScene.vFramingPoints;
  framing.resize(h.qwFramingPoints);
  const uint64_t v = h.qwVertices;
  if (!ReadAll(fd, framing.data(), sizeof(Vector3f) * framing.size()) ||
      !ReadAll(fd, g.pPositions, sizeof(Vector3f) * v) || !ReadAll(fd, g.pTexCoords, sizeof(Vector2f) * v) ||
      !ReadAll(fd, g.pNormals, sizeof(Vector3f) * v) ||
      (g.pColours && !ReadAll(fd, (void*)g.pColours, 4 * v)) ||
      (g.pTexCoords1 && !ReadAll(fd, g.pTexCoords1, sizeof(Vector2f) * v)) ||
      (g.pTangents && !ReadAll(fd, g.pTangents, sizeof(STangent) * v)) ||
      !ReadAll(fd, g.pIndices, sizeof(GLuint) * h.qwCorners))
    return 0;
  for (uint64_t i = 0; i < h.qwCorners; ++i)
    if (g.pIndices[i] >= v) return 0;
  return AllFinite(&framing[0].x, 3 * framing.size()) && AllFinite(&g.pPositions[0].x, 3 * v) &&
         AllFinite(&g.pTexCoords[0].u, 2 * v) && AllFinite(&g.pNormals[0].x, 3 * v) &&
         (!g.pTexCoords1 || AllFinite(&g.pTexCoords1[0].u, 2 * v)) &&
         (!g.pTangents || AllFinite(g.pTangents[0].fXyzw, 4 * v));
}

int ReadLooks(const std::string& folder, const SPreparedHeader& h, SModelLooks& looks) {
  looks = SModelLooks();
  if (!(h.qwFlags & kHasLooks)) return 1;
  looks.bFound = true;
  looks.bTexCoords = (h.qwFlags & kUsesTexCoords) != 0;
  std::string error;
  return ReadMaterialsFile(folder, h.qwTriangles, h.qwTexVertices, looks.sMaterials, error);
}

// A new file beside NAME, made as the scene's other files are: 0644 less
// the umask (mkstemp would make it 0600). It is held locked until it is
// renamed or removed: one left by a viewer killed while writing it is free,
// and vantrel-view's next run removes it (TidyCache).
int CreateTemporary(const std::string& folder, const char* name, std::string& path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    path = folder + "/." + name + "-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      unlink(path.c_str());
      return -1;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Renames the temporary file to `path` when it was written whole, otherwise
// removes it, then closes it (letting its lock go). Not synced first: a
// kept file is a cache, refused by its checks when a crash leaves it torn.
bool FinishTemporary(int fd, bool written, const std::string& temporary, const std::string& path) {
  const bool ok = written && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return close(fd) == 0 && ok;
}

// ShadowMap.bin's header: what the map was drawn from and its size; the
// RGBA texels follow, as the render target holds them.
struct SShadowHeader {
  char cMagic[8];
  uint64_t qwByteOrder;
  uint64_t qwKey[11];
  SLightObject sLight;
  uint32_t dwWidth;
  uint32_t dwHeight;
};
static_assert(std::is_trivially_copyable<SShadowHeader>::value, "written as bytes");

const char kShadowMagic[8] = {'V', 'N', 'T', 'S', 'H', 'A', 'D', '1'};

// Zeroed first, so that padding compares equal.
SShadowHeader ShadowHeader(const SPreparedKey& key, const SLightObject& light) {
  SShadowHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.cMagic, kShadowMagic, sizeof kShadowMagic);
  h.qwByteOrder = kByteOrder;
  std::memcpy(h.qwKey, key.qwFields, sizeof h.qwKey);
  std::memcpy(&h.sLight, &light, sizeof light);
  h.dwWidth = h.dwHeight = (uint32_t)kShadowMapSize;
  return h;
}

void PutPlacement(const SModelScene& scene, SPreparedHeader& h) {
  std::memcpy(h.fBox, scene.sBox.fMin, sizeof scene.sBox.fMin);
  std::memcpy(h.fBox + 3, scene.sBox.fMax, sizeof scene.sBox.fMax);
  h.fRadius = scene.fRadius;
  h.fGroundReach = scene.fGroundReach;
}

void TakePlacement(const SPreparedHeader& h, SModelScene& scene) {
  std::memcpy(scene.sBox.fMin, h.fBox, sizeof scene.sBox.fMin);
  std::memcpy(scene.sBox.fMax, h.fBox + 3, sizeof scene.sBox.fMax);
  scene.fRadius = h.fRadius;
  scene.fGroundReach = h.fGroundReach;
  scene.lTriangles = (long)h.qwTriangles;
}

}  // namespace

bool PreparedKeyOf(const std::string& folder, bool ground, SPreparedKey& key) {
  key = SPreparedKey();
  struct stat st;
  if (stat((folder + "/World.obj").c_str(), &st) != 0) return false;
  PutIdentity(st, key.qwFields);
  if (stat((folder + "/Materials.bin").c_str(), &st) == 0) {
    PutIdentity(st, key.qwFields + 5);
    key.qwFields[5] = (uint64_t)st.st_size + 1;  // the size, and 0 for no file
  }
  key.qwFields[10] = ground ? 1 : 0;
  return true;
}

int ReadPreparedModel(const std::string& folder, const SPreparedKey& key, SModelPrepared& prepared) {
  const int fd = open(PreparedPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  SPreparedHeader h;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &h, sizeof h) &&
            std::memcmp(h.cMagic, kMagic, sizeof kMagic) == 0 && h.qwByteOrder == kByteOrder &&
            std::memcmp(h.qwKey, key.qwFields, sizeof h.qwKey) == 0 && CountsHold(h, (uint64_t)st.st_size) &&
            PlacementHolds(h);
  ok = ok && TakeArrays(h, prepared.sGeometry) && ReadArrays(fd, h, prepared) &&
       ReadLooks(folder, h, prepared.sLooks);
  close(fd);
  if (!ok) {
    ReleaseModelGeometry(prepared.sGeometry);
    prepared.sScene = SModelScene();
    prepared.sLooks = SModelLooks();
    return 0;
  }
  TakePlacement(h, prepared.sScene);
  EndStep("prepared");
  return 1;
}

int WritePreparedModel(const std::string& folder, const SPreparedKey& key, const SModelPrepared& prepared) {
  const SModelGeometry& g = prepared.sGeometry;
  const std::vector<Vector3f>& framing = prepared.sScene.vFramingPoints;
  if (!g.pPositions || framing.empty()) return 0;
  SPreparedHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.cMagic, kMagic, sizeof kMagic);
  h.qwByteOrder = kByteOrder;
  std::memcpy(h.qwKey, key.qwFields, sizeof h.qwKey);
  h.qwTriangles = (uint64_t)prepared.sScene.lTriangles;
  h.qwTexVertices = prepared.qwTexVertices;
  h.qwVertices = g.qwVertices;
  h.qwModelCorners = g.qwModelCorners;
  h.qwCorners = g.qwCorners;
  h.qwFramingPoints = framing.size();
  h.qwFlags = (g.pColours ? kHasColours : 0) | (prepared.sLooks.bFound ? kHasLooks : 0) |
              (prepared.sLooks.bTexCoords ? kUsesTexCoords : 0) | (g.pTexCoords1 ? kHasTexCoords1 : 0) |
              (g.pTangents ? kHasTangents : 0);
  PutPlacement(prepared.sScene, h);

  std::string temporary;
  const int fd = CreateTemporary(folder, kPreparedFileName, temporary);
  if (fd < 0) return 0;
  const uint64_t v = g.qwVertices;
  bool ok = WriteWhole(fd, &h, sizeof h) &&
            WriteWhole(fd, framing.data(), sizeof(Vector3f) * framing.size()) &&
            WriteWhole(fd, g.pPositions, sizeof(Vector3f) * v) &&
            WriteWhole(fd, g.pTexCoords, sizeof(Vector2f) * v) &&
            WriteWhole(fd, g.pNormals, sizeof(Vector3f) * v) &&
            (!g.pColours || WriteWhole(fd, g.pColours, 4 * v)) &&
            (!g.pTexCoords1 || WriteWhole(fd, g.pTexCoords1, sizeof(Vector2f) * v)) &&
            (!g.pTangents || WriteWhole(fd, g.pTangents, sizeof(STangent) * v)) &&
            WriteWhole(fd, g.pIndices, sizeof(GLuint) * g.qwCorners);
  ok = FinishTemporary(fd, ok, temporary, PreparedPath(folder));
  EndStep("keep-prepared");
  return ok ? 1 : 0;
}

int ReadKeptShadowMap(const std::string& folder, const SPreparedKey& key, const SLightObject& light,
                      std::vector<unsigned char>& rgba) {
  const SShadowHeader want = ShadowHeader(key, light);
  const int fd =
      open((folder + "/" + kShadowMapFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  SShadowHeader h;
  const uint64_t bytes = 4 * (uint64_t)want.dwWidth * want.dwHeight;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_size == sizeof h + bytes &&
            ReadAll(fd, &h, sizeof h) && std::memcmp(&h, &want, sizeof h) == 0;
  if (ok) rgba.assign(bytes, 0);
  ok = ok && ReadAll(fd, rgba.data(), bytes);
  close(fd);
  if (!ok) rgba.clear();
  EndStep("kept-shadow-map");
  return ok ? 1 : 0;
}

int WriteKeptShadowMap(const std::string& folder, const SPreparedKey& key, const SLightObject& light,
                       const std::vector<unsigned char>& rgba) {
  const SShadowHeader h = ShadowHeader(key, light);
  if (rgba.size() != 4 * (uint64_t)h.dwWidth * h.dwHeight) return 0;
  std::string temporary;
  const int fd = CreateTemporary(folder, kShadowMapFileName, temporary);
  if (fd < 0) return 0;
  const bool ok = WriteWhole(fd, &h, sizeof h) && WriteWhole(fd, rgba.data(), rgba.size());
  return FinishTemporary(fd, ok, temporary, folder + "/" + kShadowMapFileName) ? 1 : 0;
}
