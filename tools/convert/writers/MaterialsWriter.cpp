// The model's looks written beside its World.obj: positions stored once,
// texture coordinates and colours per corner through the texture triangles,
// Materials.bin (MaterialsFile.h) and one PNG per texture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Writers.h"
#include "MaterialsFile.h"
#include "PngFile.h"

namespace {

// The triangles in the order of their materials, stable within one.
void SortByMaterial(SWorldMesh& mesh) {
  const size_t triangles = mesh.vIndices.size() / 3;
  if (mesh.vTriangleMaterials.size() != triangles ||
      std::is_sorted(mesh.vTriangleMaterials.begin(), mesh.vTriangleMaterials.end()))
    return;
  std::vector<uint32_t> order(triangles);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return mesh.vTriangleMaterials[a] < mesh.vTriangleMaterials[b];
  });
  std::vector<uint32_t> indices(mesh.vIndices.size()), materials(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    std::memcpy(&indices[3 * t], &mesh.vIndices[3 * (size_t)order[t]], 12);
    materials[t] = mesh.vTriangleMaterials[order[t]];
  }
  mesh.vIndices.swap(indices);
  mesh.vTriangleMaterials.swap(materials);
}

// Positions joined in place: each vertex's position moves to the first place
// it was found at (never later than its own), and the vertex's new number is
// returned. An open-addressing table of vertex numbers + 1 (0: empty), at
// least twice as large as the vertices, by exact bits (0 and -0 apart).
class CPositionJoiner {
 public:
  explicit CPositionJoiner(size_t vertices) {
    size_t size = 1024;
    while (size < 2 * vertices) size *= 2;
    vSlots.assign(size, 0);
    qwMask = size - 1;
  }

  uint32_t Join(std::vector<float>& xyz, size_t v) {
    uint32_t key[3];
    std::memcpy(key, &xyz[3 * v], sizeof key);
    for (size_t s = Hash(key) & qwMask;; s = (s + 1) & qwMask) {
      const uint32_t slot = vSlots[s];
      if (slot == 0) {
        const uint32_t kept = dwKept++;
        std::memcpy(&xyz[3 * (size_t)kept], key, sizeof key);
        vSlots[s] = kept + 1;
        return kept;
      }
      if (std::memcmp(&xyz[3 * (size_t)(slot - 1)], key, sizeof key) == 0) return slot - 1;
    }
  }

  uint32_t Kept() const { return dwKept; }

  // Starts loading the slot vertex v is looked for at first; v must not have
  // been joined yet, nor any vertex a later place than v's moved to v's.
  void Prefetch(const std::vector<float>& xyz, size_t v) const {
    uint32_t key[3];
    std::memcpy(key, &xyz[3 * v], sizeof key);
    __builtin_prefetch(&vSlots[Hash(key) & qwMask]);
  }

 private:
  static size_t Hash(const uint32_t k[3]) {
    uint64_t h = k[0] * 0x9e3779b97f4a7c15ull;
    h = (h ^ k[1]) * 0xc2b2ae3d27d4eb4full;
    h = (h ^ k[2]) * 0x165667b19e3779f9ull;
    return (size_t)(h ^ (h >> 29));
  }

  std::vector<uint32_t> vSlots;
  size_t qwMask;
  uint32_t dwKept = 0;
};

std::string TextureName(size_t k) { return "texture-" + std::to_string(k) + ".png"; }

int WriteTexturePng(const std::string& path, const SWorldMesh& mesh, const SMeshTexture& t,
                    std::string& error) {
  const std::vector<unsigned char> png =
      EncodePng(mesh.vTexturePixels.data() + t.qwOffset, (int)t.dwWidth, (int)t.dwHeight, 4);
  if (png.empty()) {
    error = path + ": the PNG could not be encoded";
    return 0;
  }
  return WriteFileAtomically(path, png, error);
}

// Directions (the first three of each `stride` values) made of length 1;
// a zero one stays zero (the viewer computes that vertex's own).
std::vector<float> UnitDirections(const std::vector<float>& values, size_t stride) {
  std::vector<float> out = values;
  for (size_t i = 0; i + 2 < out.size(); i += stride) {
    const double x = out[i], y = out[i + 1], z = out[i + 2], length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) continue;
    for (int k = 0; k < 3; ++k) out[i + k] = (float)(out[i + k] / length);
  }
  return out;
}

