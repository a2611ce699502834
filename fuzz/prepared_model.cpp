// Fuzzes the reading of Prepared.bin, model mode's drawn arrays kept beside
// a cached World.obj, and of ShadowMap.bin, its first shadow map: whatever the file holds, it is refused or
// read into arrays the renderer can rely on (every index names a vertex, every number finite, the placement
// sound), without reading outside them or allocating more than the file's size accounts for. The key the
// reader compares is taken from the input itself, so that the fuzzer gets past it.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelScene.h"
#include "PreparedModel.h"

namespace {

// Where the key lies in the file: after the 8-byte magic and the byte-order word.
const size_t kKeyAt = 16;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "prepared_model: %s\n", what);
  std::abort();
}

std::string gDir;

void Cleanup() {
  unlink((gDir + "/" + kPreparedFileName).c_str());
  unlink((gDir + "/" + kShadowMapFileName).c_str());
  rmdir(gDir.c_str());
}

const std::string& Folder() {
  if (gDir.empty()) {
    std::string pattern =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/prepared_model-XXXXXX";
    if (!mkdtemp(&pattern[0])) Broken("no temporary folder");
    gDir = pattern;
    std::atexit(Cleanup);
  }
  return gDir;
}

bool Finite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void CheckRead(const SModelPrepared& p, bool ground) {
  const SModelGeometry& g = p.sGeometry;
  if (g.qwCorners != g.qwModelCorners + (ground ? 6 : 0) ||
      g.qwModelCorners != 3 * (uint64_t)p.sScene.lTriangles)
    Broken("corner counts disagree");
  if (g.qwVertices == 0 || g.qwVertices > g.qwCorners) Broken("vertex count out of range");
  for (uint64_t c = 0; c < g.qwCorners; ++c)
    if (g.pIndices[c] >= g.qwVertices) Broken("an index past the vertices");
  for (uint64_t v = 0; v < g.qwVertices; ++v)
    if (!Finite(g.pPositions[v]) || !Finite(g.pNormals[v])) Broken("a vertex or normal not finite");
  for (uint64_t v = 0; g.pTexCoords1 && v < g.qwVertices; ++v)
    if (!std::isfinite(g.pTexCoords1[v].u) || !std::isfinite(g.pTexCoords1[v].v))
      Broken("second texture coordinates not finite");
  for (uint64_t v = 0; g.pTangents && v < g.qwVertices; ++v)
    for (float f : g.pTangents[v].fXyzw)
      if (!std::isfinite(f)) Broken("a tangent not finite");
  if (p.sScene.vFramingPoints.empty()) Broken("nothing to frame");
  for (const Vector3f& f : p.sScene.vFramingPoints)
    if (!Finite(f)) Broken("a framing point not finite");
  if (!(p.sScene.fRadius > 0) || !std::isfinite(p.sScene.fRadius)) Broken("a radius that is not positive");
}

// The same input as the kept shadow map, its key and light taken from it.
void ReadAsShadowMap(const unsigned char* data, size_t size) {
  const std::string path = Folder() + "/" + kShadowMapFileName;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) Broken("cannot write");
  SPreparedKey key;
  SLightObject light;
  std::memset(&light, 0, sizeof light);
  if (size >= kKeyAt + sizeof key.qwFields + sizeof light) {
    std::memcpy(key.qwFields, data + kKeyAt, sizeof key.qwFields);
    std::memcpy(&light, data + kKeyAt + sizeof key.qwFields, sizeof light);
  }
  std::vector<unsigned char> rgba;
  const int read = ReadKeptShadowMap(Folder(), key, light, rgba);
  if (read && rgba.size() != 4 * (size_t)kShadowMapSize * kShadowMapSize) Broken("a map of another size");
  if (!read && !rgba.empty()) Broken("a refused map left texels behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  ReadAsShadowMap(data, size);
  const std::string path = Folder() + "/" + kPreparedFileName;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) Broken("cannot write");
  SPreparedKey key;
  if (size >= kKeyAt + sizeof key.qwFields) std::memcpy(key.qwFields, data + kKeyAt, sizeof key.qwFields);
  SModelPrepared prepared;
  if (ReadPreparedModel(Folder(), key, prepared)) {
    CheckRead(prepared, key.qwFields[10] != 0);
    ReleaseModelGeometry(prepared.sGeometry);
  } else if (prepared.sGeometry.pPositions || !prepared.sScene.vFramingPoints.empty()) {
    Broken("a refused file left arrays behind");
  }
  return 0;
}
