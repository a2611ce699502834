// The checks every point-cloud reader ends with, and which extensions are
// read as clouds.
#include <cmath>
#include <strings.h>

#include "Config.h"
#include "PlyFormat.h"
#include "Readers.h"

bool IsPointFormat(const std::string& extension) {
  for (const char* known : {".xyz", ".pts", ".pcd"})
    if (strcasecmp(extension.c_str(), known) == 0) return true;
  return false;
}

int FinishPointCloud(const std::string& path, SWorldMesh& mesh, std::string& error) {
  const uint64_t points = mesh.vVertices.size() / 3;
  if (points == 0) {
    error = path + ": the file holds no points";
    return 0;
  }
  std::string why;
  if (!CheckWorldCounts(points, 0, why)) {
    error = path + ": " + why;
    return 0;
  }
  const float* v = mesh.vVertices.data();
  for (uint64_t p = 0; p < points; ++p, v += 3) {
    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) continue;
    error = path + ": point " + std::to_string(p) + " is not at a finite place (" + ply::NumberText(v[0]) +
            ", " + ply::NumberText(v[1]) + ", " + ply::NumberText(v[2]) + ")";
    return 0;
  }
  mesh.vIndices.clear();
  if (mesh.qwFileVertices == 0) mesh.qwFileVertices = points;
  // Without colours of their own the points take the converter's grey;
  // shown unlit, without normals too, a darker one.
  if (mesh.vColours.empty()) {
    const SWorldMesh plain;
    std::copy(plain.fColour, plain.fColour + 3, mesh.fColour);
    mesh.bColourFound = false;
    if (mesh.vNormals.empty()) {
      std::fill(mesh.fColour, mesh.fColour + 3, kPointCloudGrey);
      mesh.vMaterials = {PlainMaterial(kPointCloudGrey, kPointCloudGrey, kPointCloudGrey)};
    }
  }
  return 1;
}
