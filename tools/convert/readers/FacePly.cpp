// PLY files of a vertex list and a face list, the common kind (scans and
// exports), read without the model library: at a million faces its reader
// and its joining of vertices take most of a second, this reader a few tens
// of milliseconds. It gives what the library gives for these files: the
// vertices the faces use, in file order, identical ones joined; triangles as
// they are and quads split as the library splits them; the library's white
// stand-in material as the colour. Anything else (polygons of more corners,
// texture coordinates, colours named other than red, green, blue and alpha,
// materials, other elements) is left to the library. Colours are kept, and
// normals (nx, ny, nz): vertices are then joined where position and normal
// are both equal. A file of a vertex list alone (or with an empty face
// list) is a point cloud, which the library refuses: every vertex is kept as
// a point, its colour also from diffuse_red, diffuse_green and diffuse_blue
// (or r, g, b), and the properties a point has no use for (texture
// coordinates, a point size) are passed over.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Config.h"
#include "Readers.h"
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

// Points are vertices no face needs: a file without faces is a cloud.
bool IsPointCloud(const SHeader& h) { return h.vElements.size() == 1 || h.vElements[1].qwCount == 0; }

// The kind this reader takes: one vertex element of scalars with x, y and z
// and (but in a cloud) no texture coordinates, then one face element holding
// nothing but the list of corners, or no face element at all (a cloud).
bool IsFaceList(const SHeader& h) {
  if (!h.bPlain || h.bNamesTexture || h.vElements.empty() || h.vElements.size() > 2) return false;
  const SElement& v = h.vElements[0];
  if (v.sName != "vertex") return false;
  if (h.vElements.size() == 2) {
    const SElement& f = h.vElements[1];
    if (f.sName != "face" || f.vProperties.size() != 1) return false;
    const SProperty& list = f.vProperties[0];
    if (list.eCountType == kNoType || (list.sName != "vertex_indices" && list.sName != "vertex_index"))
      return false;
  }
  const bool cloud = IsPointCloud(h);
  int axes = 0;
  for (const SProperty& p : v.vProperties) {
    if (p.eCountType != kNoType || (IsTexCoordName(p.sName) && !cloud)) return false;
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

// A vertex's channel: 0-2 the axes, 3-6 red, green, blue and alpha, 7-9
// the normal; -1 another. A point's colour has other names too.
const int kChannels = 10;
int ChannelOf(const std::string& name, bool cloud) {
  const int axis = AxisOf(name);
  if (axis >= 0) return axis;
  const char* others[7] = {"red", "green", "blue", "alpha", "nx", "ny", "nz"};
  for (int k = 0; k < 7; ++k)
    if (name == others[k]) return 3 + k;
  const char* pointColours[2][3] = {{"diffuse_red", "diffuse_green", "diffuse_blue"}, {"r", "g", "b"}};
  for (int k = 0; k < 3 && cloud; ++k)
    if (name == pointColours[0][k] || name == pointColours[1][k]) return 3 + k;
  return -1;
}

bool IsColourChannel(int channel) { return channel >= 3 && channel < 7; }

// Normals count when all three are there.
bool HasNormals(const SElement& e) {
  int found = 0;
  for (const SProperty& p : e.vProperties)
    if (ChannelOf(p.sName, false) >= 7) ++found;
  return found == 3;
}

// A normal's value as kept: one that is no number is left to the viewer (0).
float NormalValue(double v) {
  const float f = ToFloat(v);
  return std::isfinite(f) ? f + 0.0f : 0.0f;
}

bool HasColours(const SElement& e, bool cloud) {
  for (const SProperty& p : e.vProperties)
    if (IsColourChannel(ChannelOf(p.sName, cloud))) return true;
  return false;
}

// A colour value as the library takes it: bytes as they are, other types
// from 0 to 1.
uint8_t ColourByte(EType type, double v) {
  if (type != kUint8 && type != kInt8) v *= 255;
  if (!(v > 0)) return 0;  // NaN too
  return (uint8_t)(v > 255 ? 255 : std::lround(v));
}

// How far the reading is, every 64 K items: the bytes of the file read.
void ReportBody(const CBody& body, uint64_t item) {
  if ((item & 0xffff) == 0) ReportImportProgress(body.Size() - body.Left(), body.Size());
}

// The vertices as read: each position once (identical ones joined, 0 and -0
// alike, in the order they first come), each vertex of the file naming its
// place, and the file's colours when it has any (opaque white where a
// channel is missing). With normals a place is a position and a normal.
// The file's positions are never held unjoined.
struct SVertices {
  uint64_t qwCount = 0;          // the file's vertices
  size_t uWidth = 3;             // floats per place: 3, or 6 with normals
  std::vector<float> vPlaces;    // x, y, z (and nx, ny, nz) of each place
  std::vector<uint32_t> vPlace;  // per vertex of the file: its place
  std::vector<uint8_t> vRgba;    // per vertex of the file, when it has colours
};

// Whether place `i` is at `key`.
bool SamePlace(const SVertices& v, uint32_t i, const float key[3]) {
  return std::memcmp(&v.vPlaces[v.uWidth * i], key, v.uWidth * sizeof(float)) == 0;
}

// A position whose -0 was made 0 (`key`), with its hash, joined: its place.
uint32_t AddKey(CVertexJoiner& joiner, const float key[3], uint64_t hash, SVertices& v) {
  std::vector<float>& places = v.vPlaces;
  bool added;
  const uint32_t place = joiner.Join(
      hash, (uint32_t)(places.size() / v.uWidth), [&](uint32_t i) { return SamePlace(v, i, key); }, added);
  v.vPlace.push_back(place);
  if (added) places.insert(places.end(), key, key + v.uWidth);
  return place;
}

// A vertex read from text: its position (and normal).
void AddPosition(CVertexJoiner& joiner, const float p[6], SVertices& v) {
  const float key[6] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f, p[3], p[4], p[5]};
  AddKey(joiner, key, CVertexJoiner::Hash(key, (int)v.uWidth), v);
}

// Binary vertices are joined a batch at a time: the batch's positions are
// read and hashed first, looked for among the places met lately, and the
// table slots of the others asked for, so that the joins seldom wait for
// memory (the table outgrows the processor's caches, and waiting for each
// slot was most of the reading's time).
const size_t kJoinBatch = 16;
const uint32_t kNotMet = 0xffffffffu;

ERead ReadVertices(CBody& body, const SElement& e, bool cloud, SVertices& out, std::string& error) {
  out.qwCount = e.qwCount;
  out.vPlace.reserve(e.qwCount);
  const bool colours = HasColours(e, cloud), normals = HasNormals(e);
  if (colours) out.vRgba.assign(4 * e.qwCount, 255);
  if (normals) out.uWidth = 6;
  CVertexJoiner joiner;
  if (body.IsText()) {
    for (uint64_t n = 0; n < e.qwCount; ++n) {
      ReportBody(body, n);
      float p[6] = {0, 0, 0, 0, 0, 0};
      for (const SProperty& prop : e.vProperties) {
        double v;
        if (!body.Read(prop.eType, v)) return CutShort("vertex", n, error);
        const int channel = ChannelOf(prop.sName, cloud);
        if (channel >= 0 && channel < 3) p[channel] = ToFloat(v);
        if (IsColourChannel(channel)) out.vRgba[4 * n + channel - 3] = ColourByte(prop.eType, v);
        if (channel >= 7 && normals) p[channel - 4] = NormalValue(v);
      }
      AddPosition(joiner, p, out);
    }
    return kRead;
  }
  // Binary vertices are records of one size, the channels at fixed places.
  size_t record = 0, offset[kChannels] = {};
  EType type[kChannels];
  std::fill(type, type + kChannels, kFloat32);
  bool present[kChannels] = {true, true, true};
  for (const SProperty& p : e.vProperties) {
    const int channel = ChannelOf(p.sName, cloud);
    if (channel >= 0) offset[channel] = record, type[channel] = p.eType, present[channel] = true;
    record += SizeOf(p.eType);
  }
  CRecentVertices recent;
  const size_t width = out.uWidth;
  float keys[6 * kJoinBatch];
  uint64_t hashes[kJoinBatch];
  uint32_t met[kJoinBatch];  // the place, when it was met lately
  for (uint64_t first = 0; first < e.qwCount;) {
    const size_t count = (size_t)std::min<uint64_t>(kJoinBatch, e.qwCount - first);
    for (size_t b = 0; b < count; ++b) {
      const uint64_t n = first + b;
      ReportBody(body, n);
      const unsigned char* at = body.Take(record);
      if (!at) return CutShort("vertex", n, error);
      float* key = &keys[width * b];
      for (int k = 0; k < 3; ++k) key[k] = ToFloat(body.Value(type[k], at + offset[k])) + 0.0f;
      for (int k = 3; k < 7 && colours; ++k)
        if (present[k]) out.vRgba[4 * n + k - 3] = ColourByte(type[k], body.Value(type[k], at + offset[k]));
      for (int k = 7; k < kChannels && normals; ++k)
        key[k - 4] = NormalValue(body.Value(type[k], at + offset[k]));
      hashes[b] = CVertexJoiner::Hash(key, (int)width);
      if (!recent.Find(
              hashes[b], [&](uint32_t i) { return SamePlace(out, i, key); }, met[b])) {
        met[b] = kNotMet;
        joiner.Prefetch(hashes[b]);
      }
    }
    for (size_t b = 0; b < count; ++b) {
      if (met[b] != kNotMet)
        out.vPlace.push_back(met[b]);
      else
        recent.Remember(hashes[b], AddKey(joiner, &keys[width * b], hashes[b], out));
    }
    first += count;
  }
  return kRead;
}

// A quad's split, from the positions of its corners.
int QuadStart(const uint32_t q[4], const SVertices& v) {
  const float* corner[4];
  for (int i = 0; i < 4; ++i) corner[i] = &v.vPlaces[v.uWidth * v.vPlace[q[i]]];
  return QuadSplitCorner(corner);
}

// Where the library's triangulation leaves its marks: it writes a split
// quad's two triangles with their shared corner first, and so that a
// polygon can be told from the next one, turns a triangle or quad round
// whose first corner (the file's vertex) would be that of the one before.
// None of this happens in a file of triangles only, so the turns are noted
// as the faces come and made once a quad has been seen.
class CPolygonMarks {
 public:
  // A face's triangle(s) in the file's vertices, added at triangle `t`.
  void Add(const uint32_t* first, bool quad, uint64_t t) {
    uint32_t start = first[0];
    if (start == dwLastFirst) {
      vTurns.push_back(2 * t + (quad ? 1 : 0));
      start = first[2];  // (a, b, c) becomes (c, a, b)
    }
    dwLastFirst = start;
    bQuads = bQuads || quad;
  }

  void Apply(std::vector<uint32_t>& indices) const {
    if (!bQuads) return;
    for (uint64_t turn : vTurns) {
      uint32_t* a = &indices[3 * (turn / 2)];
      std::rotate(a, a + 2, a + 3);
      if (turn & 1) std::rotate(a + 3, a + 4, a + 6);  // a quad's second triangle (a, c, d) becomes (c, d, a)
    }
  }

 private:
  uint32_t dwLastFirst = 0xffffffffu;
  bool bQuads = false;
  std::vector<uint64_t> vTurns;  // per turned face: its first triangle * 2, + 1 for a quad
};

ERead NoSuchVertex(uint64_t n, double v, uint64_t vertices, std::string& error) {
  error = "face " + std::to_string(n) + " names vertex " + NumberText(v) + " of " + std::to_string(vertices);
  return kBroken;
}

// The common binary faces, little-endian 32-bit indices, read as they are
// rather than through doubles: nearly half the reading's time went there.
bool PlainIndices(const CBody& body, const SProperty& list) {
  return body.IsLittleEndian() && (list.eType == kInt32 || list.eType == kUint32);
}

// A face's corners, checked against the vertex count.
ERead ReadCorners(CBody& body, const SProperty& list, int count, uint64_t n, uint64_t vertices,
                  uint32_t corner[4], std::string& error) {
  const int size = SizeOf(list.eType);
  const unsigned char* at = body.IsText() ? nullptr : body.Take((size_t)count * size);
  if (!body.IsText() && !at) return CutShort("face", n, error);
  if (at && PlainIndices(body, list)) {
    for (int k = 0; k < count; ++k) {
      uint32_t raw;
      std::memcpy(&raw, at + 4 * k, 4);
      const int64_t v = list.eType == kInt32 ? (int64_t)(int32_t)raw : (int64_t)raw;
      if (v < 0 || (uint64_t)v >= vertices) return NoSuchVertex(n, (double)v, vertices, error);
      corner[k] = raw;
    }
    return kRead;
  }
  for (int k = 0; k < count; ++k) {
    double v;
    if (at)
      v = body.Value(list.eType, at + k * size);
    else if (!body.Read(list.eType, v))
      return CutShort("face", n, error);
    uint64_t index;
    if (!CheckedCount(v, vertices - 1, index) || vertices == 0) return NoSuchVertex(n, v, vertices, error);
    corner[k] = (uint32_t)index;
  }
  return kRead;
}

// The faces as triangles of places; `used` marks the file's vertices they name.
ERead ReadFaces(CBody& body, const SElement& e, const SVertices& v, std::vector<uint32_t>& indices,
                std::vector<bool>& used, std::string& error) {
  const SProperty& list = e.vProperties[0];
  CPolygonMarks marks;
  indices.reserve(3 * e.qwCount);
  used.assign(v.qwCount, false);
  for (uint64_t n = 0; n < e.qwCount; ++n) {
    ReportBody(body, n);
    double value;
    if (!body.Read(list.eCountType, value)) return CutShort("face", n, error);
    if (value != 3 && value != 4) return kNotMine;  // points, lines, polygons, nonsense: the library's work
    const int count = value == 3 ? 3 : 4;
    uint32_t corner[4];
    if (ReadCorners(body, list, count, n, v.qwCount, corner, error) != kRead) return kBroken;
    uint32_t t[6] = {corner[0], corner[1], corner[2]};
    if (count == 4) {
      const int s = QuadStart(corner, v);
      const uint32_t split[6] = {corner[s], corner[(s + 1) % 4], corner[(s + 2) % 4],
                                 corner[s], corner[(s + 2) % 4], corner[(s + 3) % 4]};
      std::copy(split, split + 6, t);
    }
    marks.Add(t, count == 4, indices.size() / 3);
    for (int k = 0; k < count; ++k) used[corner[k]] = true;
    for (int k = 0; k < (count == 4 ? 6 : 3); ++k) indices.push_back(v.vPlace[t[k]]);
  }
  marks.Apply(indices);
  return kRead;
}

// The used places in the order of the first file vertex that names each
// (the library's joining: each used position once, in file order, with the
// colour of its first vertex); the triangles renumbered to them.
void JoinVertices(SVertices& v, const std::vector<bool>& used, SWorldMesh& mesh) {
  const uint32_t unused = 0xffffffffu;
  const size_t width = v.uWidth;
  std::vector<uint32_t> renumber(v.vPlaces.size() / width, unused);
  uint32_t next = 0;
  for (uint64_t n = 0; n < v.qwCount; ++n) {
    if (!used[n] || renumber[v.vPlace[n]] != unused) continue;
    renumber[v.vPlace[n]] = next++;
    if (!v.vRgba.empty()) mesh.vColours.insert(mesh.vColours.end(), &v.vRgba[4 * n], &v.vRgba[4 * n] + 4);
  }
  std::vector<uint32_t>().swap(v.vPlace);
  std::vector<uint8_t>().swap(v.vRgba);
  mesh.vVertices.resize(3 * (size_t)next);
  if (width == 6) mesh.vNormals.resize(3 * (size_t)next);
  for (size_t place = 0; place < renumber.size(); ++place) {
    if (renumber[place] == unused) continue;
    const float* at = &v.vPlaces[width * place];
    std::copy(at, at + 3, &mesh.vVertices[3 * (size_t)renumber[place]]);
    if (width == 6) std::copy(at + 3, at + 6, &mesh.vNormals[3 * (size_t)renumber[place]]);
  }
  std::vector<float>().swap(v.vPlaces);
  for (uint32_t& i : mesh.vIndices) i = renumber[i];
}

// Counts a header promises must fit the body before memory is taken for
// them: a vertex takes at least a byte per property (two characters in
// text), a face at least two.
bool CountsFit(const SHeader& h, uint64_t body) {
  const uint64_t perValue = h.eFormat == kAscii ? 2 : 1;
  const uint64_t vertexBytes = perValue * h.vElements[0].vProperties.size();
  const uint64_t faces = h.vElements.size() == 2 ? h.vElements[1].qwCount : 0;
  return h.vElements[0].qwCount <= body / vertexBytes && faces <= body / 2;
}

}  // namespace

