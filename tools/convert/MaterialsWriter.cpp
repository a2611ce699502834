// The model's looks written beside its World.obj: positions stored once,
// texture coordinates and colours per corner through the texture triangles,
// Materials.bin (MaterialsFile.h) and one PNG per texture.
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "Convert.h"
#include "MaterialsFile.h"

namespace {

// The triangles in the order of their materials, stable within one.
void SortByMaterial(SWorldMesh& mesh) {
  // Sorting is skipped when the per-triangle material list does not hold exactly one entry per
  // triangle, or when it is already in order, so the index list is left untouched in both cases.
  const size_t triangles = mesh.vIndices.size() / 3;
  if (mesh.vTriangleMaterials.size() != triangles ||
      std::is_sorted(mesh.vTriangleMaterials.begin(), mesh.vTriangleMaterials.end()))
    return;
  // Permutation of triangle numbers; the stable sort keeps triangles that share a material in
  // their first order, e.g. materials [1,0,1,0] give order [1,3,0,2].
  std::vector<uint32_t> order(triangles);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return mesh.vTriangleMaterials[a] < mesh.vTriangleMaterials[b];
  });
  std::vector<uint32_t> indices(mesh.vIndices.size()), materials(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    // Each triangle is three uint32_t corner indices, 12 bytes, moved whole.
    std::memcpy(&indices[3 * t], &mesh.vIndices[3 * (size_t)order[t]], 12);
    materials[t] = mesh.vTriangleMaterials[order[t]];
  }
  mesh.vIndices.swap(indices);
  mesh.vTriangleMaterials.swap(materials);
}

// Positions are compared bit for bit, so 0.0f and -0.0f stay apart and identical NaNs match; the
// hash below reads the same bits, keeping it consistent with this equality.
struct SPositionKey {
  float f[3];
  bool operator==(const SPositionKey& o) const { return std::memcmp(f, o.f, sizeof f) == 0; }
};

struct SPositionHash {
  size_t operator()(const SPositionKey& k) const {
    uint32_t w[3];
    std::memcpy(w, k.f, sizeof w);
    return (size_t)w[0] * 73856093u ^ (size_t)w[1] * 19349663u ^ (size_t)w[2] * 83492791u;
  }
};

// The same name is used for the PNG file and for the material's reference to it, so the two always
// agree.
std::string TextureName(size_t k) { return "texture-" + std::to_string(k) + ".png"; }

void AppendBytes(void* context, void* data, int size) {
  auto* out = (std::vector<unsigned char>*)context;
  out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

int WriteTexturePng(const std::string& path, const SWorldMesh& mesh, const SMeshTexture& t,
                    std::string& error) {
  std::vector<unsigned char> png;
  // Textures share one RGBA8 buffer; each starts at its qwOffset and has rows of dwWidth * 4 bytes
  // with no padding.
  const unsigned char* pixels = mesh.vTexturePixels.data() + t.qwOffset;
  if (!stbi_write_png_to_func(AppendBytes, &png, (int)t.dwWidth, (int)t.dwHeight, 4, pixels,
                              (int)t.dwWidth * 4)) {
    error = path + ": the PNG could not be encoded";
    return 0;
  }
  // The PNG is encoded wholly into memory first, so a failed encoding writes no file.
  return WriteFileAtomically(path, png, error);
}

SMaterials MaterialsOf(const SWorldMesh& mesh) {
  SMaterials out;
  for (const SMeshMaterial& m : mesh.vMaterials) {
    SMaterial material;
    std::copy(m.fColour, m.fColour + 4, material.fColour);
    material.fAlphaCutoff = m.fAlphaCutoff;
    // Flag bits: 0-1 wrap across U, 2-3 wrap across V, 4-5 alpha mode, 6 nearest filtering.
    material.iWrapU = (int)(m.dwFlags & 3);
    material.iWrapV = (int)((m.dwFlags >> 2) & 3);
    material.iAlphaMode = (int)((m.dwFlags >> 4) & 3);
    material.bNearest = (m.dwFlags >> 6) & 1;
    if (m.iTexture >= 0) material.sTexture = TextureName((size_t)m.iTexture);
    out.vMaterials.push_back(material);
  }
  if (out.vMaterials.empty()) {  // read without the library: light grey, or its vertex colours alone
    SMaterial plain;
    for (int k = 0; k < 3; ++k) plain.fColour[k] = mesh.vColours.empty() ? 0.75f : 1.0f;
    out.vMaterials.push_back(plain);
  }
  const size_t triangles = mesh.vIndices.size() / 3;
  // Consecutive triangles with one material become one run, e.g. materials [0,0,1,0] give runs
  // {2,0}, {1,1}, {1,0}; when the material list does not match the triangle count every triangle
  // uses material 0 and there is a single run.
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t m = mesh.vTriangleMaterials.size() == triangles ? mesh.vTriangleMaterials[t] : 0;
    if (!out.vRuns.empty() && out.vRuns.back().dwMaterial == m)
      ++out.vRuns.back().dwTriangles;
    else
      out.vRuns.push_back(SMaterialRun{1, m});
  }
  out.vColours = mesh.vColours;
  return out;
}

}  // namespace

// Must run before the texture triangles are taken: sorting first keeps vIndices, vTexTriangles and
// vTriangleMaterials in one triangle order.
void SharePositions(SWorldMesh& mesh) {
  SortByMaterial(mesh);
  const size_t vertices = mesh.vVertices.size() / 3;
  // Texture vertices are the mesh's vertices as they are; a model without
  // coordinates samples its textures nowhere but (0, 0).
  if (mesh.vTexCoords.size() != 2 * vertices) mesh.vTexCoords.assign(2 * vertices, 0.0f);
  // Maps each distinct position to its first index in the shared list, e.g. vertices A, B, A give
  // positions [A, B] and position [0, 1, 0].
  std::unordered_map<SPositionKey, uint32_t, SPositionHash> first;
  first.reserve(vertices);
  std::vector<uint32_t> position(vertices);
  std::vector<float> positions;
  positions.reserve(mesh.vVertices.size());
  for (size_t v = 0; v < vertices; ++v) {
    const SPositionKey key{{mesh.vVertices[3 * v], mesh.vVertices[3 * v + 1], mesh.vVertices[3 * v + 2]}};
    auto found = first.emplace(key, (uint32_t)(positions.size() / 3));
    if (found.second) positions.insert(positions.end(), key.f, key.f + 3);
    position[v] = found.first->second;
  }
  // The texture triangles keep the old per-vertex indices, which still address vTexCoords and
  // vColours, while vIndices is rewritten to address the shared positions.
  mesh.vTexTriangles = mesh.vIndices;
  for (uint32_t& i : mesh.vIndices) i = position[i];
  mesh.vVertices.swap(positions);
}

int WriteLooks(const std::string& folder, const SWorldMesh& mesh, std::string& error) {
  // The first texture that fails stops the writing, and Materials.bin is then not written.
  for (size_t k = 0; k < mesh.vTextures.size(); ++k)
    if (!WriteTexturePng(folder + "/" + TextureName(k), mesh, mesh.vTextures[k], error)) return 0;
  return WriteFileAtomically(folder + "/Materials.bin", EncodeMaterials(MaterialsOf(mesh)), error);
}
