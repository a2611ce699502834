// The stage's ground, the flat-colour layout of the model's vertices, and the
// clean-up the viewer needs: no degenerate triangles.
#include <algorithm>
#include <vector>

#include "Placement.h"
#include "Slices.h"
#include "Stage.h"

namespace {

void PushVertex(std::vector<float>& out, float x, float y, float z) { out.insert(out.end(), {x, y, z}); }

// One block of two tiles, as the sample scene's generator lays them: six
// vertices whose places j mod 6 give the coordinates (0,0) (1,1) (0,2) (1,0)
// (0,1) (1,2), so each tile spans the whole texture once.
void AddBlock(float x0, float x1, float z0, float tile, float y, std::vector<float>& vertices,
              std::vector<uint32_t>& indices) {
  const uint32_t first = (uint32_t)(vertices.size() / 3);
  const float z1 = z0 - tile, z2 = z0 - 2 * tile;
  PushVertex(vertices, x0, y, z0);
  PushVertex(vertices, x1, y, z1);
  PushVertex(vertices, x0, y, z2);
  PushVertex(vertices, x1, y, z0);
  PushVertex(vertices, x0, y, z1);
  PushVertex(vertices, x1, y, z2);
  // Counter-clockwise seen from above.
  const uint32_t t[12] = {0, 3, 1, 0, 1, 4, 4, 1, 5, 4, 5, 2};
  for (uint32_t c : t) indices.push_back(first + c);
}

bool IsDegenerate(const float* a, const float* b, const float* c) {
  // The viewer's normal: (b - a) x (c - b), squared length in floats.
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float l = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  return l == 0.0f;
}

}  // namespace

void AddGround(SWorldMesh& mesh) {
  const SStage& s = Stage();
  mesh.bPositionsOnce = false;  // its vertices may lie where the model's do
  // The ground goes after the model, from a place that is a multiple of 6,
  // so that each block's vertices get their coordinates; the places before
  // it repeat the model's last vertex (no bounds change, no triangle uses
  // them). The model's vertices keep their places.
  const size_t modelVertices = mesh.vVertices.size() / 3;
  for (size_t v = modelVertices; v % 6 != 0; ++v) {
    const size_t last = mesh.vVertices.size() - 3;
    PushVertex(mesh.vVertices, mesh.vVertices[last], mesh.vVertices[last + 1], mesh.vVertices[last + 2]);
  }
  for (float x = s.fGroundMin[0]; x < s.fGroundMax[0]; x += s.fTile)
    for (float z = s.fGroundMax[1]; z > s.fGroundMin[1]; z -= 2 * s.fTile)
      AddBlock(x, x + s.fTile, z, s.fTile, s.fBase[1], mesh.vVertices, mesh.vIndices);
  mesh.vTexCoords.clear();
}

void LayOutFlat(SWorldMesh& mesh, size_t modelVertices) {
  const size_t count = mesh.vVertices.size() / 3;
  // Model vertex i moves to place 6 i, whose coordinates are (0, 0); the
  // five places after it hold copies that nothing uses. The ground's
  // vertices (from the first multiple of 6 after the model's) follow the
  // model's, each keeping its place mod 6.
  const size_t groundFrom = std::min(count, (modelVertices + 5) / 6 * 6);
  const size_t groundTo = 6 * modelVertices;
  std::vector<float> out(3 * (groundTo + count - groundFrom));
  const float* in = mesh.vVertices.data();
  float* to = out.data();
  for (size_t v = 0; v < modelVertices; ++v, in += 3)
    for (int copy = 0; copy < 6; ++copy, to += 3) std::copy(in, in + 3, to);
  std::copy(mesh.vVertices.begin() + 3 * groundFrom, mesh.vVertices.end(), out.begin() + 3 * groundTo);
  for (uint32_t& i : mesh.vIndices)
    i = (uint32_t)(i < modelVertices ? 6 * (size_t)i : groundTo + (i - groundFrom));
  mesh.vVertices.swap(out);
  mesh.vTexCoords.clear();
}

namespace {

bool DegenerateTriangle(const SWorldMesh& mesh, size_t t) {
  const float* v = mesh.vVertices.data();
  const uint32_t* i = &mesh.vIndices[t];
  return IsDegenerate(v + 3 * (size_t)i[0], v + 3 * (size_t)i[1], v + 3 * (size_t)i[2]);
}

}  // namespace

uint64_t DropDegenerateTriangles(SWorldMesh& mesh) {
  // Most models have none: they are looked for on every core, and the
  // triangles are moved only from the first.
  size_t kept =
      3 * FirstInSlices(mesh.vIndices.size() / 3, [&](size_t t) { return DegenerateTriangle(mesh, 3 * t); });
  for (size_t t = kept; t + 2 < mesh.vIndices.size(); t += 3) {
    const uint32_t a = mesh.vIndices[t], b = mesh.vIndices[t + 1], c = mesh.vIndices[t + 2];
    if (DegenerateTriangle(mesh, t)) continue;
    if (!mesh.vTriangleMaterials.empty()) mesh.vTriangleMaterials[kept / 3] = mesh.vTriangleMaterials[t / 3];
    mesh.vIndices[kept++] = a;
    mesh.vIndices[kept++] = b;
    mesh.vIndices[kept++] = c;
  }
  const uint64_t dropped = (mesh.vIndices.size() - kept) / 3;
  mesh.vIndices.resize(kept);
  if (!mesh.vTriangleMaterials.empty()) mesh.vTriangleMaterials.resize(kept / 3);
  return dropped;
}
