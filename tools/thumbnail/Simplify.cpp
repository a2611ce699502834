// A large model made lighter for its thumbnail, keeping its looks: the
// converted scene (World.obj, and Materials.bin when the model has looks)
// is read, simplified by meshoptimizer and written back, so the viewer
// shades, draws and shadows a fraction of the triangles.
//
// The mesh is simplified on its own vertices: each texture vertex (its
// position, texture coordinates, colour, normal, second coordinates and
// tangent together) is one vertex, identical ones welded first, so a kept
// vertex keeps every attribute of its own. A model without texture vertices
// is simplified on its positions. Each material's triangles are simplified
// apart, so every triangle keeps its material.
//
// A model of up to kThumbnailCarefulTriangles is simplified by
// meshopt_simplify, which collapses the edges that change the shape least
// and keeps texture seams (vertices of one position and other attributes)
// and, locked, the borders between materials. A larger one, and what the
// careful one cannot bring within the budget, by meshopt_simplifySloppy:
// at a million triangles the careful one takes 2 s on this machine, twice
// the whole thumbnail's goal, the sloppy one 0.13 s. It merges the vertices
// in a grid (its cells about a thumbnail's pixel at the budget) and keeps
// one vertex of each cell. Where a texture seam crosses a cell, the kept
// vertex's coordinates belong to one side of it, and a triangle of the
// other side would stretch across the texture: such a triangle takes, for
// its corners from another side than most of its own, the attributes of one
// of its own corners instead, a pixel-sized triangle in its own colours.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Config.h"
#include "MaterialsFile.h"
#include "OutputFile.h"
#include "Thumbnail.h"
#include "WholeFile.h"
#include "WorldFile.h"

namespace {

const uint32_t kNone = ~0u;
// The simplifiers' error bound, relative to the model's size: none, the
// triangle budget alone decides.
const float kAnyError = 1.0f;

// The scene as read: World.obj and its looks.
struct SScene {
  SWholeFile sWorldBytes;
  SWorldView sWorld;
  bool bLooks = false;
  SMaterials sMaterials;
};

// The mesh the simplifier works on: its vertices (texture vertices, or
// positions when the model has none) and what each stands for.
struct SVertexMesh {
  std::vector<float> vPositions;     // x, y, z per vertex
  std::vector<uint32_t> vPosition;   // World.obj's position of each vertex
  std::vector<uint32_t> vTexVertex;  // World.obj's texture vertex of each, or empty
  std::vector<uint32_t> vIndices;    // three vertices per triangle
  std::vector<uint32_t> vIsland;     // per vertex: its part of the mesh joined by triangles, or empty
};

int ReadScene(const std::string& dir, SScene& s, std::string& error) {
  const std::string world = dir + "/World.obj";
  if (!ReadWholeFile(world, s.sWorldBytes, error)) return 0;
  // Texture triangles are read only when there are texture vertices.
  if (!ParseWorld(s.sWorldBytes.pBytes.get(), s.sWorldBytes.qwSize, s.sWorld, error) ||
      (s.sWorld.dwNumTVerts > 0 && !CheckTextureTriangles(s.sWorld, error))) {
    error = world + ": " + error;
    return 0;
  }
  // Looks the viewer would refuse are left for it to refuse: the model is
  // simplified as one without them.
  SWholeFile looks;
  std::string ignored;
  s.bLooks = ReadWholeFile(dir + "/Materials.bin", looks, ignored) &&
             ParseMaterials(looks.pBytes.get(), looks.qwSize, (uint64_t)s.sWorld.iTriangleCount,
                            s.sWorld.dwNumTVerts, s.sMaterials, ignored);
  return 1;
}

uint32_t Corner(const unsigned char* triangles, size_t corner) {
  return ReadWorldUint(triangles + 4 * corner);
}

// One attribute array (n values a texture vertex) as a stream for the weld.
void AddStream(std::vector<meshopt_Stream>& streams, const void* data, size_t bytes) {
  if (data) streams.push_back({data, bytes, bytes});
}

// `count` 4-byte words of World.obj's, as the host's floats or integers.
template <typename T>
void CopyWords(T* to, const unsigned char* from, size_t count) {
  static_assert(sizeof(T) == 4, "World.obj's words are 4 bytes");
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    std::memcpy(to, from, 4 * count);
  } else {
    for (size_t k = 0; k < count; ++k) {
      const uint32_t word = ReadWorldUint(from + 4 * k);
      std::memcpy(&to[k], &word, 4);
    }
  }
}