SMaterials MaterialsOf(const SWorldMesh& mesh) {
  SMaterials out;
  for (const SMeshMaterial& m : mesh.vMaterials) {
    SMaterial material;
    std::copy(m.fColour, m.fColour + 4, material.fColour);
    material.fAlphaCutoff = m.fAlphaCutoff;
    material.iWrapU = (int)(m.dwFlags & 3);
    material.iWrapV = (int)((m.dwFlags >> 2) & 3);
    material.iAlphaMode = (int)((m.dwFlags >> 4) & 3);
    material.bNearest = (m.dwFlags & kMaterialFlagNearest) != 0;
    material.bDoubleSided = (m.dwFlags & kMaterialFlagDoubleSided) != 0;
    material.bNormalGreenDown = (m.dwFlags & kMaterialFlagNormalGreenDown) != 0;
    material.fMetallic = m.fMetallic;
    material.fRoughness = m.fRoughness;
    std::copy(m.fEmissive, m.fEmissive + 3, material.fEmissive);
    material.fNormalScale = m.fNormalScale;
    material.fOcclusionStrength = m.fOcclusionStrength;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
      const std::string name = m.iTextures[slot] >= 0 ? TextureName((size_t)m.iTextures[slot]) : "";
      (slot == kSlotBaseColour ? material.sTexture : material.sTextures[slot]) = name;
      material.sUses[slot] = m.sUses[slot];
    }
    out.vMaterials.push_back(material);
  }
  if (out.vMaterials.empty()) {  // read without the library: light grey, or its vertex colours alone
    SMaterial plain;
    for (int k = 0; k < 3; ++k) plain.fColour[k] = mesh.vColours.empty() ? 0.75f : 1.0f;
    out.vMaterials.push_back(plain);
  }
  const size_t triangles = mesh.vIndices.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t m = mesh.vTriangleMaterials.size() == triangles ? mesh.vTriangleMaterials[t] : 0;
    if (!out.vRuns.empty() && out.vRuns.back().dwMaterial == m)
      ++out.vRuns.back().dwTriangles;
    else
      out.vRuns.push_back(SMaterialRun{1, m});
  }
  out.vColours = mesh.vColours;
  out.vNormals = UnitDirections(mesh.vNormals, 3);
  out.vTexCoords1 = mesh.vTexCoords1;
  // Beyond the range the viewer takes, a coordinate means nothing anyway.
  for (float& v : out.vTexCoords1)
    if (!(std::fabs(v) <= kModelMaxExtent)) v = 0;
  out.vTangents = UnitDirections(mesh.vTangents, 4);
  return out;
}

}  // namespace

void SharePositions(SWorldMesh& mesh) {
  SortByMaterial(mesh);
  const size_t vertices = mesh.vVertices.size() / 3;
  // Texture vertices are the mesh's vertices as they were, with their
  // colours, normals, second coordinates and tangents; a model with those
  // but no coordinates samples its textures nowhere but (0, 0). A
  // model with neither has no texture vertices at all: its texture
  // triangles stay zero.
  const bool perVertexLooks = !mesh.vTexCoords.empty() || !mesh.vColours.empty() || !mesh.vNormals.empty() ||
                              !mesh.vTexCoords1.empty() || !mesh.vTangents.empty();
  if (perVertexLooks && mesh.vTexCoords.size() != 2 * vertices) mesh.vTexCoords.assign(2 * vertices, 0.0f);
  if (perVertexLooks) mesh.vTexTriangles = mesh.vIndices;
  // A cloud's texture vertices are its points, one each: none are joined.
  if (mesh.bPositionsOnce || mesh.vIndices.empty()) return;
  CPositionJoiner joiner(vertices);
  std::vector<uint32_t> position(vertices);
  // The table is far larger than the processor's caches: each vertex's slot
  // is asked for some vertices before its join.
  const size_t ahead = 16;
  for (size_t v = 0; v < std::min(ahead, vertices); ++v) joiner.Prefetch(mesh.vVertices, v);
  for (size_t v = 0; v < vertices; ++v) {
    if (v + ahead < vertices) joiner.Prefetch(mesh.vVertices, v + ahead);
    position[v] = joiner.Join(mesh.vVertices, v);
  }
  mesh.vVertices.resize(3 * (size_t)joiner.Kept());
  if (joiner.Kept() == vertices) return;  // every position was one already
  for (uint32_t& i : mesh.vIndices) i = position[i];
}

std::vector<unsigned char> LooksBytes(const SWorldMesh& mesh) { return EncodeMaterials(MaterialsOf(mesh)); }

int WriteLooks(const std::string& folder, const SWorldMesh& mesh, const std::vector<unsigned char>& looks,
               std::string& error) {
  for (size_t k = 0; k < mesh.vTextures.size(); ++k)
    if (!WriteTexturePng(folder + "/" + TextureName(k), mesh, mesh.vTextures[k], error)) return 0;
  return WriteFileAtomically(folder + "/Materials.bin", looks, error);
}
