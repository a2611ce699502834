// Model mode's geometry, without OpenGL: World.obj's vertices moved onto
// the ground, shaded with the file's own normals or smoothly, and split
// where a vertex's corners differ in normal, texture coordinates or
// colour; the ground added after them.
#include "ModelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Config.h"
#include "NumberText.h"
#include "PointSpacing.h"
#include "Slices.h"
#include "SmoothNormals.h"
#include "StartTimings.h"

namespace {

// The arrays the renderer will own: the vertices, and an index per corner.
struct SCorners {
  Vector3f* pPositions = nullptr;
  Vector2f* pTexCoords = nullptr;
  Vector3f* pNormals = nullptr;
  uint32_t* pIndices = nullptr;
  uint32_t* pColours = nullptr;     // RGBA bytes, when the model has colours of its own
  Vector2f* pTexCoords1 = nullptr;  // the second texture coordinates, when the model has them
  STangent* pTangents = nullptr;    // when the model has them or a material has a normal texture
};

void ReleaseCorners(SCorners& c) {
  delete[] c.pColours;
  delete[] c.pTexCoords1;
  delete[] c.pTangents;
  delete[] c.pPositions;
  delete[] c.pTexCoords;
  delete[] c.pNormals;
  delete[] c.pIndices;
  c = SCorners();
}

// Room for `vertices` vertices and `corners` indices.
// Which of the arrays that not every model has are taken.
struct SOptional {
  bool bColours = false;
  bool bTexCoords1 = false;
  bool bTangents = false;
};

bool TakeCorners(uint64_t vertices, uint64_t corners, const SOptional& optional, SCorners& c) {
  c.pPositions = new (std::nothrow) Vector3f[vertices];
  c.pTexCoords = new (std::nothrow) Vector2f[vertices];
  c.pNormals = new (std::nothrow) Vector3f[vertices];
  c.pIndices = new (std::nothrow) uint32_t[corners];
  if (optional.bColours) c.pColours = new (std::nothrow) uint32_t[vertices];
  if (optional.bTexCoords1) c.pTexCoords1 = new (std::nothrow) Vector2f[vertices];
  if (optional.bTangents) c.pTangents = new (std::nothrow) STangent[vertices];
  if (c.pPositions && c.pTexCoords && c.pNormals && c.pIndices && (c.pColours || !optional.bColours) &&
      (c.pTexCoords1 || !optional.bTexCoords1) && (c.pTangents || !optional.bTangents))
    return true;
  ReleaseCorners(c);
  return false;
}

bool Finite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Vector3f FileVertex(const SWorldView& world, uint32_t j) {
  Vector3f p;
  std::memcpy(&p, world.pVertices + 12 * (uint64_t)j, 12);
  return p;
}

// Whether the looks of a corner depend on its vertex alone: without the
// model's looks, or with no texture coordinates of its own.
bool LooksByVertex(const SModelLooks* looks) { return !looks || !looks->bFound || !looks->bTexCoords; }

// Corner i's texture coordinates and colour, j its vertex: with the model's
// looks, its texture vertex's; without, the viewer's own for vertex j,
// (j mod 2, j mod 3), where a converted model's one colour lies.
struct SCornerLooks {
  Vector2f sTexCoord;
  uint32_t dwColour;
  bool bOwnNormal;  // sNormal is the file's own, of unit length
  Vector3f sNormal;
  Vector2f sTexCoord1;  // the second set, or 0, 0
  STangent sTangent;    // the file's own, or 0, 0, 0, 1
};

// The file's own normal of texture vertex t made of unit length; false for
// one too short to have a direction (zero), which the computed normal
// stands in for.
bool FileNormal(const std::vector<float>& normals, uint64_t t, Vector3f& out) {
  const double x = normals[3 * t], y = normals[3 * t + 1], z = normals[3 * t + 2];
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > kModelFileNormalShortest)) return false;
  out = Vector3f((float)(x / length), (float)(y / length), (float)(z / length));
  return true;
}

// Whether every texture vertex has a normal of the file's own that can be used.
bool EveryFileNormalUsable(const std::vector<float>& normals) {
  Vector3f unit;
  for (uint64_t t = 0; t < normals.size() / 3; ++t)
    if (!FileNormal(normals, t, unit)) return false;
  return !normals.empty();
}

bool HasFileNormals(const SModelLooks* looks) {
  return looks && looks->bFound && looks->bTexCoords && !looks->sMaterials.vNormals.empty();
}