// Each texture vertex's position, as the converter writes them: one each.
// False when a texture vertex is met at two positions.
bool PositionsOfTexVertices(const SWorldView& w, std::vector<uint32_t>& position) {
  position.assign(w.dwNumTVerts, kNone);
  for (size_t c = 0; c < 3 * (size_t)w.iTriangleCount; ++c) {
    uint32_t& p = position[Corner(w.pTTriangles, c)];
    if (p != kNone && p != Corner(w.pIndices, c)) return false;
    p = Corner(w.pIndices, c);
  }
  for (uint32_t& p : position) p = p == kNone ? 0 : p;  // a texture vertex no corner uses
  return true;
}

// Vertices for a model with texture vertices (each at its one `position`):
// the texture vertices, those alike in every value welded.
void TextureVertices(const SScene& s, std::vector<uint32_t> position, SVertexMesh& m) {
  const SWorldView& w = s.sWorld;
  // The library welds vertices in threes: up to two copies of the last one
  // make up the count, welded to it.
  const size_t count = (w.dwNumTVerts + 2) / 3 * 3;
  position.resize(count, position.back());
  std::vector<uint32_t> texVertex(count);
  for (size_t t = 0; t < count; ++t) texVertex[t] = (uint32_t)std::min<size_t>(t, w.dwNumTVerts - 1);
  // Every value each vertex has, gathered for the weld.
  const SMaterials& looks = s.sMaterials;
  const bool colours = s.bLooks && !looks.vColours.empty(), normals = s.bLooks && !looks.vNormals.empty(),
             second = s.bLooks && !looks.vTexCoords1.empty(), tangents = s.bLooks && !looks.vTangents.empty();
  std::vector<float> xyz(3 * count), uv(2 * count), n(normals ? 3 * count : 0), uv1(second ? 2 * count : 0),
      t(tangents ? 4 * count : 0);
  std::vector<unsigned char> rgba(colours ? 4 * count : 0);
  for (size_t v = 0; v < count; ++v) {
    for (int k = 0; k < 3; ++k)
      xyz[3 * v + k] = ReadWorldFloat(w.pVertices + 12 * (size_t)position[v] + 4 * k);
    for (int k = 0; k < 2; ++k)
      uv[2 * v + k] = ReadWorldFloat(w.pTVertices + 8 * (size_t)texVertex[v] + 4 * k);
    const size_t tv = texVertex[v];
    if (colours) std::copy_n(&looks.vColours[4 * tv], 4, &rgba[4 * v]);
    if (normals) std::copy_n(&looks.vNormals[3 * tv], 3, &n[3 * v]);
    if (second) std::copy_n(&looks.vTexCoords1[2 * tv], 2, &uv1[2 * v]);
    if (tangents) std::copy_n(&looks.vTangents[4 * tv], 4, &t[4 * v]);
  }
  std::vector<meshopt_Stream> streams;
  AddStream(streams, xyz.data(), 12);
  AddStream(streams, uv.data(), 8);
  AddStream(streams, colours ? rgba.data() : nullptr, 4);
  AddStream(streams, normals ? n.data() : nullptr, 12);
  AddStream(streams, second ? uv1.data() : nullptr, 8);
  AddStream(streams, tangents ? t.data() : nullptr, 16);
  std::vector<uint32_t> weld(count);
  const size_t welded =
      meshopt_generateVertexRemapMulti(weld.data(), nullptr, count, count, streams.data(), streams.size());
  m.vPositions.resize(3 * welded);
  m.vPosition.resize(welded);
  m.vTexVertex.resize(welded);
  for (size_t v = 0; v < count; ++v) {
    std::copy_n(&xyz[3 * v], 3, &m.vPositions[3 * (size_t)weld[v]]);
    m.vPosition[weld[v]] = position[v];
    m.vTexVertex[weld[v]] = texVertex[v];
  }
  m.vIndices.resize(3 * (size_t)w.iTriangleCount);
  CopyWords(m.vIndices.data(), w.pTTriangles, m.vIndices.size());
  for (uint32_t& v : m.vIndices) v = weld[v];
}

// Vertices for a model without texture vertices: its positions as they are
// (the converter writes each position once).
void PositionVertices(const SWorldView& w, SVertexMesh& m) {
  m.vPositions.resize(3 * (size_t)w.iVertexCount);
  CopyWords(m.vPositions.data(), w.pVertices, m.vPositions.size());
  m.vPosition.resize(w.iVertexCount);
  for (size_t v = 0; v < m.vPosition.size(); ++v) m.vPosition[v] = (uint32_t)v;
  m.vIndices.resize(3 * (size_t)w.iTriangleCount);
  CopyWords(m.vIndices.data(), w.pIndices, m.vIndices.size());
}

uint32_t Root(std::vector<uint32_t>& parent, uint32_t v) {
  while (parent[v] != v) v = parent[v] = parent[parent[v]];
  return v;
}

