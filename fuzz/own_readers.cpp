// Fuzzes the converter's own readers of model files in this process, under
// ASan and UBSan: the input's first byte picks a reader, the rest is the
// file, copied to a buffer of exactly its size so that any read past the
// end is caught. A reader must refuse in one line naming the file, or give
// a mesh of whole triangles whose indices name its vertices, with texture
// coordinates, colours and materials matching them; or a point cloud, its
// vertices and no triangles, every point at a finite place. Any sanitizer report
// fails the run. A new reader joins kReaders with a line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Convert.h"
#include "OwnLooks.h"
#include "Readers.h"

namespace {

// A reader's verdict: 1 read, 0 refused, -1 not its kind of file.
using FRead = int (*)(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error);

int ReadStrips(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  if (!IsStripPly(bytes, size)) return -1;
  return ReadStripPly("m.ply", bytes, size, mesh, error);
}

int ReadFaces(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  bool handOver = false;
  const int read = ReadFacePly("m.ply", bytes, size, mesh, handOver, error);
  return handOver ? -1 : read;
}

// OBJ and STL from memory; an OBJ's material library is never found (no
// files), so the MTL reader has a reader of its own.
int ReadObjFile(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  bool handOver = false;
  std::vector<std::string> notes;
  const int read = ReadObj("m.ply", CModelBytes(bytes, size), *NoFiles(), mesh, notes, handOver, error);
  return handOver ? -1 : read;
}

int ReadStlFile(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  bool handOver = false;
  const int read = ReadStl("m.ply", CModelBytes(bytes, size), mesh, handOver, error);
  return handOver ? -1 : read;
}

int ReadPointTextFile(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  return ReadPointText("m.ply", CModelBytes(bytes, size), mesh, error);
}

int ReadPcdFile(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string& error) {
  return ReadPcd("m.ply", CModelBytes(bytes, size), mesh, error);
}

// An MTL file, then the looks made of its materials for a triangle drawn
// with each.
int ReadMtlFile(const unsigned char* bytes, size_t size, SWorldMesh& mesh, std::string&) {
  std::vector<SOwnMaterial> materials;
  std::map<std::string, uint32_t> byName;
  ParseMtl((const char*)bytes, size, materials, byName);
  if (materials.empty()) return -1;
  std::vector<SOwnMeshRun> runs;
  mesh.vVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (uint32_t m = 0; m < materials.size(); ++m) {
    runs.push_back({m, 1});
    mesh.vIndices.insert(mesh.vIndices.end(), {0, 1, 2});
    mesh.vTriangleMaterials.push_back(m);
  }
  std::vector<std::string> notes;
  FindOwnLooks(materials, runs, "m.obj", *NoFiles(), mesh, notes);
  return 1;
}

#ifdef VANTREL_PLANTED_FAULT
// The runner's own check: a reader that reads one byte past its file, which
// the run must report and fail on.
int ReadPastTheEnd(const unsigned char* bytes, size_t size, SWorldMesh&, std::string& error) {
  volatile unsigned char past = bytes[size];
  error = "m.ply: read " + std::to_string(past);
  return 0;
}
#endif

struct SReader {
  const char* sName;
  FRead fRead;
};

const SReader kReaders[] = {
    {"strip PLY", ReadStrips},
    {"face PLY", ReadFaces},
    {"OBJ", ReadObjFile},
    {"STL", ReadStlFile},
    {"MTL", ReadMtlFile},
    {"XYZ and PTS", ReadPointTextFile},
    {"PCD", ReadPcdFile},
#ifdef VANTREL_PLANTED_FAULT
    {"planted fault", ReadPastTheEnd},
#endif
};
const size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

[[noreturn]] void Broken(const SReader& reader, const std::string& what) {
  std::fprintf(stderr, "own_readers: %s: %s\n", reader.sName, what.c_str());
  std::abort();
}

void CheckMeshRead(const SReader& reader, const SWorldMesh& mesh) {
  if (mesh.vVertices.size() % 3 != 0) Broken(reader, "a vertex without its three coordinates");
  if (mesh.vIndices.size() % 3 != 0) Broken(reader, "no whole triangles");
  const uint64_t vertices = mesh.vVertices.size() / 3;
  if (mesh.vIndices.empty()) {
    if (vertices == 0) Broken(reader, "neither triangles nor points");
    for (float v : mesh.vVertices)
      if (!std::isfinite(v)) Broken(reader, "a point that is not at a finite place");
  }
  for (uint32_t i : mesh.vIndices)
    if (i >= vertices) Broken(reader, "an index past the vertices");
  if (!mesh.vTexCoords.empty() && mesh.vTexCoords.size() != 2 * vertices)
    Broken(reader, "texture coordinates not one pair a vertex");
  if (!mesh.vColours.empty() && mesh.vColours.size() != 4 * vertices)
    Broken(reader, "colours not one a vertex");
  if (!mesh.vNormals.empty() && mesh.vNormals.size() != 3 * vertices)
    Broken(reader, "normals not one a vertex");
  for (float n : mesh.vNormals)
    if (!std::isfinite(n)) Broken(reader, "a normal that is no number");
  if (!mesh.vTriangleMaterials.empty() && mesh.vTriangleMaterials.size() != mesh.vIndices.size() / 3)
    Broken(reader, "materials not one a triangle");
  for (uint32_t m : mesh.vTriangleMaterials)
    if (m >= mesh.vMaterials.size()) Broken(reader, "a triangle's material past the materials");
  std::string error;
  if (!mesh.vMaterials.empty() && !CheckLooks(mesh, error))
    Broken(reader, "looks the parent refuses: " + error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  const SReader& reader = kReaders[data[0] % kReaderCount];
  const std::vector<unsigned char> file(data + 1, data + size);
  SWorldMesh mesh;
  std::string error;
  const int read = reader.fRead(file.data(), file.size(), mesh, error);
  if (read == 1) {
    if (!error.empty()) Broken(reader, "read with an error");
    CheckMeshRead(reader, mesh);
  } else if (read == 0) {
    if (error.rfind("m.ply: ", 0) != 0) Broken(reader, "a refusal that does not name the file: " + error);
    if (error.find('\n') != std::string::npos) Broken(reader, "a refusal of more than one line");
  }
  return 0;
}