SCornerLooks CornerLooks(const SWorldView& world, const SModelLooks* looks, bool colours, uint64_t i,
                         uint32_t j) {
  SCornerLooks out{Vector2f(0, 0),    0xffffffffu,    false,
                   Vector3f(0, 0, 0), Vector2f(0, 0), STangent{{0, 0, 0, 1}}};
  if (!looks || !looks->bFound) {
    out.sTexCoord = Vector2f((float)(j % 2), (float)(j % 3));
    return out;
  }
  if (!looks->bTexCoords) return out;  // a damaged or empty texture section is not read
  const uint32_t t = ReadWorldUint(world.pTTriangles + 4 * i);
  std::memcpy(&out.sTexCoord, world.pTVertices + 8 * (uint64_t)t, 8);
  if (colours) std::memcpy(&out.dwColour, &looks->sMaterials.vColours[4 * (uint64_t)t], 4);
  const SMaterials& m = looks->sMaterials;
  if (!m.vNormals.empty()) out.bOwnNormal = FileNormal(m.vNormals, t, out.sNormal);
  if (!m.vTexCoords1.empty())
    out.sTexCoord1 = Vector2f(m.vTexCoords1[2 * (uint64_t)t], m.vTexCoords1[2 * (uint64_t)t + 1]);
  if (!m.vTangents.empty())
    std::memcpy(out.sTangent.fXyzw, &m.vTangents[4 * (uint64_t)t], sizeof out.sTangent.fXyzw);
  return out;
}

// Which vertices the triangles use (`used`, one byte each, set), on every core.
void MarkUsed(const SWorldView& world, unsigned char* used) {
  std::fill(used, used + world.iVertexCount, (unsigned char)0);
  InSlices(3 * (uint64_t)world.iTriangleCount, [&](unsigned long begin, unsigned long end) {
    for (uint64_t i = begin; i < end; ++i)
      __atomic_store_n(&used[ReadWorldUint(world.pIndices + 4 * i)], (unsigned char)1, __ATOMIC_RELAXED);
  });
}

// The box of the used vertices, on every core, and their count. A vertex
// that is not at a finite place could not be framed: false, naming the
// first corner's in `error`.
bool UsedBox(const SWorldView& world, const unsigned char* used, SBounds& box, uint64_t& count,
             std::string& error) {
  const uint64_t n = 3 * (uint64_t)world.iTriangleCount;
  box = n == 0 ? SBounds{{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}
               : SBounds{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  bool finite = true;
  count = 0;
  std::mutex merging;
  InSlices((unsigned long)world.iVertexCount, [&](unsigned long begin, unsigned long end) {
    SBounds own{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    bool ownFinite = true;
    uint64_t ownCount = 0;
    for (uint64_t v = begin; v < end; ++v) {
      if (!used[v]) continue;
      const Vector3f p = FileVertex(world, (uint32_t)v);
      ownFinite = ownFinite && Finite(p);
      ++ownCount;
      own.fMin[0] = std::min(own.fMin[0], p.x);
      own.fMin[1] = std::min(own.fMin[1], p.y);
      own.fMin[2] = std::min(own.fMin[2], p.z);
      own.fMax[0] = std::max(own.fMax[0], p.x);
      own.fMax[1] = std::max(own.fMax[1], p.y);
      own.fMax[2] = std::max(own.fMax[2], p.z);
    }
    std::lock_guard<std::mutex> lock(merging);
    finite = finite && ownFinite;
    count += ownCount;
    for (int k = 0; k < 3; ++k) {
      box.fMin[k] = std::min(box.fMin[k], own.fMin[k]);
      box.fMax[k] = std::max(box.fMax[k], own.fMax[k]);
    }
  });
  if (finite) return true;
  // A cloud's points are its vertices, each one used.
  for (uint64_t j = 0; n == 0 && j < (uint64_t)world.iVertexCount; ++j) {
    if (Finite(FileVertex(world, (uint32_t)j))) continue;
    error = "point " + std::to_string(j) + " is not at a finite place";
    break;
  }
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t j = ReadWorldUint(world.pIndices + 4 * i);
    if (Finite(FileVertex(world, j))) continue;
    error = "vertex " + std::to_string(j) + " (of triangle " + std::to_string(i / 3) +
            ") is not at a finite place";
    break;
  }
  return false;
}

// Where a creased place's corners have more than one normal for one
// vertex: each creased corner's variant of its vertex (0 for the normal of
// the vertex's first corner there, k for the place's k-th other one), each
// creased place's first further vertex, numbered after the `usedVertices`
// used ones, and the count with them.
struct SSplits {
  std::unique_ptr<uint32_t[]> pVariant;
  std::unique_ptr<uint32_t[]> pFurther;
  uint64_t qwVertices = 0;
};

bool FindSplits(const SWorldView& world, const CSmoothNormals& normals, uint64_t usedVertices,
                SSplits& splits) {
  splits.qwVertices = usedVertices;
  const uint64_t creased = normals.CreasedCorners();
  if (creased == 0) return true;
  splits.pVariant.reset(new (std::nothrow) uint32_t[creased]);
  splits.pFurther.reset(new (std::nothrow) uint32_t[(uint64_t)world.iVertexCount]);
  uint32_t* variant = splits.pVariant.get();
  uint32_t* further = splits.pFurther.get();
  if (!variant || !further) return false;
  const uint32_t places = (uint32_t)world.iVertexCount;
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    struct SSeen {
      uint32_t dwVertex;
      Vector3f sNormal;
      uint32_t dwVariant;
    };
    std::vector<SSeen> seen;
    for (uint64_t p = begin; p < end; ++p) {
      if (normals.Smooth((uint32_t)p)) continue;
      seen.clear();
      uint32_t others = 0;
      const uint64_t first = normals.FirstCreased((uint32_t)p);
      for (uint64_t k = first; k < first + normals.CornersAt((uint32_t)p); ++k) {
        const uint32_t j = ReadWorldUint(world.pIndices + 4 * (uint64_t)normals.CreasedCorner(k));
        const Vector3f& normal = normals.CreasedNormal(k);
        bool vertexSeen = false;
        const SSeen* match = nullptr;
        for (const SSeen& s : seen) {
          if (s.dwVertex != j) continue;
          vertexSeen = true;
          if (std::memcmp(&s.sNormal, &normal, sizeof normal) == 0) {
            match = &s;
            break;
          }
        }
        if (!match) {
          seen.push_back(SSeen{j, normal, vertexSeen ? ++others : 0});
          match = &seen.back();
        }
        variant[k] = match->dwVariant;
      }
      further[p] = others;
    }
  });
  uint64_t count = splits.qwVertices;
  for (uint32_t p = 0; p < places; ++p) {
    if (normals.Smooth(p)) continue;
    const uint32_t others = further[p];
    further[p] = (uint32_t)count;  // the place's first further vertex
    count += others;
  }
  splits.qwVertices = count;
  return true;
}