// Each vertex's island: the vertices its triangles join it to. Texture
// seams (and hard edges, colour edges) are between islands.
void FindIslands(SVertexMesh& m) {
  std::vector<uint32_t>& parent = m.vIsland;
  parent.resize(m.vPosition.size());
  for (size_t v = 0; v < parent.size(); ++v) parent[v] = (uint32_t)v;
  for (size_t c = 0; c < m.vIndices.size(); c += 3)
    for (int k = 1; k < 3; ++k) {
      const uint32_t a = Root(parent, m.vIndices[c]), b = Root(parent, m.vIndices[c + k]);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  for (size_t v = 0; v < parent.size(); ++v) Root(parent, (uint32_t)v);
}

// Each material's triangles, in the order of the materials.
std::vector<std::vector<uint32_t>> TrianglesByMaterial(const SScene& s) {
  std::vector<std::vector<uint32_t>> groups(s.bLooks ? s.sMaterials.vMaterials.size() : 1);
  uint32_t t = 0;
  if (!s.bLooks) {
    groups[0].resize(s.sWorld.iTriangleCount);
    for (uint32_t& g : groups[0]) g = t++;
    return groups;
  }
  for (const SMaterialRun& run : s.sMaterials.vRuns)
    for (uint32_t k = 0; k < run.dwTriangles; ++k) groups[run.dwMaterial].push_back(t++);
  return groups;
}

// A part of the mesh on its own: its vertices numbered from 0.
struct SPart {
  std::vector<uint32_t> vIndices;
  std::vector<float> vPositions;
  std::vector<uint32_t> vVertex;  // the mesh's vertex of each of the part's
};

// The part `triangles` make of `m`. `local` is all kNone, and left so.
SPart PartOf(const SVertexMesh& m, const std::vector<uint32_t>& triangles, std::vector<uint32_t>& local) {
  SPart part;
  part.vIndices.resize(3 * triangles.size());
  for (size_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = m.vIndices[3 * (size_t)triangles[t] + k];
      if (local[v] == kNone) {
        local[v] = (uint32_t)part.vVertex.size();
        part.vVertex.push_back(v);
        part.vPositions.insert(part.vPositions.end(), &m.vPositions[3 * (size_t)v],
                               &m.vPositions[3 * (size_t)v] + 3);
      }
      part.vIndices[3 * t + k] = local[v];
    }
  for (uint32_t v : part.vVertex) local[v] = kNone;
  return part;
}

// Triangles (`indices`, three vertices each, of `positions`) simplified to
// at most `target`. `careful`: by meshopt_simplify first, with the borders
// held when other materials meet them (`others`).
std::vector<uint32_t> Simplify(std::vector<uint32_t> indices, const std::vector<float>& positions,
                               size_t target, bool careful, bool others) {
  const size_t vertices = positions.size() / 3;
  std::vector<uint32_t> out(indices.size());
  if (careful) {
    out.resize(meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), vertices, 12,
                                3 * target, kAnyError, others ? meshopt_SimplifyLockBorder : 0, nullptr));
    indices.swap(out);
  }
  // Held borders, or the shape's own, can keep the careful one above the
  // target: the sloppy one goes the rest of the way.
  if (indices.size() <= 3 * target) return indices;
  out.resize(indices.size());
  out.resize(meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(), vertices,
                                    12, 3 * target, kAnyError));
  return out;
}

// The texture vertex a corner of `tri` is drawn with: its own, unless it
// belongs to another island than the triangle's other two corners share
// (or, all three apart, than the first corner): then theirs.
uint32_t TextureCorner(const SVertexMesh& m, const uint32_t* tri, int k) {
  const uint32_t a = m.vIsland[tri[0]], b = m.vIsland[tri[1]], c = m.vIsland[tri[2]];
  const uint32_t most = a == b || a == c ? a : b == c ? b : a;
  if (m.vIsland[tri[k]] == most) return tri[k];
  for (int j = 0; j < 3; ++j)
    if (m.vIsland[tri[j]] == most) return tri[j];
  return tri[k];
}

// Numbers the values used, in the order first used: `kept[old]` the new
// number, `order` the old numbers.
uint32_t Keep(std::vector<uint32_t>& kept, std::vector<uint32_t>& order, uint32_t old) {
  if (kept[old] == kNone) {
    kept[old] = (uint32_t)order.size();
    order.push_back(old);
  }
  return kept[old];
}

template <typename T>
std::vector<T> Gather(const std::vector<T>& values, const std::vector<uint32_t>& order, size_t each) {
  if (values.empty()) return {};
  std::vector<T> out(each * order.size());
  for (size_t k = 0; k < order.size(); ++k) std::copy_n(&values[each * order[k]], each, &out[each * k]);
  return out;
}