bool IsFacePly(const unsigned char* bytes, size_t size) {
  SHeader h;
  std::string ignored;
  return ParseHeader(bytes, size, h, ignored) && IsFaceList(h);
}

int ReadFacePly(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, bool& handOver,
                std::string& error) {
  handOver = false;
  std::vector<unsigned char> head((size_t)std::min<uint64_t>(bytes.Size(), kPlyHeaderMax));
  head.resize(bytes.ReadAt(0, head.data(), head.size()));
  SHeader h;
  std::string ignored;
  if (!ParseHeader(head.data(), head.size(), h, ignored) || !IsFaceList(h)) {
    handOver = true;
    return 0;
  }
  std::vector<unsigned char>().swap(head);
  std::string why;
  if (!CountsFit(h, bytes.Size() - h.uBodyStart)) {
    error = path + ": cannot read the model: the header claims more vertices or faces than the file holds";
    return 0;
  }
  // Each vertex is named by a 32-bit place as it is read.
  if (!CheckWorldCounts(h.vElements[0].qwCount, 0, why)) {
    error = path + ": " + why;
    return 0;
  }
  CBody body(bytes, h.uBodyStart, h.eFormat);
  SVertices vertices;
  std::vector<bool> used;
  SWorldMesh out;
  const bool points = IsPointCloud(h);
  ERead read = ReadVertices(body, h.vElements[0], points, vertices, why);
  if (read == kRead && !points) read = ReadFaces(body, h.vElements[1], vertices, out.vIndices, used, why);
  if (read == kRead && points) used.assign(vertices.qwCount, true);
  if (read == kNotMine) {
    handOver = true;
    return 0;
  }
  if (read == kBroken) {
    error = path + ": cannot read the model: " + why;
    return 0;
  }
  if (out.vIndices.empty() && !points) {
    error = path + ": the model has no triangles";
    return 0;
  }
  if (!CheckWorldCounts(vertices.qwCount, out.vIndices.size() / 3, why)) {
    error = path + ": " + why;
    return 0;
  }
  ReportImportStage("parse");
  JoinVertices(vertices, used, out);
  ReportImportStage("weld");
  out.qwFileVertices = vertices.qwCount;
  out.bPositionsOnce = out.vNormals.empty();  // joined by position alone
  if (points) {
    if (!FinishPointCloud(path, out, error)) return 0;
    mesh = std::move(out);
    return 1;
  }
  // The library gives a PLY without materials a white one of its own.
  for (float& c : out.fColour) c = 1.0f;
  out.bColourFound = true;
  mesh = std::move(out);
  return 1;
}

int ReadFacePly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                bool& handOver, std::string& error) {
  return ReadFacePly(path, CModelBytes(bytes, size), mesh, handOver, error);
}
