// PLY files of a vertex list and a face list, the common kind (scans and
// exports), read without the model library: at a million faces its reader
// and its joining of vertices take most of a second, this reader a few tens
// of milliseconds. It gives what the library gives for these files: the
// vertices the faces use, in file order, identical ones joined; triangles as
// they are and quads split as the library splits them; the library's white
// stand-in material as the colour. Anything else (polygons of more corners,
// texture coordinates, colours named other than red, green, blue and alpha,
// materials, other elements) is left to the library. Colours are kept.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Convert.h"
#include "PlyFormat.h"
#include "Progress.h"
#include "VertexJoiner.h"

using namespace ply;

namespace {

// Texture coordinates, and the colours this reader does not take.
bool IsTexCoordName(const std::string& n) {
  for (const char* name : {"u", "v", "s", "t", "tx", "ty", "texture_u", "texture_v", "texture_s", "texture_t",
                           "diffuse_red", "diffuse_green", "diffuse_blue", "r", "g", "b"})
    if (n == name) return true;
  return false;
}

// The kind this reader takes: one vertex element of scalars with x, y and z
// and no texture coordinates, then one face element holding nothing but the
// list of corners.
bool IsFaceList(const SHeader& h) {
  if (!h.bPlain || h.bNamesTexture || h.vElements.size() != 2) return false;
  const SElement& v = h.vElements[0];
  const SElement& f = h.vElements[1];
  if (v.sName != "vertex" || f.sName != "face" || f.vProperties.size() != 1) return false;
  const SProperty& list = f.vProperties[0];
  if (list.eCountType == kNoType || (list.sName != "vertex_indices" && list.sName != "vertex_index"))
    return false;
  int axes = 0;
  for (const SProperty& p : v.vProperties) {
    if (p.eCountType != kNoType || IsTexCoordName(p.sName)) return false;
    if (p.sName == "x" || p.sName == "y" || p.sName == "z") ++axes;
  }
  return axes == 3;
}

enum ERead { kRead, kBroken, kNotMine };

int AxisOf(const std::string& name) {
  return name.size() == 1 && name[0] >= 'x' && name[0] <= 'z' ? name[0] - 'x' : -1;
}

ERead CutShort(const char* what, uint64_t n, std::string& error) {
  error = std::string(what) + " " + std::to_string(n) + " is cut short or not numbers";
  return kBroken;
}

// A vertex's channel: 0-2 the axes, 3-6 red, green, blue and alpha; -1 another.
int ChannelOf(const std::string& name) {
  const int axis = AxisOf(name);
  if (axis >= 0) return axis;
  const char* colours[4] = {"red", "green", "blue", "alpha"};
  for (int k = 0; k < 4; ++k)
    if (name == colours[k]) return 3 + k;
  return -1;
}

bool HasColours(const SElement& e) {
  for (const SProperty& p : e.vProperties)
    if (ChannelOf(p.sName) >= 3) return true;
  return false;
}

// A colour value as the library takes it: bytes as they are, other types
// from 0 to 1.
uint8_t ColourByte(EType type, double v) {
  if (type != kUint8 && type != kInt8) v *= 255;
  if (!(v > 0)) return 0;  // NaN too
  return (uint8_t)(v > 255 ? 255 : std::lround(v));
}

// Positions into xyz, and colours into rgba when the vertices have any
// (opaque white where a channel is missing).
// How far the reading is, every 64 K items: the bytes of the file read.
void ReportBody(const CBody& body, uint64_t item) {
  if ((item & 0xffff) == 0) ReportImportProgress(body.Size() - body.Left(), body.Size());
}

ERead ReadVertices(CBody& body, const SElement& e, std::vector<float>& xyz, std::vector<uint8_t>& rgba,
                   std::string& error) {
  xyz.resize(3 * e.qwCount);
  const bool colours = HasColours(e);
  if (colours) rgba.assign(4 * e.qwCount, 255);
  float* out = xyz.data();
  if (body.IsText()) {
    for (uint64_t n = 0; n < e.qwCount; ++n, out += 3) {
      ReportBody(body, n);
      for (const SProperty& p : e.vProperties) {
        double v;
        if (!body.Read(p.eType, v)) return CutShort("vertex", n, error);
        const int channel = ChannelOf(p.sName);
        if (channel >= 0 && channel < 3) out[channel] = ToFloat(v);
        if (channel >= 3) rgba[4 * n + channel - 3] = ColourByte(p.eType, v);
      }
    }
    return kRead;
  }
  // Binary vertices are records of one size, the channels at fixed places.
  size_t record = 0, offset[7] = {0, 0, 0, 0, 0, 0, 0};
  EType type[7] = {kFloat32, kFloat32, kFloat32, kFloat32, kFloat32, kFloat32, kFloat32};
  bool present[7] = {true, true, true, false, false, false, false};
  for (const SProperty& p : e.vProperties) {
    const int channel = ChannelOf(p.sName);
    if (channel >= 0) offset[channel] = record, type[channel] = p.eType, present[channel] = true;
    record += SizeOf(p.eType);
  }
  for (uint64_t n = 0; n < e.qwCount; ++n, out += 3) {
    ReportBody(body, n);
    const unsigned char* at = body.Take(record);
    if (!at) return CutShort("vertex", n, error);
    for (int k = 0; k < 3; ++k) out[k] = ToFloat(body.Value(type[k], at + offset[k]));
    for (int k = 3; k < 7 && colours; ++k)
      if (present[k]) rgba[4 * n + k - 3] = ColourByte(type[k], body.Value(type[k], at + offset[k]));
  }
  return kRead;
}

void AddQuad(const uint32_t q[4], const std::vector<float>& xyz, std::vector<uint32_t>& indices) {
  const float* corner[4];
  for (int i = 0; i < 4; ++i) corner[i] = &xyz[3 * (size_t)q[i]];
  const int start = QuadSplitCorner(corner);
  indices.insert(indices.end(), {q[start], q[(start + 1) % 4], q[(start + 2) % 4]});
  indices.insert(indices.end(), {q[start], q[(start + 2) % 4], q[(start + 3) % 4]});
}

// Where the library's triangulation leaves its marks: it writes a split
// quad's two triangles with their shared corner first, and so that a
// polygon can be told from the next one, turns a triangle or quad round
// whose first corner would be that of the one before. None of this happens
// in a file of triangles only.
void MarkPolygons(const std::vector<uint64_t>& quads, std::vector<uint32_t>& indices) {
  if (quads.empty()) return;
  uint32_t lastFirst = 0xffffffffu;
  size_t nextQuad = 0;
  for (size_t t = 0; t < indices.size(); t += 3) {
    uint32_t* a = &indices[t];
    const bool quad = nextQuad < quads.size() && quads[nextQuad] == t;
    if (a[0] == lastFirst) {
      // (a, b, c) becomes (c, a, b); a quad's second triangle (a, c, d) becomes (c, d, a).
      std::rotate(a, a + 2, a + 3);
      if (quad) std::rotate(a + 3, a + 4, a + 6);
    }
    lastFirst = a[0];
    if (quad) {
      ++nextQuad;
      t += 3;
    }
  }
}

// A face's corners, checked against the vertex count.
ERead ReadCorners(CBody& body, const SProperty& list, int count, uint64_t n, uint64_t vertices,
                  uint32_t corner[4], std::string& error) {
  const int size = SizeOf(list.eType);
  const unsigned char* at = body.IsText() ? nullptr : body.Take((size_t)count * size);
  if (!body.IsText() && !at) return CutShort("face", n, error);
  for (int k = 0; k < count; ++k) {
    double v;
    if (at)
      v = body.Value(list.eType, at + k * size);
    else if (!body.Read(list.eType, v))
      return CutShort("face", n, error);
    uint64_t index;
    if (!CheckedCount(v, vertices - 1, index) || vertices == 0) {
      error =
          "face " + std::to_string(n) + " names vertex " + NumberText(v) + " of " + std::to_string(vertices);
      return kBroken;
    }
    corner[k] = (uint32_t)index;
  }
  return kRead;
}

ERead ReadFaces(CBody& body, const SElement& e, const std::vector<float>& xyz, std::vector<uint32_t>& indices,
                std::string& error) {
  const SProperty& list = e.vProperties[0];
  const uint64_t vertices = xyz.size() / 3;
  std::vector<uint64_t> quads;  // where each quad's first triangle starts in `indices`
  indices.reserve(3 * e.qwCount);
  for (uint64_t n = 0; n < e.qwCount; ++n) {
    ReportBody(body, n);
    double value;
    if (!body.Read(list.eCountType, value)) return CutShort("face", n, error);
    if (value != 3 && value != 4) return kNotMine;  // points, lines, polygons, nonsense: the library's work
    const int count = value == 3 ? 3 : 4;
    uint32_t corner[4];
    if (ReadCorners(body, list, count, n, vertices, corner, error) != kRead) return kBroken;
    if (count == 3) {
      indices.push_back(corner[0]);
      indices.push_back(corner[1]);
      indices.push_back(corner[2]);
    } else {
      quads.push_back(indices.size());
      AddQuad(corner, xyz, indices);
    }
  }
  MarkPolygons(quads, indices);
  return kRead;
}

// The joining of identical vertices, by exact position (0 and -0 alike):
// the used vertices in file order, each position once.
uint32_t JoinPosition(CVertexJoiner& joiner, const float p[3], std::vector<float>& out) {
  const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
  bool added;
  const uint32_t index = joiner.Join(
      CVertexJoiner::Hash(key, 3), (uint32_t)(out.size() / 3),
      [&](uint32_t i) { return std::memcmp(&out[3 * (size_t)i], key, sizeof key) == 0; }, added);
  if (added) out.insert(out.end(), key, key + 3);
  return index;
}

// Vertices at one place become one, with the colour of the first (a scan
// has one colour a place).
void JoinVertices(const std::vector<float>& xyz, const std::vector<uint8_t>& rgba, SWorldMesh& mesh) {
  const size_t count = xyz.size() / 3;
  const uint32_t unused = 0xffffffffu;
  std::vector<uint32_t> renumber(count, unused);
  for (uint32_t i : mesh.vIndices) renumber[i] = 0;
  CVertexJoiner joiner;
  mesh.vVertices.reserve(xyz.size());
  for (size_t v = 0; v < count; ++v) {
    if (renumber[v] == unused) continue;
    const size_t before = mesh.vVertices.size();
    renumber[v] = JoinPosition(joiner, &xyz[3 * v], mesh.vVertices);
    if (!rgba.empty() && mesh.vVertices.size() > before)
      mesh.vColours.insert(mesh.vColours.end(), &rgba[4 * v], &rgba[4 * v] + 4);
  }
  for (uint32_t& i : mesh.vIndices) i = renumber[i];
}

// Counts a header promises must fit the body before memory is taken for
// them: a vertex takes at least a byte per property (two characters in
// text), a face at least two.
bool CountsFit(const SHeader& h, size_t bodySize) {
  const uint64_t perValue = h.eFormat == kAscii ? 2 : 1;
  const uint64_t vertexBytes = perValue * h.vElements[0].vProperties.size();
  const uint64_t body = bodySize;
  return h.vElements[0].qwCount <= body / vertexBytes && h.vElements[1].qwCount <= body / 2;
}

}  // namespace