// The simplified scene's files from the kept triangles (vertices of `m`)
// and the material of each run.
int WriteScene(const std::string& dir, const SScene& s, const SVertexMesh& m,
               const std::vector<std::vector<uint32_t>>& kept, std::string& error) {
  const SWorldView& w = s.sWorld;
  std::vector<uint32_t> positionKept(w.iVertexCount, kNone), positions, texKept(w.dwNumTVerts, kNone),
      texOrder;
  std::vector<uint32_t> indices, texTriangles;
  SMaterials looks = s.sMaterials;
  looks.vRuns.clear();
  for (size_t g = 0; g < kept.size(); ++g) {
    for (size_t c = 0; c < kept[g].size(); c += 3)
      for (int k = 0; k < 3; ++k) {
        indices.push_back(Keep(positionKept, positions, m.vPosition[kept[g][c + k]]));
        if (!m.vTexVertex.empty())
          texTriangles.push_back(Keep(texKept, texOrder, m.vTexVertex[TextureCorner(m, &kept[g][c], k)]));
      }
    if (!kept[g].empty()) looks.vRuns.push_back({(uint32_t)(kept[g].size() / 3), (uint32_t)g});
  }
  std::vector<float> xyz(3 * positions.size()), uv(2 * texOrder.size());
  for (size_t v = 0; v < positions.size(); ++v)
    for (int k = 0; k < 3; ++k)
      xyz[3 * v + k] = ReadWorldFloat(w.pVertices + 12 * (size_t)positions[v] + 4 * k);
  for (size_t v = 0; v < texOrder.size(); ++v)
    for (int k = 0; k < 2; ++k)
      uv[2 * v + k] = ReadWorldFloat(w.pTVertices + 8 * (size_t)texOrder[v] + 4 * k);
  looks.vColours = Gather(looks.vColours, texOrder, 4);
  looks.vNormals = Gather(looks.vNormals, texOrder, 3);
  looks.vTexCoords1 = Gather(looks.vTexCoords1, texOrder, 2);
  looks.vTangents = Gather(looks.vTangents, texOrder, 4);
  // Both made before either is written: the two files always agree.
  const std::vector<unsigned char> world = EncodeWorld(xyz, indices, uv, texTriangles);
  const std::vector<unsigned char> materials =
      s.bLooks ? EncodeMaterials(looks) : std::vector<unsigned char>();
  if (s.bLooks && !WriteFileAtomically(dir + "/Materials.bin", materials, error)) return 0;
  return WriteFileAtomically(dir + "/World.obj", world, error);
}

}  // namespace

uint64_t ThumbnailTriangleBudget(int side) {
  return std::min(kThumbnailTriangleBudget, (uint64_t)(kThumbnailTrianglesPerPixel * side * side));
}

int SimplifyForThumbnail(const std::string& dir, uint64_t budget, const volatile sig_atomic_t& stop,
                         std::string& error) {
  SScene s;
  if (!ReadScene(dir, s, error)) return 0;
  const uint64_t triangles = (uint64_t)s.sWorld.iTriangleCount;
  if (triangles <= budget) return 1;
  try {
    SVertexMesh m;
    if (s.sWorld.dwNumTVerts > 0) {
      std::vector<uint32_t> position;
      // Not the converter's: drawn as it is.
      if (!PositionsOfTexVertices(s.sWorld, position)) return 1;
      TextureVertices(s, std::move(position), m);
      FindIslands(m);
    } else {
      PositionVertices(s.sWorld, m);
    }
    const std::vector<std::vector<uint32_t>> groups = TrianglesByMaterial(s);
    std::vector<std::vector<uint32_t>> kept(groups.size());
    std::vector<uint32_t> local(m.vPosition.size(), kNone);
    const bool careful = triangles <= kThumbnailCarefulTriangles;
    const bool others =
        std::count_if(groups.begin(), groups.end(), [](const auto& g) { return !g.empty(); }) > 1;
    for (size_t g = 0; g < groups.size() && !stop; ++g) {
      const size_t target = (size_t)(budget * groups[g].size() / triangles);
      if (groups[g].size() == triangles) {  // the whole mesh: no part to make
        kept[g] = Simplify(std::move(m.vIndices), m.vPositions, target, careful, others);
      } else if (!groups[g].empty()) {
        SPart part = PartOf(m, groups[g], local);
        kept[g] = Simplify(std::move(part.vIndices), part.vPositions, target, careful, others);
        for (uint32_t& v : kept[g]) v = part.vVertex[v];
      }
    }
    if (stop) {
      error = dir + ": stopped while the model was being made lighter";
      return 0;
    }
    // A budget of a few triangles (a thumbnail of a few pixels) can leave
    // none: the model is drawn as it is.
    if (std::all_of(kept.begin(), kept.end(), [](const auto& k) { return k.empty(); })) return 1;
    return WriteScene(dir, s, m, kept, error);
  } catch (const std::bad_alloc&) {
    return 1;  // no room to simplify: the model is drawn as it is
  }
}