// The vertices as drawn where a corner's looks are its vertex's: each used
// file vertex in the file's order, numbered `number` (the file's own
// numbers when every vertex is used), with its place's normal; then, for
// each creased place in turn, its vertices' further normals (`splits`).
// `c.pIndices` gets every corner's.
void ShareByVertex(const SWorldView& world, const SModelLooks* looks, const Vector3f* placed,
                   const uint32_t* number, const CSmoothNormals& normals, const SSplits& splits,
                   const SCorners& c) {
  const uint64_t n = 3 * (uint64_t)world.iTriangleCount;
  const auto numberOf = [&](uint32_t j) { return number ? number[j] : j; };
  InSlices((unsigned long)world.iVertexCount, [&](unsigned long begin, unsigned long end) {
    for (uint64_t j = begin; j < end; ++j) {
      if (number && number[j] == UINT32_MAX) continue;
      const uint32_t v = numberOf((uint32_t)j);
      const SCornerLooks own = CornerLooks(world, looks, false, 0, (uint32_t)j);
      c.pPositions[v] = placed[j];
      c.pTexCoords[v] = own.sTexCoord;
      const uint32_t place = normals.PlaceOf((uint32_t)j);
      c.pNormals[v] = normals.Smooth(place) ? normals.PlaceNormal(place) : Vector3f(0, 1, 0);
      if (c.pColours) c.pColours[v] = own.dwColour;
    }
  });
  InSlices(n, [&](unsigned long begin, unsigned long end) {
    // The file's own, as they are, where its little-endian numbers are the host's.
    if (!number && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
      std::memcpy(c.pIndices + begin, world.pIndices + 4 * (uint64_t)begin, 4 * (uint64_t)(end - begin));
    else
      for (uint64_t i = begin; i < end; ++i) c.pIndices[i] = numberOf(ReadWorldUint(world.pIndices + 4 * i));
  });
  if (normals.CreasedCorners() == 0) return;
  const uint32_t places = (uint32_t)world.iVertexCount;
  InSlices(places, [&](unsigned long begin, unsigned long end) {
    for (uint64_t p = begin; p < end; ++p) {
      if (normals.Smooth((uint32_t)p)) continue;
      const uint64_t first = normals.FirstCreased((uint32_t)p);
      for (uint64_t k = first; k < first + normals.CornersAt((uint32_t)p); ++k) {
        const uint64_t i = normals.CreasedCorner(k);
        const uint32_t j = ReadWorldUint(world.pIndices + 4 * i);
        const uint32_t v =
            splits.pVariant[k] == 0 ? numberOf(j) : splits.pFurther[p] + splits.pVariant[k] - 1;
        c.pIndices[i] = v;
        c.pNormals[v] = normals.CreasedNormal(k);
        if (splits.pVariant[k] == 0) continue;
        const SCornerLooks own = CornerLooks(world, looks, false, i, j);
        c.pPositions[v] = placed[j];
        c.pTexCoords[v] = own.sTexCoord;
        if (c.pColours) c.pColours[v] = own.dwColour;
      }
    }
  });
}

// The vertices as drawn where corners carry texture coordinates and colours
// of their own: each file vertex once for every different normal, texture
// coordinate and colour its corners have, numbered in the order of their
// first corners; `c.pIndices` gets every corner's. A corner's normal is the
// file's own where it has one, else the computed one (`normals`, built
// unless every corner has its own). `placed` holds the file's vertices as
// placed; the arrays have room for `room` vertices. Returns the count,
// UINT64_MAX when memory runs out.
uint64_t ShareByCorner(const SWorldView& world, const SModelLooks* looks, const Vector3f* placed,
                       CSmoothNormals& normals, bool computed, uint64_t room, const SCorners& c) {
  const uint32_t none = UINT32_MAX;
  const uint64_t n = 3 * (uint64_t)world.iTriangleCount;
  const uint64_t fileVertices = (uint64_t)world.iVertexCount;
  std::unique_ptr<uint32_t[]> first(new (std::nothrow) uint32_t[fileVertices]);
  std::unique_ptr<uint32_t[]> next(new (std::nothrow) uint32_t[room]);
  if (!first || !next) return UINT64_MAX;
  std::fill(first.get(), first.get() + fileVertices, none);
  const bool colours = c.pColours != nullptr;
  uint64_t count = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t j = ReadWorldUint(world.pIndices + 4 * i);
    // Asked for every corner, in order, even where the file's stands.
    const Vector3f computedNormal = computed ? normals.Next(j) : Vector3f(0, 1, 0);
    const SCornerLooks own = CornerLooks(world, looks, colours, i, j);
    const Vector3f normal = own.bOwnNormal ? own.sNormal : computedNormal;
    uint32_t v = first[j];
    while (
        v != none &&
        !(std::memcmp(&c.pNormals[v], &normal, sizeof normal) == 0 &&
          std::memcmp(&c.pTexCoords[v], &own.sTexCoord, sizeof own.sTexCoord) == 0 &&
          (!colours || c.pColours[v] == own.dwColour) &&
          (!c.pTexCoords1 || std::memcmp(&c.pTexCoords1[v], &own.sTexCoord1, sizeof own.sTexCoord1) == 0) &&
          (!c.pTangents || std::memcmp(&c.pTangents[v], &own.sTangent, sizeof own.sTangent) == 0)))
      v = next[v];
    if (v == none) {
      v = (uint32_t)count++;
      c.pPositions[v] = placed[j];
      c.pTexCoords[v] = own.sTexCoord;
      c.pNormals[v] = normal;
      if (colours) c.pColours[v] = own.dwColour;
      if (c.pTexCoords1) c.pTexCoords1[v] = own.sTexCoord1;
      if (c.pTangents) c.pTangents[v] = own.sTangent;
      next[v] = first[j];
      first[j] = v;
    }
    c.pIndices[i] = v;
  }
  return count;
}

