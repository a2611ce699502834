// What the viewer would refuse is never written: what a user would want
// fixed is fixed (with a line), and what is about to be written is checked
// with the viewer's own readers (WorldFile.h, MaterialsFile.h) first.
#include <cmath>
#include <cstring>
#include <map>

#include "Convert.h"
#include "MaterialsFile.h"
#include "WorldFile.h"

namespace {

// A material's every field, as bytes, to find materials that are alike.
std::string MaterialKey(const SMeshMaterial& m) {
  std::string key;
  const auto put = [&](const void* p, size_t n) { key.append((const char*)p, n); };
  put(m.fColour, sizeof m.fColour);
  put(&m.fAlphaCutoff, sizeof m.fAlphaCutoff);
  put(&m.dwFlags, sizeof m.dwFlags);
  put(&m.fMetallic, sizeof m.fMetallic);
  put(&m.fRoughness, sizeof m.fRoughness);
  put(m.fEmissive, sizeof m.fEmissive);
  put(&m.fNormalScale, sizeof m.fNormalScale);
  put(&m.fOcclusionStrength, sizeof m.fOcclusionStrength);
  put(m.iTextures, sizeof m.iTextures);
  for (const STextureUse& u : m.sUses) {
    put(&u.iTexCoord, sizeof u.iTexCoord);
    put(u.fOffset, sizeof u.fOffset);
    put(u.fScale, sizeof u.fScale);
    put(&u.fRotation, sizeof u.fRotation);
  }
  return key;
}

}  // namespace

uint64_t ZeroUnreadableTexCoords(SWorldMesh& mesh) {
  uint64_t zeroed = 0;
  for (size_t i = 0; i + 1 < mesh.vTexCoords.size(); i += 2) {
    if (std::isfinite(mesh.vTexCoords[i]) && std::isfinite(mesh.vTexCoords[i + 1])) continue;
    mesh.vTexCoords[i] = mesh.vTexCoords[i + 1] = 0;
    ++zeroed;
  }
  return zeroed;
}

int FitMaterialCount(SWorldMesh& mesh, std::string& error) {
  if (mesh.vMaterials.size() <= kMaterialsMax) return 1;
  // Only the materials some triangle is drawn with, each look once.
  const size_t triangles = mesh.vIndices.size() / 3;
  std::vector<uint32_t> triangleMaterials = mesh.vTriangleMaterials;
  triangleMaterials.resize(triangles, 0);
  std::map<std::string, uint32_t> known;
  std::vector<int64_t> renumbered(mesh.vMaterials.size(), -1);
  std::vector<SMeshMaterial> kept;
  for (uint32_t& m : triangleMaterials) {
    if (renumbered[m] < 0) {
      const auto found = known.emplace(MaterialKey(mesh.vMaterials[m]), (uint32_t)kept.size());
      if (found.second) kept.push_back(mesh.vMaterials[m]);
      renumbered[m] = found.first->second;
    }
    m = (uint32_t)renumbered[m];
  }
  if (kept.size() > kMaterialsMax) {
    error = "the model's triangles are drawn with " + std::to_string(kept.size()) +
            " different materials; the viewer takes at most " + std::to_string(kMaterialsMax);
    return 0;
  }
  mesh.vMaterials.swap(kept);
  mesh.vTriangleMaterials.swap(triangleMaterials);
  return 1;
}

int CheckAsTheViewerReads(const SWorldMesh& mesh, const std::vector<unsigned char>& looks,
                          std::string& error) {
  // World.obj's sections are the mesh's arrays (WriteWorld): read in place
  // where the host is little-endian, as the file, else from its bytes.
  SWorldView world = {};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::vector<uint32_t>& texTriangles = mesh.vTexTriangles.empty() ? mesh.vIndices : mesh.vTexTriangles;
  world.iVertexCount = (int32_t)(mesh.vVertices.size() / 3);
  world.iTriangleCount = (int32_t)(mesh.vIndices.size() / 3);
  world.dwNumTVerts = (uint32_t)(mesh.vTexCoords.size() / 2);
  world.pVertices = (const unsigned char*)mesh.vVertices.data();
  world.pIndices = (const unsigned char*)mesh.vIndices.data();
  world.pTVertices = (const unsigned char*)mesh.vTexCoords.data();
  world.pTTriangles = (const unsigned char*)texTriangles.data();
#else
  const std::vector<unsigned char> bytes = WorldMeshBytes(mesh);
  if (!ParseWorld(bytes.data(), bytes.size(), world, error)) return 0;
#endif
  if (world.dwNumTVerts > 0 && !CheckTextureTriangles(world, error)) {
    error = "World.obj would be refused by the viewer: " + error;
    return 0;
  }
  SMaterials read;
  if (!looks.empty() && !ParseMaterials(looks.data(), looks.size(), (uint64_t)world.iTriangleCount,
                                        world.dwNumTVerts, read, error)) {
    error = "Materials.bin would be refused by the viewer: " + error;
    return 0;
  }
  return 1;
}
