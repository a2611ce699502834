// The file's own normals against the model's winding: some exporters write
// normals that point into the model (a terrain whose normals face down
// while its faces face up). Drawn as given, every lit side would be dark;
// the winding is what culling and the up axis already trust, so the
// normals are turned over to agree with it.
#include <cmath>

#include "Placement.h"

namespace {

// How far the corners' normals lean along their faces, each face counted by
// its area: positive where they agree with the winding.
double Agreement(const SWorldMesh& mesh) {
  const std::vector<float>& p = mesh.vVertices;
  const std::vector<float>& n = mesh.vNormals;
  double sum = 0;
  for (size_t t = 0; t + 2 < mesh.vIndices.size(); t += 3) {
    const size_t a = 3 * (size_t)mesh.vIndices[t], b = 3 * (size_t)mesh.vIndices[t + 1],
                 c = 3 * (size_t)mesh.vIndices[t + 2];
    const double u[3] = {p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]};
    const double v[3] = {p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]};
    const double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (size_t corner : {a, b, c}) {
      const double dot = face[0] * n[corner] + face[1] * n[corner + 1] + face[2] * n[corner + 2];
      const double length =
          std::sqrt(n[corner] * n[corner] + n[corner + 1] * n[corner + 1] + n[corner + 2] * n[corner + 2]);
      if (length > 0 && std::isfinite(dot)) sum += dot / length;
    }
  }
  return sum;
}

}  // namespace

bool TurnNormalsToTheirFaces(SWorldMesh& mesh) {
  if (mesh.vNormals.size() != mesh.vVertices.size() || Agreement(mesh) >= 0) return false;
  for (float& v : mesh.vNormals) v = -v;
  // The bitangent, w x (N x T), keeps its direction.
  for (size_t k = 3; k < mesh.vTangents.size(); k += 4) mesh.vTangents[k] = -mesh.vTangents[k];
  return true;
}