// A tangent from the sums of u's direction `uv[0..2]` and v's `uv[3..5]`
// at a vertex of normal n: u's made square to n and of unit length (any
// direction square to n where it has none), w = -1 where v's lies on the
// side of n x t away from it.
STangent SquareTangent(const Vector3f& n, const double* uv) {
  const double nx = n.x, ny = n.y, nz = n.z;
  const double along = uv[0] * nx + uv[1] * ny + uv[2] * nz;
  double t[3] = {uv[0] - along * nx, uv[1] - along * ny, uv[2] - along * nz};
  double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (!(l > 0) || !std::isfinite(l)) {
    // Square to n: n x the axis it is farthest from.
    const double a[3] = {std::fabs(nx) < 0.9 ? 1.0 : 0.0, std::fabs(nx) < 0.9 ? 0.0 : 1.0, 0};
    t[0] = ny * a[2] - nz * a[1];
    t[1] = nz * a[0] - nx * a[2];
    t[2] = nx * a[1] - ny * a[0];
    l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  }
  const double b[3] = {ny * t[2] - nz * t[1], nz * t[0] - nx * t[2], nx * t[1] - ny * t[0]};  // n x t
  const float w = b[0] * uv[3] + b[1] * uv[4] + b[2] * uv[5] < 0 ? -1.0f : 1.0f;
  return STangent{{(float)(t[0] / l), (float)(t[1] / l), (float)(t[2] / l), w}};
}

bool AnyNormalTexture(const SMaterials& materials) {
  for (const SMaterial& m : materials.vMaterials)
    if (!m.TextureOf(kSlotNormal).empty()) return true;
  return false;
}

