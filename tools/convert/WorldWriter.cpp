// The World.obj writer: the file is encoded in memory by the viewer's own
// encoder and written with one call, as an output file (OutputFile.h).
#include "Convert.h"
#include "WorldFile.h"

std::vector<unsigned char> WorldMeshBytes(const SWorldMesh& mesh) {
  // Texture coordinates are per vertex, so the texture triangles are the
  // vertex triangles; without coordinates they stay zero.
  if (mesh.vTexCoords.empty()) return EncodeWorld(mesh.vVertices, mesh.vIndices);
  return EncodeWorld(mesh.vVertices, mesh.vIndices, mesh.vTexCoords, mesh.vIndices);
}

int WriteWorld(const SOutputFile& out, const SWorldMesh& mesh, std::string& error) {
  if (!CheckWorldCounts(mesh.vVertices.size() / 3, mesh.vIndices.size() / 3, error)) {
    error = out.sShownPath + ": " + error;
    return 0;
  }
  try {
    std::vector<unsigned char> bytes = WorldMeshBytes(mesh);
    // Without texture coordinates the file ends in its zero texture
    // triangles, a fifth of it: left to the file system to make.
    const uint64_t zeroTail = mesh.vTexCoords.empty() ? 12 * (uint64_t)(mesh.vIndices.size() / 3) : 0;
    bytes.resize(bytes.size() - zeroTail);
    return WriteOutput(out, bytes, error, zeroTail);
  } catch (const std::bad_alloc&) {
    error = out.sShownPath + ": not enough memory for the file's " +
            std::to_string(mesh.vIndices.size() / 3) + " triangles";
    return 0;
  }
}

int WriteWorldFile(const std::string& path, const SWorldMesh& mesh, std::string& error) {
  SOutputFile out;
  return PrepareOutput(path, out, error) && WriteWorld(out, mesh, error);
}