bool IsFacePly(const unsigned char* bytes, size_t size) {
  SHeader h;
  std::string ignored;
  return ParseHeader(bytes, size, h, ignored) && IsFaceList(h);
}

int ReadFacePly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                bool& handOver, std::string& error, const std::function<void()>& parsed) {
  handOver = false;
  SHeader h;
  std::string ignored;
  if (!ParseHeader(bytes, size, h, ignored) || !IsFaceList(h)) {
    handOver = true;
    return 0;
  }
  std::string why;
  if (!CountsFit(h, size - h.uBodyStart)) {
    error = path + ": cannot read the model: the header claims more vertices or faces than the file holds";
    return 0;
  }
  CBody body(bytes, size, h.uBodyStart, h.eFormat);
  std::vector<float> xyz;
  std::vector<uint8_t> rgba;
  SWorldMesh out;
  ERead read = ReadVertices(body, h.vElements[0], xyz, rgba, why);
  if (read == kRead) read = ReadFaces(body, h.vElements[1], xyz, out.vIndices, why);
  if (read == kNotMine) {
    handOver = true;
    return 0;
  }
  if (read == kBroken) {
    error = path + ": cannot read the model: " + why;
    return 0;
  }
  if (out.vIndices.empty()) {
    error = path + ": the model has no triangles";
    return 0;
  }
  if (!CheckWorldCounts(xyz.size() / 3, out.vIndices.size() / 3, why)) {
    error = path + ": " + why;
    return 0;
  }
  ReportImportStage("parse");
  if (parsed) parsed();
  JoinVertices(xyz, rgba, out);
  ReportImportStage("weld");
  out.qwFileVertices = xyz.size() / 3;
  // The library gives a PLY without materials a white one of its own.
  for (float& c : out.fColour) c = 1.0f;
  out.bColourFound = true;
  mesh = std::move(out);
  return 1;
}
