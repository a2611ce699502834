// Placement of the converted model in the viewer's world: --fit, --scale,
// --translate and --flip-winding.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Config.h"
#include "Placement.h"
#include "Stage.h"

namespace {

struct STransform {
  double dAnchorIn[3];  // the model point that ends up at dAnchorOut (before the translation)
  double dAnchorOut[3];
  double dScale;
  double dYawDeg;  // turn about the vertical through the anchor
};

STransform PlainTransform(const SPlacement& placement) {
  STransform t = {{0, 0, 0}, {0, 0, 0}, placement.fScale, 0.0};
  return t;
}

// The centre of the bounding box's bottom face stands on the stage's base,
// its height or its footprint's diagonal, whichever is larger, becomes the
// stage's size, and the front (+z) turns towards the camera. In double
// precision: a model spanning most of the float range has sides beyond it.
int FitTransform(const SPlacement& placement, const SBounds& b, STransform& t, std::string& error) {
  // The footprint's diagonal counts rather than its sides: the model turns
  // about the vertical to face the camera, and must stay in the light's view
  // whichever way it turns.
  const double width = (double)b.fMax[0] - b.fMin[0], depth = (double)b.fMax[2] - b.fMin[2];
  const double largest = std::max((double)b.fMax[1] - b.fMin[1], std::hypot(width, depth));
  if (!(largest > 0)) {
    error = "--fit needs a model with some extent, but all its vertices lie at one point";
    return 0;
  }
  const SStage& stage = Stage();
  t.dAnchorIn[0] = 0.5 * ((double)b.fMin[0] + b.fMax[0]);
  t.dAnchorIn[1] = b.fMin[1];
  t.dAnchorIn[2] = 0.5 * ((double)b.fMin[2] + b.fMax[2]);
  for (int k = 0; k < 3; ++k) t.dAnchorOut[k] = stage.fBase[k];
  t.dScale = (double)stage.fSize / largest * placement.fScale;
  t.dYawDeg = stage.fFacingDeg;
  return 1;
}

void Transform(const STransform& t, const float translate[3], std::vector<float>& vertices) {
  const double c = std::cos(t.dYawDeg * kPi / 180.0), s = std::sin(t.dYawDeg * kPi / 180.0);
  for (size_t i = 0; i < vertices.size(); i += 3) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = ((double)vertices[i + k] - t.dAnchorIn[k]) * t.dScale;
    const double x = c * p[0] + s * p[2], z = -s * p[0] + c * p[2];
    p[0] = x;
    p[2] = z;
    for (int k = 0; k < 3; ++k) vertices[i + k] = (float)(p[k] + t.dAnchorOut[k] + translate[k]);
  }
}

// Directions (normals, tangents: the first three of each `stride` values)
// turned by the placement's yaw; a uniform scale and a move leave them.
void TurnDirections(const STransform& t, size_t stride, std::vector<float>& values) {
  if (t.dYawDeg == 0.0) return;
  const double c = std::cos(t.dYawDeg * kPi / 180.0), s = std::sin(t.dYawDeg * kPi / 180.0);
  for (size_t i = 0; i + 2 < values.size(); i += stride) {
    const double x = values[i], z = values[i + 2];
    values[i] = (float)(c * x + s * z);
    values[i + 2] = (float)(-s * x + c * z);
  }
}

void FlipWinding(std::vector<uint32_t>& indices) {
  for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

}  // namespace

int ComputeBounds(const SWorldMesh& mesh, SBounds& bounds) {
  if (mesh.vVertices.size() < 3) return 0;
  SBounds b;
  for (int k = 0; k < 3; ++k) b.fMin[k] = b.fMax[k] = mesh.vVertices[k];
  for (size_t i = 0; i < mesh.vVertices.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const float v = mesh.vVertices[i + k];
      if (!std::isfinite(v)) return 0;
      b.fMin[k] = std::min(b.fMin[k], v);
      b.fMax[k] = std::max(b.fMax[k], v);
    }
  bounds = b;
  return 1;
}

int ApplyPlacement(const SPlacement& placement, SWorldMesh& mesh, std::string& error) {
  if (!(placement.fScale > 0) || !std::isfinite(placement.fScale)) {
    error = "the scale must be a positive number, not " + std::to_string(placement.fScale);
    return 0;
  }
  for (float v : placement.fTranslate)
    if (!std::isfinite(v)) {
      error = "the translation must be finite numbers";
      return 0;
    }
  if (!OrientModel(placement.sUp, placement.sFront, mesh, error)) return 0;
  if (placement.bFlipWinding) FlipWinding(mesh.vIndices);
  // Turned by whole axes alone, every coordinate is one it was: nothing
  // more to do or to check.
  const bool moves = placement.bFit || placement.fScale != 1.0f || placement.fTranslate[0] != 0.0f ||
                     placement.fTranslate[1] != 0.0f || placement.fTranslate[2] != 0.0f;
  if (!moves) return 1;
  mesh.bPositionsOnce = false;  // rounding may make two positions one
  SBounds before;
  if (!ComputeBounds(mesh, before)) {
    error = "the model has vertex coordinates that are not finite numbers";
    return 0;
  }

  STransform t = PlainTransform(placement);
  if (placement.bFit && !FitTransform(placement, before, t, error)) return 0;
  Transform(t, placement.fTranslate, mesh.vVertices);
  TurnDirections(t, 3, mesh.vNormals);
  TurnDirections(t, 4, mesh.vTangents);

  SBounds after;
  if (!ComputeBounds(mesh, after)) {
    error = "the placement moves vertices beyond the range of 32-bit floats";
    return 0;
  }
  return 1;
}
