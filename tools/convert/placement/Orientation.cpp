// --up and --front: turning a model so that its up is +y and its front +z.
#include "Placement.h"

int ParseAxis(const std::string& text, SAxis& axis) {
  std::string t = text;
  int sign = 1;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    sign = t[0] == '-' ? -1 : 1;
    t = t.substr(1);
  }
  if (t.size() != 1) return 0;
  const char c = (char)(t[0] | 0x20);
  if (c < 'x' || c > 'z') return 0;
  axis = {c - 'x', sign};
  return 1;
}

namespace {

// Each `stride` values' first three become (sign[k] * old[from[k]]).
void TurnByAxes(const int from[3], const float sign[3], size_t stride, std::vector<float>& values) {
  for (size_t i = 0; i + 2 < values.size(); i += stride) {
    const float p[3] = {values[i], values[i + 1], values[i + 2]};
    for (int k = 0; k < 3; ++k) values[i + k] = sign[k] * p[from[k]];
  }
}

}  // namespace

SAxis DefaultFront(SAxis up) {
  if (up.iIndex == 2) return {1, -up.iSign};
  return {2, 1};
}

int OrientModel(SAxis up, SAxis front, SWorldMesh& mesh, std::string& error) {
  if (up.iIndex == front.iIndex) {
    error = "the up and front axes must be different axes";
    return 0;
  }
  // Rows of the rotation: new x = up x front, new y = up, new z = front; a
  // right-handed frame, so windings keep their sense. Each row is a whole
  // axis, so each new coordinate is an old one, perhaps negated: the floats
  // move as they are.
  int u[3] = {0, 0, 0}, f[3] = {0, 0, 0};
  u[up.iIndex] = up.iSign;
  f[front.iIndex] = front.iSign;
  const int r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
  const int* rows[3] = {r, u, f};
  int from[3];
  float sign[3];
  bool identity = true;
  for (int k = 0; k < 3; ++k) {
    from[k] = rows[k][0] != 0 ? 0 : rows[k][1] != 0 ? 1 : 2;
    sign[k] = (float)rows[k][from[k]];
    identity = identity && from[k] == k && sign[k] > 0;
  }
  if (identity) return 1;
  // Normals and tangents turn as the positions do (a rotation: the inverse
  // transpose is itself, and a tangent's w keeps its side).
  TurnByAxes(from, sign, 3, mesh.vVertices);
  TurnByAxes(from, sign, 3, mesh.vNormals);
  TurnByAxes(from, sign, 4, mesh.vTangents);
  return 1;
}