// Tangents for the first `vertices` vertices from their texture
// coordinates, for normal textures where the file has none: each triangle's
// directions of growing u and v (its texture coordinates' derivatives) are
// summed at its three vertices, the sum of u's made square to the vertex's
// normal, and w is the side v's sum lies on (-1 where the texture is
// mirrored). A vertex no textured triangle gives a direction to takes one
// square to its normal. Per vertex, as vertices are joined: MikkTSpace,
// which glTF names, also splits vertices where mirrored halves meet.
bool MakeTangents(const SCorners& c, uint64_t corners, uint64_t vertices) {
  std::unique_ptr<double[]> sums(new (std::nothrow) double[6 * vertices]());
  if (!sums) return false;
  for (uint64_t i = 0; i + 2 < corners; i += 3) {
    const uint32_t v[3] = {c.pIndices[i], c.pIndices[i + 1], c.pIndices[i + 2]};
    const Vector3f& p0 = c.pPositions[v[0]];
    const Vector2f& t0 = c.pTexCoords[v[0]];
    const double e1[3] = {(double)c.pPositions[v[1]].x - p0.x, (double)c.pPositions[v[1]].y - p0.y,
                          (double)c.pPositions[v[1]].z - p0.z};
    const double e2[3] = {(double)c.pPositions[v[2]].x - p0.x, (double)c.pPositions[v[2]].y - p0.y,
                          (double)c.pPositions[v[2]].z - p0.z};
    const double du1 = (double)c.pTexCoords[v[1]].u - t0.u, dv1 = (double)c.pTexCoords[v[1]].v - t0.v;
    const double du2 = (double)c.pTexCoords[v[2]].u - t0.u, dv2 = (double)c.pTexCoords[v[2]].v - t0.v;
    const double r = du1 * dv2 - du2 * dv1;
    if (!std::isfinite(1 / r)) continue;  // no texture area: no direction
    for (int k = 0; k < 3; ++k) {
      const double u = (e1[k] * dv2 - e2[k] * dv1) / r, w = (e2[k] * du1 - e1[k] * du2) / r;
      for (uint32_t vertex : v) {
        sums[6 * (uint64_t)vertex + k] += u;
        sums[6 * (uint64_t)vertex + 3 + k] += w;
      }
    }
  }
  InSlices((unsigned long)vertices, [&](unsigned long begin, unsigned long end) {
    for (uint64_t v = begin; v < end; ++v) c.pTangents[v] = SquareTangent(c.pNormals[v], &sums[6 * v]);
  });
  return true;
}

// The first `count` vertices in arrays of their own size; the larger ones go.
bool ShrinkVertices(SCorners& c, uint64_t count) {
  SCorners small;
  small.pPositions = new (std::nothrow) Vector3f[count];
  small.pTexCoords = new (std::nothrow) Vector2f[count];
  small.pNormals = new (std::nothrow) Vector3f[count];
  if (c.pColours) small.pColours = new (std::nothrow) uint32_t[count];
  if (c.pTexCoords1) small.pTexCoords1 = new (std::nothrow) Vector2f[count];
  if (c.pTangents) small.pTangents = new (std::nothrow) STangent[count];
  if (!small.pPositions || !small.pTexCoords || !small.pNormals || (c.pColours && !small.pColours) ||
      (c.pTexCoords1 && !small.pTexCoords1) || (c.pTangents && !small.pTangents)) {
    ReleaseCorners(small);
    return false;
  }
  std::memcpy(small.pPositions, c.pPositions, count * sizeof(Vector3f));
  std::memcpy(small.pTexCoords, c.pTexCoords, count * sizeof(Vector2f));
  std::memcpy(small.pNormals, c.pNormals, count * sizeof(Vector3f));
  if (c.pColours) std::memcpy(small.pColours, c.pColours, count * sizeof(uint32_t));
  if (c.pTexCoords1) std::memcpy(small.pTexCoords1, c.pTexCoords1, count * sizeof(Vector2f));
  if (c.pTangents) std::memcpy(small.pTangents, c.pTangents, count * sizeof(STangent));
  small.pIndices = c.pIndices;  // the indices stay as they are
  c.pIndices = nullptr;
  ReleaseCorners(c);
  c = small;
  return true;
}

