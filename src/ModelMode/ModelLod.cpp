// The lighter copy drawn while the view moves (ModelLod.h). Each part is
// taken out on its own vertices, welded by position, and simplified: by
// meshopt_simplify, which collapses the edges that change the shape least,
// with the borders locked where other materials meet them, or, for parts
// too large for it to finish soon (kModelLodCarefulTriangles), and for
// what it cannot bring within the share, by meshopt_simplifySloppy, which
// keeps one vertex of each cell of a grid.
#include "ModelLod.h"

#include <malloc.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>

#include "Config.h"

namespace {

const uint32_t kNone = UINT32_MAX;
const float kAnyError = 1.0f;  // the triangle count alone stops the simplifier

// A part on its own vertices, numbered from 0.
struct SLocalPart {
  std::vector<uint32_t> vIndices;
  std::vector<float> vPositions;
  std::vector<uint32_t> vVertex;  // the shared vertex of each of the part's
};

// `local` is all kNone, and left so.
SLocalPart LocalPart(const float* positions, const SLodPart& part, std::vector<uint32_t>& local) {
  SLocalPart p;
  p.vIndices.resize((size_t)part.lIndexCount);
  for (size_t c = 0; c < p.vIndices.size(); ++c) {
    const uint32_t v = part.pIndices[c];
    if (local[v] == kNone) {
      local[v] = (uint32_t)p.vVertex.size();
      p.vVertex.push_back(v);
      p.vPositions.insert(p.vPositions.end(), positions + 3 * (size_t)v, positions + 3 * (size_t)v + 3);
    }
    p.vIndices[c] = local[v];
  }
  for (uint32_t v : p.vVertex) local[v] = kNone;
  return p;
}

std::vector<uint32_t> Sloppy(const std::vector<uint32_t>& indices, const SLocalPart& p, size_t target) {
  std::vector<uint32_t> out(indices.size());
  out.resize(meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), p.vPositions.data(),
                                    p.vVertex.size(), 12, 3 * target, kAnyError));
  return out;
}

// The part's triangles simplified to at most `target`, as shared vertices.
std::vector<GLuint> SimplifyPart(const float* positions, const SLodPart& part, size_t target, bool locked,
                                 std::vector<uint32_t>& local) {
  const SLocalPart p = LocalPart(positions, part, local);
  const size_t vertices = p.vVertex.size();
  std::vector<uint32_t> welded(p.vIndices.size());
  meshopt_generateShadowIndexBuffer(welded.data(), p.vIndices.data(), p.vIndices.size(), p.vPositions.data(),
                                    vertices, 12, 12);
  std::vector<uint32_t> out;
  if (welded.size() / 3 <= (size_t)kModelLodCarefulTriangles) {
    out.resize(welded.size());
    out.resize(meshopt_simplify(out.data(), welded.data(), welded.size(), p.vPositions.data(), vertices, 12,
                                3 * target, kAnyError, locked ? meshopt_SimplifyLockBorder : 0, nullptr));
  } else {
    out = welded;
  }
  if (out.size() > 3 * target) out = Sloppy(out, p, target);
  // The grid can leave a small part nothing: its first triangles stand in.
  if (out.empty()) out.assign(welded.begin(), welded.begin() + 3 * std::min(target, welded.size() / 3));
  std::vector<GLuint> shared(out.size());
  for (size_t c = 0; c < out.size(); ++c) shared[c] = p.vVertex[out[c]];
  return shared;
}

void GiveBackWorkingMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

uint64_t LodTriangleBudget(int width, int height) {
  return (uint64_t)((double)std::max(1, width) * std::max(1, height) * kModelLodTrianglesPerPixel);
}

uint64_t WholeWhileMovingTriangles(int width, int height) {
  return (uint64_t)((double)std::max(1, width) * std::max(1, height) *
                    kModelWholeWhileMovingTrianglesPerPixel);
}

std::vector<std::vector<GLuint>> SimplifyParts(const float* positions, uint64_t vertices,
                                               const std::vector<SLodPart>& parts, uint64_t budget) {
  uint64_t total = 0;
  for (const SLodPart& part : parts) total += (uint64_t)part.lIndexCount / 3;
  if (total <= budget || parts.empty()) return {};
  try {
    std::vector<uint32_t> local(vertices, kNone);
    std::vector<std::vector<GLuint>> light(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
      const SLodPart& part = parts[k];
      const uint64_t triangles = (uint64_t)part.lIndexCount / 3;
      const uint64_t share = std::max(std::min(triangles, (uint64_t)kModelLodPartTriangles),
                                      (uint64_t)((double)budget * triangles / total));
      if (triangles <= share)
        light[k].assign(part.pIndices, part.pIndices + 3 * triangles);
      else
        light[k] = SimplifyPart(positions, part, (size_t)share, parts.size() > 1, local);
    }
    return light;
  } catch (const std::bad_alloc&) {
    return {};  // no copy: the full model is drawn while moving too
  }
}

CModelLod::~CModelLod() {
  if (thMaking.joinable()) thMaking.join();
}

void CModelLod::Start(const CCpGl& gl, int modelObjects, int width, int height) {
  if (thMaking.joinable() || modelObjects < 1 || !gl.pVertexArray) return;
  vFull.clear();
  qwFullTriangles = 0;
  for (int k = 0; k < modelObjects; ++k) {
    const SGraphicObject& object = gl.pGraphicObjectArray[k];
    if (object.dwPrimitive != GL_TRIANGLES) return;
    vFull.push_back(SLodPart{object.pIndexArray, object.iIndexCount});
    qwFullTriangles += (uint64_t)object.iIndexCount / 3;
  }
  const uint64_t budget = LodTriangleBudget(width, height);
  if (qwFullTriangles <= budget) return;
  if (qwFullTriangles <= WholeWhileMovingTriangles(width, height)) {
    qwLightTriangles = qwFullTriangles;  // the copy is the model itself
    bReady = true;
    return;
  }
  const float* positions = &gl.pVertexArray[0].x;
  const uint64_t vertices = (uint64_t)gl.lVertexCount;
  try {
    thMaking = std::thread([this, positions, vertices, budget] {
      std::vector<std::vector<GLuint>> light = SimplifyParts(positions, vertices, vFull, budget);
      // Model mode keeps freed memory in its heap for its next array: the
      // simplifier's working arrays (80-110 MB at a million triangles) are
      // given back instead.
      GiveBackWorkingMemory();
      if (light.size() != vFull.size()) return;
      uint64_t triangles = 0;
      for (const std::vector<GLuint>& part : light) triangles += part.size() / 3;
      vLight.swap(light);
      qwLightTriangles = triangles;
      bReady = true;
    });
  } catch (const std::system_error&) {
    // No thread: no copy.
  }
}

void CModelLod::Stop(CCpGl& gl) {
  Use(gl, false);
  if (thMaking.joinable()) thMaking.join();
  bReady = false;
  vLight.clear();
  vFull.clear();
}

bool CModelLod::Use(CCpGl& gl, bool light) {
  light = light && Ready();
  if (light == bInUse) return false;
  const bool copy = light && !vLight.empty();
  for (size_t k = 0; k < vFull.size(); ++k) {
    SGraphicObject& object = gl.pGraphicObjectArray[k];
    object.pIndexArray = copy ? vLight[k].data() : const_cast<GLuint*>(vFull[k].pIndices);
    object.iIndexCount = copy ? (long)vLight[k].size() : vFull[k].lIndexCount;
  }
  bInUse = light;
  return true;
}
