// The World.obj writer, as an output file (OutputFile.h): on little-endian
// machines the mesh's arrays are the file's sections already and are written
// from where they are; elsewhere the viewer's own encoder lays the file out.
#include "Writers.h"
#include "WorldFile.h"

namespace {

// The texture triangles: the vertex triangles unless positions are shared.
const std::vector<uint32_t>& TexTriangles(const SWorldMesh& mesh) {
  return mesh.vTexTriangles.empty() ? mesh.vIndices : mesh.vTexTriangles;
}

}  // namespace

std::vector<unsigned char> WorldMeshBytes(const SWorldMesh& mesh) {
  // Texture coordinates are per vertex, so the texture triangles are the
  // vertex triangles; without coordinates they stay zero.
  if (mesh.vTexCoords.empty()) return EncodeWorld(mesh.vVertices, mesh.vIndices);
  return EncodeWorld(mesh.vVertices, mesh.vIndices, mesh.vTexCoords, TexTriangles(mesh));
}

int WriteWorld(const SOutputFile& out, const SWorldMesh& mesh, std::string& error) {
  if (!CheckWorldCounts(mesh.vVertices.size() / 3, mesh.vIndices.size() / 3, error)) {
    error = out.sShownPath + ": " + error;
    return 0;
  }
  // Without texture coordinates the file ends in its zero texture
  // triangles, a fifth of it: left to the file system to make.
  const uint64_t triangles = mesh.vIndices.size() / 3;
  const uint64_t zeroTail = mesh.vTexCoords.empty() ? 12 * triangles : 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t counts[3] = {(uint32_t)(mesh.vVertices.size() / 3), (uint32_t)triangles,
                              (uint32_t)(mesh.vTexCoords.size() / 2)};
  std::vector<SByteSpan> parts = {{&counts[0], 4}, {mesh.vVertices.data(), mesh.vVertices.size() * 4},
                                  {&counts[1], 4}, {mesh.vIndices.data(), mesh.vIndices.size() * 4},
                                  {&counts[2], 4}, {mesh.vTexCoords.data(), mesh.vTexCoords.size() * 4}};
  if (!zeroTail) parts.push_back({TexTriangles(mesh).data(), TexTriangles(mesh).size() * 4});
  return WriteOutputParts(out, parts, error, zeroTail);
#else
  try {
    std::vector<unsigned char> bytes = WorldMeshBytes(mesh);
    bytes.resize(bytes.size() - zeroTail);
    return WriteOutput(out, bytes, error, zeroTail);
  } catch (const std::bad_alloc&) {
    error = out.sShownPath + ": not enough memory for the file's " + std::to_string(triangles) + " triangles";
    return 0;
  }
#endif
}

int WriteWorldFile(const std::string& path, const SWorldMesh& mesh, std::string& error) {
  SOutputFile out;
  return PrepareOutput(path, out, error) && WriteWorld(out, mesh, error);
}