// Centres the model of box `box` over the origin with its lowest point on the
// ground, on every core; a flat model is lifted a little off it: the file's
// vertices as placed into `placed`. Returns the box as placed.
SBounds PlaceOnGround(const SWorldView& world, Vector3f* placed, SBounds box) {
  const float width = std::max(box.fMax[0] - box.fMin[0], box.fMax[2] - box.fMin[2]);
  const float lift = IsFlatModel(box) ? (float)(kModelFlatLift * width) : 0.0f;
  // The middle in double precision: two floats near the largest one overflow
  // when added.
  const Vector3f shift((float)(((double)box.fMin[0] + box.fMax[0]) / 2), box.fMin[1] - lift,
                       (float)(((double)box.fMin[2] + box.fMax[2]) / 2));
  InSlices((unsigned long)world.iVertexCount, [&](unsigned long begin, unsigned long end) {
    for (uint64_t v = begin; v < end; ++v) placed[v] = FileVertex(world, (uint32_t)v) - shift;
  });
  const float* s = &shift.x;
  for (int k = 0; k < 3; ++k) {
    box.fMin[k] -= s[k];
    box.fMax[k] -= s[k];
  }
  return box;
}

bool ExtentFits(const SBounds& b) {
  for (int k = 0; k < 3; ++k)
    if (!((double)b.fMax[k] - (double)b.fMin[k] <= kModelMaxExtent)) return false;
  return true;
}

std::string FormatNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

double RadiusOf(const SBounds& b) {
  const double dx = b.fMax[0] - b.fMin[0], dy = b.fMax[1] - b.fMin[1], dz = b.fMax[2] - b.fMin[2];
  return std::max(std::sqrt(dx * dx + dy * dy + dz * dz) / 2, 1e-6);
}

// Two triangles facing up, `half` each way from the origin, tiled every
// `tile` units, as corners from `at` on, numbered as vertices from `firstVertex`.
void FillGround(const SCorners& c, uint64_t at, uint64_t firstVertex, double half, double tile) {
  const float g = (float)half;
  const Vector3f quad[6] = {{-g, 0, -g}, {-g, 0, g}, {g, 0, g}, {-g, 0, -g}, {g, 0, g}, {g, 0, -g}};
  for (int k = 0; k < 6; ++k) {
    const uint64_t v = firstVertex + k;
    c.pPositions[v] = quad[k];
    c.pTexCoords[v] = Vector2f((float)(quad[k].x / tile), (float)(quad[k].z / tile));
    c.pNormals[v] = Vector3f(0, 1, 0);
    if (c.pColours) c.pColours[v] = 0xffffffffu;
    if (c.pTexCoords1) c.pTexCoords1[v] = c.pTexCoords[v];
    if (c.pTangents) c.pTangents[v] = STangent{{1, 0, 0, -1}};  // u along x, v along z
    c.pIndices[at + k] = (uint32_t)(firstVertex + k);
  }
}

// A slab size that is a round number: 1, 2 or 5 times a power of ten.
double RoundTile(double size) {
  const double decade = std::pow(10.0, std::floor(std::log10(size)));
  const double steps[3] = {1, 2, 5};
  double best = decade;
  for (double s : steps)
    if (s * decade <= size * 1.5) best = s * decade;
  return best;
}

// An even sample of the corners, as placed.
std::vector<Vector3f> FramingPoints(const SWorldView& world, const Vector3f* placed) {
  const uint64_t n = 3 * (uint64_t)world.iTriangleCount;
  std::vector<Vector3f> points;
  const uint64_t stride = std::max<uint64_t>(1, n / kModelFramingPoints);
  for (uint64_t i = 0; i < n; i += stride) points.push_back(placed[ReadWorldUint(world.pIndices + 4 * i)]);
  return points;
}

// The box of every vertex: a cloud's points are all used.
void MarkAll(const SWorldView& world, unsigned char* used) {
  std::fill(used, used + world.iVertexCount, (unsigned char)1);
}

// A cloud's points with their looks: the texture vertex of each point's
// number gives its colour and normal where World.obj has one per point;
// a point without a normal has none (0, 0, 0) and is drawn unlit.
void FillPoints(const SWorldView& world, const SModelLooks* looks, const Vector3f* placed,
                const SCorners& c) {
  const uint64_t n = (uint64_t)world.iVertexCount;
  const bool own = looks && looks->bFound && looks->bTexCoords && world.dwNumTVerts == n;
  const SMaterials* m = own ? &looks->sMaterials : nullptr;
  InSlices((unsigned long)n, [&](unsigned long begin, unsigned long end) {
    for (uint64_t j = begin; j < end; ++j) {
      c.pPositions[j] = placed[j];
      c.pTexCoords[j] = Vector2f(0, 0);  // the model's colour, in a --flat tex2.bmp
      Vector3f normal(0, 0, 0);
      if (m && !m->vNormals.empty() && !FileNormal(m->vNormals, j, normal)) normal = Vector3f(0, 0, 0);
      c.pNormals[j] = normal;
      if (c.pColours) c.pColours[j] = 0xffffffffu;
      if (c.pColours && m) std::memcpy(&c.pColours[j], &m->vColours[4 * j], 4);
      c.pIndices[j] = (uint32_t)j;
    }
  });
}

