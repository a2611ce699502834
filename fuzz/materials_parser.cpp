// Fuzzes ParseMaterials, Materials.bin's parser: the first eight bytes are the
// World.obj counts it is checked against (triangles, texture vertices), the
// rest the file. It must never read outside the buffer, and what it accepts
// must be what model mode relies on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"
#include "WorldFile.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "materials_parser: %s\n", what);
  std::abort();
}

void CheckAccepted(const SMaterials& m, uint64_t triangles, uint64_t texVertices) {
  if (m.vMaterials.empty() || m.vMaterials.size() > kMaterialsMax) Broken("material count out of range");
  uint64_t covered = 0;
  for (const SMaterialRun& run : m.vRuns) {
    if (run.dwMaterial >= m.vMaterials.size()) Broken("run names a missing material");
    if (run.dwTriangles == 0) Broken("empty run accepted");
    covered += run.dwTriangles;
  }
  if (covered != triangles) Broken("runs do not cover the triangles");
  if (!m.vColours.empty() && m.vColours.size() != 4 * texVertices)
    Broken("colours do not match the vertices");
  for (const SMaterial& material : m.vMaterials) {
    for (float c : material.fColour)
      if (!(c >= 0 && c <= 1)) Broken("colour outside 0..1 accepted");
    if (!material.sTexture.empty() && !IsMaterialTextureName(material.sTexture))
      Broken("texture name accepted");
    if (material.sTexture.find('/') != std::string::npos) Broken("a path accepted");
  }
  // What is accepted encodes back to the same bytes' meaning.
  const std::vector<unsigned char> again = EncodeMaterials(m);
  SMaterials m2;
  std::string error;
  if (!ParseMaterials(again.data(), again.size(), triangles, texVertices, m2, error))
    Broken("its own encoding is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 8) return 0;
  const uint64_t triangles = ReadWorldUint(data) & 0xffff, texVertices = ReadWorldUint(data + 4) & 0xffff;
  // A copy of exactly the file's bytes, so any read past the end is caught.
  std::vector<unsigned char> copy(data + 8, data + size);
  SMaterials m;
  std::string error;
  if (ParseMaterials(copy.data(), copy.size(), triangles, texVertices, m, error)) {
    if (!error.empty()) Broken("accepted with an error");
    CheckAccepted(m, triangles, texVertices);
  } else {
    if (error.rfind("Materials.bin: ", 0) != 0) Broken("refusal without its line");
    if (error.find('\n') != std::string::npos) Broken("refusal line holds a newline");
  }
  return 0;
}
