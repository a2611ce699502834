// Fuzzes the converter's own readers of model files in this process, under
// ASan and UBSan: the input's first byte picks a reader, the rest is the
// file, copied to a buffer of exactly its size so that any read past the
// end is caught. A reader must refuse in one line naming the file, or give
// a mesh of whole triangles whose indices name its vertices. Any sanitizer
// report fails the run. New readers (OBJ, STL) join kReaders with a line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Convert.h"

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
  if (mesh.vIndices.empty() || mesh.vIndices.size() % 3 != 0) Broken(reader, "no whole triangles");
  const uint64_t vertices = mesh.vVertices.size() / 3;
  for (uint32_t i : mesh.vIndices)
    if (i >= vertices) Broken(reader, "an index past the vertices");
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