// A point cloud on the ground: its points as they are, each drawn once.
int BuildPointGeometry(const SWorldView& world, const SModelLooks* looks, bool ground, SModelScene& scene,
                       SModelGeometry& geometry, std::string& error) {
  const uint64_t n = (uint64_t)world.iVertexCount;
  // Whole threes, as the core splits index runs by triangles; the last
  // point stands in for the missing ones.
  const uint64_t modelCorners = (n + 2) / 3 * 3;
  const uint64_t corners = modelCorners + (ground ? 6 : 0);
  const std::string noRoom = "not enough memory for " + FormatCount(n) + " points";
  std::unique_ptr<unsigned char[]> used(new (std::nothrow) unsigned char[n]);
  std::unique_ptr<Vector3f[]> placed(new (std::nothrow) Vector3f[n]);
  if (!used || !placed) {
    error = noRoom;
    return 0;
  }
  MarkAll(world, used.get());
  SBounds box;
  uint64_t count = 0;
  if (!UsedBox(world, used.get(), box, count, error)) return 0;
  used.reset();
  if (!ExtentFits(box)) {
    error = "the model is too large to place: it spans more than " + FormatNumber(kModelMaxExtent) + " units";
    return 0;
  }
  scene.sBox = PlaceOnGround(world, placed.get(), box);
  scene.fRadius = RadiusOf(scene.sBox);
  scene.lTriangles = 0;
  EndStep("place");
  scene.fPointSize = kModelPointSpacings * PointSpacing(placed.get(), n, kModelPointSpacingSample);
  if (!(scene.fPointSize > 0)) scene.fPointSize = scene.fRadius / 50;  // one point, or all at one place
  // The lowest points' discs stand on the ground rather than half in it.
  const float lift = (float)(scene.fPointSize / 2);
  InSlices((unsigned long)n, [&](unsigned long begin, unsigned long end) {
    for (uint64_t j = begin; j < end; ++j) placed[j].y += lift;
  });
  scene.sBox.fMin[1] += lift;
  scene.sBox.fMax[1] += lift;
  EndStep("spacing");
  SOptional optional;
  optional.bColours = looks && looks->bFound && !looks->sMaterials.vColours.empty();
  SCorners c;
  if (!TakeCorners(n + (ground ? 6 : 0), corners, optional, c)) {
    error = noRoom;
    return 0;
  }
  FillPoints(world, looks, placed.get(), c);
  for (uint64_t i = n; i < modelCorners; ++i) c.pIndices[i] = (uint32_t)(n - 1);
  const uint64_t stride = std::max<uint64_t>(1, n / kModelFramingPoints);
  for (uint64_t j = 0; j < n; j += stride) scene.vFramingPoints.push_back(placed[j]);
  placed.reset();
  const double half = kModelGroundRadii * scene.fRadius;
  scene.fGroundReach = half * std::sqrt(2.0);
  if (ground) FillGround(c, modelCorners, n, half, RoundTile(kModelGroundTileRadii * scene.fRadius));
  EndStep("share");
  geometry = SModelGeometry{c.pPositions,
                            c.pTexCoords,
                            c.pNormals,
                            c.pIndices,
                            n + (ground ? 6 : 0),
                            modelCorners,
                            corners,
                            (const unsigned char*)c.pColours,
                            nullptr,
                            nullptr};
  return 1;
}

}  // namespace

bool IsFlatModel(const SBounds& box) {
  const double width = std::max(box.fMax[0] - box.fMin[0], box.fMax[2] - box.fMin[2]);
  return box.fMax[1] - box.fMin[1] < kModelFlatRatio * width;
}

int BuildModelGeometry(const SWorldView& world, bool ground, SModelScene& scene, SModelGeometry& geometry,
                       std::string& error) {
  return BuildModelGeometry(world, nullptr, ground, scene, geometry, error);
}

