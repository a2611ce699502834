// Fuzzes model mode's geometry from a world file: whatever ParseWorld
// accepts is stood on the ground, smoothly shaded and joined into vertices
// without reading outside any array, and what comes out is what the
// renderer relies on: every index names a vertex, every normal is of unit
// length or the up default (or, for a point cloud's point without a normal
// of its own, none at all: (0, 0, 0), drawn unlit), and the model stands on
// the ground.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModelGeometry.h"
#include "WorldFile.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "model_geometry: %s\n", what);
  std::abort();
}

void CheckGeometry(const SModelGeometry& g, const SModelScene& scene, bool ground) {
  if (g.qwCorners != g.qwModelCorners + (ground ? 6 : 0)) Broken("corner counts disagree");
  if (g.qwVertices > g.qwCorners) Broken("more vertices than corners");
  for (uint64_t c = 0; c < g.qwCorners; ++c)
    if (g.pIndices[c] >= g.qwVertices) Broken("an index past the vertices");
  for (uint64_t v = 0; v < g.qwVertices; ++v) {
    const Vector3f n = g.pNormals[v];
    const double length = std::sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z);
    const bool unlitPoint = scene.fPointSize > 0 && length == 0;
    if (!(std::fabs(length - 1) < 1e-3) && !unlitPoint) Broken("a normal not of unit length");
    const Vector3f p = g.pPositions[v];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      Broken("a vertex not at a finite place");
  }
  if (g.qwModelCorners > 0 && !(scene.sBox.fMin[1] >= -1e-6 * scene.fRadius))
    Broken("the model sinks below the ground");
  if (!(scene.fRadius > 0)) Broken("a radius that is not positive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::vector<unsigned char> copy(data, data + size);
  SWorldView world;
  std::string error;
  if (!ParseWorld(copy.data(), copy.size(), world, error)) return 0;
  // Beyond this the arrays take more than the fuzzer's memory limit.
  if (world.iTriangleCount > (1 << 20)) return 0;
  for (bool ground : {true, false}) {
    SModelScene scene;
    SModelGeometry geometry;
    if (!BuildModelGeometry(world, ground, scene, geometry, error)) {
      if (error.empty()) Broken("a refusal without a reason");
      continue;
    }
    CheckGeometry(geometry, scene, ground);
    ReleaseModelGeometry(geometry);
  }
  return 0;
}
