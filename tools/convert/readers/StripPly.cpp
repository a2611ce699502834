// PLY files whose surface is stored as triangle strips ("element tristrips",
// vertex_indices lists with -1 between strips): read here, since the model
// library keeps only the first triangle of such a file.
#include <utility>

#include "Readers.h"
#include "PlyFormat.h"

using namespace ply;

namespace {

// One strip's triangles, every second one turned round so that all keep the
// strip's winding; triangles with a repeated corner only join strips.
void AddStrip(const std::vector<uint32_t>& strip, std::vector<uint32_t>& indices) {
  for (size_t i = 2; i < strip.size(); ++i) {
    uint32_t a = strip[i - 2], b = strip[i - 1], c = strip[i];
    if (a == b || b == c || a == c) continue;
    if (i % 2) std::swap(a, b);
    indices.insert(indices.end(), {a, b, c});
  }
}

void AddFace(const std::vector<uint32_t>& face, std::vector<uint32_t>& indices) {
  for (size_t i = 2; i < face.size(); ++i) indices.insert(indices.end(), {face[0], face[i - 1], face[i]});
}

struct SPlyReadState {
  SWorldMesh sMesh;
  uint64_t qwVertices = 0;
};

int ReadList(CBody& r, const SProperty& p, bool isStrip, std::vector<uint32_t>& out, std::string& error) {
  double value;
  uint64_t count;
  if (!r.Read(p.eCountType, value) || !CheckedCount(value, MostItems(r, p.eType), count)) {
    error = "a list length is missing, not a count, or longer than the file";
    return 0;
  }
  std::vector<uint32_t> strip;
  for (uint64_t k = 0; k < count; ++k) {
    double v;
    if (!r.Read(p.eType, v)) {
      error = "the file ends inside a list";
      return 0;
    }
    if (isStrip && v < 0) {  // -1 ends a strip
      AddStrip(strip, out);
      strip.clear();
      continue;
    }
    uint64_t index;
    if (!CheckedCount(v, 0xffffffffu, index)) {
      error = "a vertex index out of range (" + NumberText(v) + ")";
      return 0;
    }
    strip.push_back((uint32_t)index);
  }
  if (isStrip)
    AddStrip(strip, out);
  else
    AddFace(strip, out);
  return 1;
}

int ReadElement(CBody& r, const SElement& e, SWorldMesh& mesh, std::string& error) {
  // Records without properties hold nothing: there is nothing to read.
  if (e.vProperties.empty()) return 1;
  const bool isVertex = e.sName == "vertex", isStrip = e.sName == "tristrips", isFace = e.sName == "face";
  for (uint64_t n = 0; n < e.qwCount; ++n) {
    float xyz[3] = {0, 0, 0};
    for (const SProperty& p : e.vProperties) {
      if (p.eCountType != kNoType) {
        std::vector<uint32_t> ignored;
        const bool wanted = (isStrip || isFace) && (p.sName == "vertex_indices" || p.sName == "vertex_index");
        if (!ReadList(r, p, isStrip, wanted ? mesh.vIndices : ignored, error)) return 0;
        continue;
      }
      double v;
      if (!r.Read(p.eType, v)) {
        error = "the file ends inside element \"" + e.sName + "\"";
        return 0;
      }
      if (isVertex && p.sName.size() == 1 && p.sName[0] >= 'x' && p.sName[0] <= 'z')
        xyz[p.sName[0] - 'x'] = ToFloat(v);
    }
    if (isVertex) mesh.vVertices.insert(mesh.vVertices.end(), {xyz[0], xyz[1], xyz[2]});
  }
  return 1;
}

// Counts a header promises must fit the body: every record with properties
// takes at least one byte (two characters in text), and no element, even one
// of empty records, may claim more records than the body has bytes.
int CheckCounts(const SHeader& h, size_t bodySize, std::string& error) {
  uint64_t least = 0;
  for (const SElement& e : h.vElements) {
    if (e.qwCount > bodySize) {
      error = "element \"" + e.sName + "\" claims " + std::to_string(e.qwCount) +
              " records, more than the file holds";
      return 0;
    }
    if (!e.vProperties.empty()) least += e.qwCount;
  }
  if (least > bodySize) {
    error = "the header claims more records than the file holds";
    return 0;
  }
  return 1;
}

}  // namespace

bool IsStripPly(const unsigned char* bytes, size_t size) {
  std::string text;
  size_t body;
  if (!HeaderText(bytes, size, text, body)) return false;
  return text.find("\nelement tristrips ") != std::string::npos;
}

int ReadStripPly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                 std::string& error) {
  SHeader h;
  std::string why;
  if (!ParseHeader(bytes, size, h, why) || !CheckCounts(h, size - h.uBodyStart, why)) {
    error = path + ": cannot read the model: " + why;
    return 0;
  }
  SWorldMesh out;
  const CModelBytes source(bytes, size);
  CBody reader(source, h.uBodyStart, h.eFormat);
  for (const SElement& e : h.vElements)
    if (!ReadElement(reader, e, out, why)) {
      error = path + ": cannot read the model: " + why;
      return 0;
    }
  const uint64_t vertices = out.vVertices.size() / 3;
  for (uint32_t i : out.vIndices)
    if (i >= vertices) {
      error = path + ": cannot read the model: vertex index " + std::to_string(i) + " of " +
              std::to_string(vertices) + " vertices";
      return 0;
    }
  if (out.vIndices.empty()) {
    error = path + ": the model has no triangles";
    return 0;
  }
  if (!CheckWorldCounts(vertices, out.vIndices.size() / 3, why)) {
    error = path + ": " + why;
    return 0;
  }
  out.qwFileVertices = vertices;
  mesh = std::move(out);
  return 1;
}