int BuildModelGeometry(const SWorldView& world, const SModelLooks* looks, bool ground, SModelScene& scene,
                       SModelGeometry& geometry, std::string& error) {
  if (world.iTriangleCount == 0 && world.iVertexCount > 0)
    return BuildPointGeometry(world, looks, ground, scene, geometry, error);
  const uint64_t modelCorners = 3 * (uint64_t)world.iTriangleCount;
  const uint64_t corners = modelCorners + (ground ? 6 : 0);
  const uint64_t fileVertices = (uint64_t)world.iVertexCount;
  const std::string noRoom =
      "not enough memory for " + FormatCount((uint64_t)world.iTriangleCount) + " triangles";
  std::unique_ptr<unsigned char[]> used(new (std::nothrow) unsigned char[fileVertices]);
  std::unique_ptr<Vector3f[]> placed(new (std::nothrow) Vector3f[fileVertices]);
  if (!used || !placed) {
    error = noRoom;
    return 0;
  }
  MarkUsed(world, used.get());
  SBounds box;
  uint64_t usedVertices = 0;
  if (!UsedBox(world, used.get(), box, usedVertices, error)) return 0;
  // The used vertices' numbers in the file's order, where some are not used.
  std::unique_ptr<uint32_t[]> number;
  if (usedVertices < fileVertices && LooksByVertex(looks)) {
    number.reset(new (std::nothrow) uint32_t[fileVertices]);
    if (!number) {
      error = noRoom;
      return 0;
    }
    uint32_t next = 0;
    for (uint64_t j = 0; j < fileVertices; ++j) number[j] = used[j] ? next++ : UINT32_MAX;
  }
  used.reset();
  EndStep("corners");
  if (!ExtentFits(box)) {
    error = "the model is too large to place: it spans more than " + FormatNumber(kModelMaxExtent) + " units";
    return 0;
  }
  scene.sBox = PlaceOnGround(world, placed.get(), box);
  scene.fRadius = RadiusOf(scene.sBox);
  scene.lTriangles = world.iTriangleCount;
  EndStep("place");
  // The model is only moved, never turned: the file's normals stand as they are.
  CSmoothNormals normals;
  const bool computed = !(HasFileNormals(looks) && EveryFileNormalUsable(looks->sMaterials.vNormals));
  if (computed && !normals.Build(placed.get(), (uint32_t)fileVertices, world.pIndices, modelCorners,
                                 kModelCreaseDegrees)) {
    error = "not enough memory to shade " + FormatCount((uint64_t)world.iTriangleCount) + " triangles";
    return 0;
  }
  EndStep("normals");
  scene.vFramingPoints = FramingPoints(world, placed.get());
  // Where a corner's looks are its vertex's, the vertices are counted
  // first; otherwise there is room for a vertex for each corner.
  SSplits splits;
  if (LooksByVertex(looks) && !FindSplits(world, normals, usedVertices, splits)) {
    error = noRoom;
    return 0;
  }
  const uint64_t room = (LooksByVertex(looks) ? splits.qwVertices : modelCorners) + (ground ? 6 : 0);
  SOptional optional;
  const bool byCorner = looks && looks->bFound && looks->bTexCoords;
  optional.bColours = looks && looks->bFound && !looks->sMaterials.vColours.empty();
  optional.bTexCoords1 = byCorner && !looks->sMaterials.vTexCoords1.empty();
  optional.bTangents =
      byCorner && (!looks->sMaterials.vTangents.empty() || AnyNormalTexture(looks->sMaterials));
  SCorners c;
  if (!TakeCorners(room, corners, optional, c)) {
    error = noRoom;
    return 0;
  }
  uint64_t vertices = splits.qwVertices;
  if (LooksByVertex(looks))
    ShareByVertex(world, looks, placed.get(), number.get(), normals, splits, c);
  else
    vertices = ShareByCorner(world, looks, placed.get(), normals, computed, room, c);
  if (vertices == UINT64_MAX) {
    ReleaseCorners(c);
    error = noRoom;
    return 0;
  }
  normals.Release();
  placed.reset();
  if (c.pTangents && looks->sMaterials.vTangents.empty() && !MakeTangents(c, modelCorners, vertices)) {
    ReleaseCorners(c);
    error = noRoom;
    return 0;
  }
  const double half = kModelGroundRadii * scene.fRadius;
  scene.fGroundReach = half * std::sqrt(2.0);
  if (ground) FillGround(c, modelCorners, vertices, half, RoundTile(kModelGroundTileRadii * scene.fRadius));
  const uint64_t drawn = vertices + (ground ? 6 : 0);
  // Arrays of their own size where much room went unused; without the
  // room, the larger arrays stay.
  if (room - drawn > drawn / 8) ShrinkVertices(c, drawn);
  EndStep("share");
  geometry = SModelGeometry{c.pPositions,  c.pTexCoords, c.pNormals, c.pIndices,
                            drawn,         modelCorners, corners,    (const unsigned char*)c.pColours,
                            c.pTexCoords1, c.pTangents};
  return 1;
}

void ReleaseModelGeometry(SModelGeometry& geometry) {
  SCorners c;
  c.pPositions = geometry.pPositions;
  c.pTexCoords = geometry.pTexCoords;
  c.pNormals = geometry.pNormals;
  c.pIndices = geometry.pIndices;
  c.pColours = (uint32_t*)geometry.pColours;
  c.pTexCoords1 = geometry.pTexCoords1;
  c.pTangents = geometry.pTangents;
  ReleaseCorners(c);
  geometry = SModelGeometry{};
}
