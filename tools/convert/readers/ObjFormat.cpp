// Wavefront OBJ files read without the model library. A piece of the file at
// a time is parsed on all cores into numbers and corner indices (SObjPart);
// the parts are then merged in file order (CObjBuilder), which resolves the
// indices, joins identical corners and keeps groups and materials as the
// library does: a mesh per object (o, g) and material (usemtl), the corners
// of each mesh joined where position, texture coordinates and colour are all
// equal, quads split as the library splits them, materials numbered as the
// library numbers them (its default first, then the MTL's, then names the
// MTL lacks).
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/material.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <set>

#include "Config.h"
#include "OwnLooks.h"
#include "NumberWord.h"
#include "Readers.h"
#include "Progress.h"
#include "VertexJoiner.h"

namespace {

const int64_t kNoIndex = std::numeric_limits<int64_t>::min();
// Indices are kept as 32-bit numbers: no file has more vertices than that (a
// larger index, which can only be out of range, keeps its sign and is refused).
const int32_t kNoStoredIndex = std::numeric_limits<int32_t>::min();

int32_t StoredIndex(int64_t raw) {
  if (raw == kNoIndex) return kNoStoredIndex;
  return (int32_t)std::max<int64_t>(std::min<int64_t>(raw, INT32_MAX), INT32_MIN + 1);
}

// An array of plain values grown with realloc, for the mesh being built: a
// large one is moved by the system without copying (its pages remapped), so
// that growing never holds it twice, as a vector's growth does.
template <class T>
class CGrowingArray {
 public:
  CGrowingArray() = default;
  CGrowingArray(const CGrowingArray&) = delete;
  CGrowingArray& operator=(const CGrowingArray&) = delete;
  ~CGrowingArray() { std::free(pData); }

  size_t size() const { return uSize; }
  bool empty() const { return uSize == 0; }
  const T& operator[](size_t i) const { return pData[i]; }

  void Append(std::initializer_list<T> values) {
    if (uSize + values.size() > uCapacity) Grow(uSize + values.size());
    std::copy(values.begin(), values.end(), pData + uSize);
    uSize += values.size();
  }

  void Reserve(size_t count) {
    if (count > uCapacity) Grow(count);
  }

  // The values into `out`, and this array's memory freed.
  void MoveTo(std::vector<T>& out) {
    out.assign(pData, pData + uSize);
    std::free(pData);
    pData = nullptr;
    uSize = uCapacity = 0;
  }

 private:
  void Grow(size_t least) {
    const size_t capacity = std::max<size_t>({least, 2 * uCapacity, 1024});
    T* grown = (T*)std::realloc(pData, capacity * sizeof(T));
    if (!grown) throw std::bad_alloc();
    pData = grown;
    uCapacity = capacity;
  }

  T* pData = nullptr;
  size_t uSize = 0, uCapacity = 0;
};

enum EObjEvent { kObject, kGroup, kUseMaterial, kMaterialLibrary };

struct SObjEvent {
  uint64_t qwFace;  // the part's face it comes before
  EObjEvent eKind;
  std::string sName;
};

// The part's vertices and texture coordinates read before its faces from
// face qwFace on (noted only where they change: most files give all their
// vertices first).
struct SObjBase {
  uint64_t qwFace;
  uint32_t dwVertices, dwUvs, dwNormals;
};

// What one part of the text holds, parsed.
struct SObjPart {
  std::vector<float> vPositions;        // x, y, z
  std::vector<float> vColours;          // r, g, b, for vertices written with a colour
  uint64_t qwPlain = 0;                 // vertices written without one
  std::vector<float> vUvs;              // u, v, w
  std::vector<float> vNormals;          // x, y, z
  std::vector<uint8_t> vCorners;        // per face: 3 or 4
  std::vector<SObjBase> vBases;         // from which face on the part's vertices and coordinates are how many
  std::vector<int32_t> vIndices;        // per corner: v as written
  std::vector<int32_t> vUvIndices;      // and vt (kNoStoredIndex when none), once a corner has one
  std::vector<int32_t> vNormalIndices;  // and vn, the same way
  std::vector<SObjEvent> vEvents;
  std::string sNotMine;  // why the library must read the file, when it must

  // Emptied for the next piece, keeping the memory.
  void Clear() {
    vPositions.clear();
    vColours.clear();
    qwPlain = 0;
    vUvs.clear();
    vNormals.clear();
    vCorners.clear();
    vBases.clear();
    vIndices.clear();
    vUvIndices.clear();
    vNormalIndices.clear();
    vEvents.clear();
    sNotMine.clear();
  }
};

const char* SkipBlanks(const char* at, const char* last) {
  while (at < last && IsBlank(*at)) ++at;
  return at;
}

const char* WordEnd(const char* at, const char* last) {
  while (at < last && !IsBlank(*at)) ++at;
  return at;
}

std::string Trimmed(const char* first, const char* last) {
  first = SkipBlanks(first, last);
  while (last > first && IsBlank(last[-1])) --last;
  return std::string(first, last);
}

// Up to `most` numbers to the end of the line (or a comment): their count,
// or -1 when a word is not a number or there are more.
int Numbers(const char* at, const char* last, float* out, int most) {
  int n = 0;
  for (;;) {
    at = SkipBlanks(at, last);
    if (at == last || *at == '#') return n;
    const char* end = WordEnd(at, last);
    if (n == most || !NumberWord(at, end, out[n])) return -1;
    ++n;
    at = end;
  }
}

// One corner "v", "v/vt", "v//vn" or "v/vt/vn"; 0 when it is none.
int Corner(const char* at, const char* end, int64_t& v, int64_t& vt, int64_t& vn) {
  auto index = [&](int64_t& out) {
    const std::from_chars_result r = std::from_chars(at, end, out);
    if (r.ec == std::errc::result_out_of_range) out = std::numeric_limits<int64_t>::max();
    if (r.ptr == at) return false;
    at = r.ptr;
    return true;
  };
  vt = vn = kNoIndex;
  if (!index(v)) return 0;
  if (at == end) return 1;
  if (*at++ != '/') return 0;
  if (at < end && *at != '/' && !index(vt)) return 0;
  if (at == end) return 1;
  if (*at++ != '/') return 0;
  return index(vn) && at == end;
}

void NotMine(SObjPart& part, const std::string& why) {
  if (part.sNotMine.empty()) part.sNotMine = why;
}

// A corner's vt or vn into `indices`, which are kept from the part's first
// corner that has one (the corners before without one).
void AddCornerIndex(int64_t raw, size_t corners, std::vector<int32_t>& indices) {
  const int32_t index = StoredIndex(raw);
  if (index == kNoStoredIndex && indices.empty()) return;
  indices.resize(corners - 1, kNoStoredIndex);
  indices.push_back(index);
}

void FaceLine(const char* at, const char* last, SObjPart& part) {
  int64_t v[4], vt[4], vn[4];
  int count = 0;
  for (;;) {
    at = SkipBlanks(at, last);
    if (at == last || *at == '#') break;
    const char* end = WordEnd(at, last);
    if (count == 4) return NotMine(part, "a polygon of more than four corners");
    if (!Corner(at, end, v[count], vt[count], vn[count]))
      return NotMine(part, "a face corner that is not v/vt/vn");
    ++count;
    at = end;
  }
  if (count < 3) return NotMine(part, "a face of fewer than three corners");
  part.vCorners.push_back((uint8_t)count);
  const SObjBase base = {part.vCorners.size() - 1, (uint32_t)(part.vPositions.size() / 3),
                         (uint32_t)(part.vUvs.size() / 3), (uint32_t)(part.vNormals.size() / 3)};
  if (part.vBases.empty() || part.vBases.back().dwVertices != base.dwVertices ||
      part.vBases.back().dwUvs != base.dwUvs || part.vBases.back().dwNormals != base.dwNormals)
    part.vBases.push_back(base);
  for (int c = 0; c < count; ++c) {
    part.vIndices.push_back(StoredIndex(v[c]));
    AddCornerIndex(vt[c], part.vIndices.size(), part.vUvIndices);
    AddCornerIndex(vn[c], part.vIndices.size(), part.vNormalIndices);
  }
}

void VertexLine(const char* at, const char* last, SObjPart& part) {
  float n[6];
  const int count = Numbers(at, last, n, 6);
  if (count == 3 || count == 6) part.vPositions.insert(part.vPositions.end(), n, n + 3);
  if (count == 6) part.vColours.insert(part.vColours.end(), n + 3, n + 6);
  if (count == 3) ++part.qwPlain;
  if (count == 4 && n[3] != 0) {
    part.vPositions.insert(part.vPositions.end(), {n[0] / n[3], n[1] / n[3], n[2] / n[3]});
    ++part.qwPlain;
  }
  if (count != 3 && count != 6 && !(count == 4 && n[3] != 0))
    NotMine(part, "a vertex that is not x y z [w] [r g b]");
}

void TexCoordLine(const char* at, const char* last, SObjPart& part) {
  float n[3] = {0, 0, 0};
  const int count = Numbers(at, last, n, 3);
  if (count != 2 && count != 3) return NotMine(part, "a texture coordinate that is not u v [w]");
  part.vUvs.insert(part.vUvs.end(), n, n + 3);
}

void NormalLine(const char* at, const char* last, SObjPart& part) {
  float n[3];
  if (Numbers(at, last, n, 3) != 3) return NotMine(part, "a normal that is not x y z");
  part.vNormals.insert(part.vNormals.end(), n, n + 3);
}

bool IsCurveOrSurface(const std::string& key) {
  for (const char* k : {"vp", "cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim",
                        "hole", "scrv", "sp", "end", "con"})
    if (key == k) return true;
  return false;
}

void ParseLine(const char* at, const char* last, SObjPart& part) {
  at = SkipBlanks(at, last);
  if (at == last || *at == '#') return;
  const char* end = WordEnd(at, last);
  // The common lines first, told apart without making a string of their word.
  const size_t length = (size_t)(end - at);
  if (length == 1 && *at == 'v') return VertexLine(end, last, part);
  if (length == 1 && *at == 'f') return FaceLine(end, last, part);
  if (length == 2 && at[0] == 'v' && at[1] == 't') return TexCoordLine(end, last, part);
  if (length == 2 && at[0] == 'v' && at[1] == 'n') return NormalLine(end, last, part);
  const std::string key(at, end);
  if (key == "s") return;
  const EObjEvent kinds[] = {kObject, kGroup, kUseMaterial, kMaterialLibrary};
  const char* names[] = {"o", "g", "usemtl", "mtllib"};
  for (int k = 0; k < 4; ++k)
    if (key == names[k]) {
      part.vEvents.push_back({part.vCorners.size(), kinds[k], Trimmed(end, last)});
      return;
    }
  if (key == "l" || key == "p") return NotMine(part, "lines or points");
  if (IsCurveOrSurface(key)) return NotMine(part, "curves or surfaces");
}

void ParsePart(const char* first, const char* last, SObjPart& part) {
  part.Clear();
  while (first < last) {
    const char* nl = (const char*)std::memchr(first, '\n', (size_t)(last - first));
    const char* stop = nl ? nl : last;
    ParseLine(first, stop, part);
    if (!part.sNotMine.empty()) return;
    first = stop + 1;
  }
}

// The merge of the parts, in file order, into the mesh.
class CObjBuilder {
 public:
  CObjBuilder(const std::string& path, Assimp::IOSystem& files, std::vector<std::string>& notes)
      : sPath(path), rFiles(files), rNotes(notes) {
    vMaterials.push_back(SOwnMaterial());
    vMaterials[0].sName = AI_DEFAULT_MATERIAL_NAME;
    vByName[AI_DEFAULT_MATERIAL_NAME] = 0;
  }

  // False once the file is broken or the library's.
  bool Merge(const SObjPart& part);

  // After the first piece of a file of several: room for what the whole file
  // will hold, guessed from that piece, so that the arrays need not grow by
  // doubling (which would leave up to twice their size taken).
  void Reserve(double share);

  int Finish(SWorldMesh& mesh, std::string& error);

  bool bHandOver = false;
  std::string sBroken;

 private:
  bool Event(const SObjEvent& e);
  bool Face(const SObjPart& part, size_t face, const SObjBase& base, size_t& corner);
  bool Resolve(int64_t raw, uint64_t before, const char* what, uint64_t& index);
  uint32_t Join(uint64_t v, uint64_t vt, uint64_t vn);
  uint32_t JoinByValue(uint64_t v, uint64_t vt, uint64_t vn);
  void AddMeshVertex(uint64_t v, uint64_t vt, uint64_t vn, const float* position);
  // Whether the file so far has texture coordinates or normals: then a
  // place may have several vertices in a mesh.
  bool Attributed() const { return !vUvs.empty() || !vNormals.empty(); }
  void AddPlace(const float* p);
  void HashMesh();
  void CreateObject(const std::string& name);
  void CreateMesh();
  void EndMesh();
  void UseMaterial(const std::string& name);
  void ReadMaterialLibrary(const std::string& name);

  std::string sPath;
  Assimp::IOSystem& rFiles;
  std::vector<std::string>& rNotes;
  SWorldMesh sOut;
  CGrowingArray<uint32_t> vIndices;  // sOut's, until the end

  // Each position once (identical ones joined as they are read, 0 and -0
  // alike), and per vertex of the file its place: the file's positions
  // are never held unjoined.
  std::vector<float> vPlaces;
  std::vector<uint32_t> vPlace;
  CVertexJoiner cPlaceJoiner;
  std::vector<float> vColours, vUvs;  // per vertex of the file, per texture coordinate
  std::vector<float> vNormals;        // per normal of the file
  bool bTexCoords = false, bNormals = false;
  int iColoured = -1;  // whether the vertices carry colours: unknown, no, yes
  uint64_t qwFaces = 0, qwCorners = 0;

  std::vector<SOwnMaterial> vMaterials;
  std::map<std::string, uint32_t> vByName;
  int iCurrentMaterial = -1;

  std::set<std::string> vObjectNames;
  bool bHaveObject = false;
  std::string sActiveGroup;

  // The mesh being filled: its material (-1: none yet, drawn with the
  // default), where its vertices and triangles start, and for each of its
  // vertices the corner it was made from.
  bool bHaveMesh = false;
  int64_t qwMeshMaterial = -1;
  uint64_t qwMeshFaces = 0;
  size_t uMeshFirstVertex = 0, uMeshFirstTriangle = 0;
  CVertexJoiner cJoiner;
  // Per vertex of the mesh: its texture coordinates' and normal's numbers
  // + 1 (0: none), kept once the file has any.
  std::vector<uint32_t> vSourceUv, vSourceNormal;
  // Per place: the mesh vertex + 1 its last corner became, and that
  // corner's texture coordinates' and normal's numbers + 1 (once there are
  // any).
  std::vector<uint32_t> vLastVertex, vLastUv, vLastNormal;
  std::vector<SOwnMeshRun> vRuns;
  // Whether the mesh's vertices are in cJoiner: until the file has texture
  // coordinates a place has one vertex a mesh, found through vLastVertex.
  bool bMeshHashed = false;
};

bool CObjBuilder::Merge(const SObjPart& part) {
  if (!part.sNotMine.empty()) {
    bHandOver = true;
    return false;
  }
  const int coloured = part.qwPlain > 0 ? 0 : part.vColours.empty() ? -1 : 1;
  if ((part.qwPlain > 0 && !part.vColours.empty()) ||
      (coloured >= 0 && iColoured >= 0 && coloured != iColoured)) {
    bHandOver = true;  // some vertices with colours, some without: the library's way of pairing them
    return false;
  }
  if (coloured >= 0) iColoured = coloured;
  if (3 * vPlace.size() + part.vPositions.size() > (uint64_t)0xfffffffeu * 3 ||
      vUvs.size() + part.vUvs.size() > (uint64_t)0xfffffffeu * 3 ||
      vNormals.size() + part.vNormals.size() > (uint64_t)0xfffffffeu * 3) {
    sBroken = "more than 4294967294 vertices, texture coordinates or normals";
    return false;
  }
  for (size_t i = 0; i < part.vPositions.size(); i += 3) AddPlace(&part.vPositions[i]);
  vLastVertex.resize(vPlaces.size() / 3, 0);
  vColours.insert(vColours.end(), part.vColours.begin(), part.vColours.end());
  vUvs.insert(vUvs.end(), part.vUvs.begin(), part.vUvs.end());
  vNormals.insert(vNormals.end(), part.vNormals.begin(), part.vNormals.end());
  size_t event = 0, corner = 0, base = 0;
  for (size_t f = 0; f <= part.vCorners.size(); ++f) {
    for (; event < part.vEvents.size() && part.vEvents[event].qwFace == f; ++event)
      if (!Event(part.vEvents[event])) return false;
    if (f == part.vCorners.size()) break;
    while (base + 1 < part.vBases.size() && part.vBases[base + 1].qwFace <= f) ++base;
    if (!Face(part, f, part.vBases[base], corner)) return false;
  }
  return true;
}

void CObjBuilder::Reserve(double share) {
  auto room = [&](auto& v) { v.reserve((size_t)((double)v.size() / share * 1.05)); };
  room(vPlace);
  room(vPlaces);
  room(vColours);
  room(vUvs);
  room(vNormals);
  room(vLastVertex);
  room(sOut.vVertices);
  vIndices.Reserve((size_t)((double)vIndices.size() / share * 1.05));
  room(sOut.vTexCoords);
  room(sOut.vNormals);
  room(sOut.vColours);
}

bool CObjBuilder::Event(const SObjEvent& e) {
  switch (e.eKind) {
    case kObject:
      if (e.sName.empty()) return true;
      if (vObjectNames.count(e.sName)) {
        bHandOver = true;  // back to an earlier object: the library's order of meshes
        return false;
      }
      CreateObject(e.sName);
      return true;
    case kGroup:
      if (e.sName != sActiveGroup) {
        CreateObject(e.sName);
        sActiveGroup = e.sName;
      }
      return true;
    case kUseMaterial: UseMaterial(e.sName); return true;
    case kMaterialLibrary: ReadMaterialLibrary(e.sName); return true;
  }
  return true;
}

void CObjBuilder::CreateObject(const std::string& name) {
  vObjectNames.insert(name);
  bHaveObject = true;
  CreateMesh();
  qwMeshMaterial = iCurrentMaterial;
}

void CObjBuilder::CreateMesh() {
  EndMesh();
  bHaveMesh = true;
  qwMeshMaterial = -1;
  qwMeshFaces = 0;
  uMeshFirstVertex = sOut.vVertices.size() / 3;
  uMeshFirstTriangle = vIndices.size() / 3;
  cJoiner = CVertexJoiner();
  bMeshHashed = false;
  vSourceUv.clear();
  vSourceNormal.clear();
}

void CObjBuilder::AddPlace(const float* p) {
  const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
  bool added;
  vPlace.push_back(cPlaceJoiner.Join(
      CVertexJoiner::Hash(key, 3), (uint32_t)(vPlaces.size() / 3),
      [&](uint32_t i) {
        const float* other = &vPlaces[3 * (size_t)i];
        return other[0] == key[0] && other[1] == key[1] && other[2] == key[2];
      },
      added));
  if (added) vPlaces.insert(vPlaces.end(), p, p + 3);
}

// The mesh's vertices so far, all at places of their own, into the joiner:
// from the first texture coordinates on, a place may have several.
void CObjBuilder::HashMesh() {
  if (!bHaveMesh || bMeshHashed) return;
  bMeshHashed = true;
  bool added;
  for (size_t v = uMeshFirstVertex; v < sOut.vVertices.size() / 3; ++v) {
    const float* p = &sOut.vVertices[3 * v];
    const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    cJoiner.Join(
        CVertexJoiner::Hash(key, 3), (uint32_t)(v - uMeshFirstVertex), [](uint32_t) { return false; }, added);
  }
}

// The mesh's triangles get its material as it stands at its end (a material
// library read later may change it, as in the library).
void CObjBuilder::EndMesh() {
  if (!bHaveMesh) return;
  const size_t triangles = vIndices.size() / 3 - uMeshFirstTriangle;
  const uint32_t material = qwMeshMaterial < 0 ? 0 : (uint32_t)qwMeshMaterial;
  if (triangles > 0) vRuns.push_back({material, triangles});
  bHaveMesh = false;
}

void CObjBuilder::UseMaterial(const std::string& name) {
  if (name.empty() || (iCurrentMaterial >= 0 && vMaterials[(size_t)iCurrentMaterial].sName == name)) return;
  auto found = vByName.find(name);
  if (found == vByName.end()) {
    // A name the MTL lacks keeps a material of its own, with the defaults.
    vMaterials.push_back(SOwnMaterial());
    vMaterials.back().sName = name;
    found = vByName.emplace(name, (uint32_t)vMaterials.size() - 1).first;
  }
  iCurrentMaterial = (int)found->second;
  if (!bHaveMesh) return;
  if (qwMeshMaterial >= 0 && qwMeshMaterial != iCurrentMaterial && qwMeshFaces > 0) CreateMesh();
  qwMeshMaterial = iCurrentMaterial;
}

void CObjBuilder::ReadMaterialLibrary(const std::string& name) {
  if (name.empty()) return;
  const size_t slash = sPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : sPath.substr(0, slash + 1);
  Assimp::IOStream* stream = rFiles.Open((folder + name).c_str(), "rb");
  // As the library does: a missing library is looked for under the model's own name.
  if (!stream && sPath.size() > 3)
    stream = rFiles.Open((sPath.substr(0, sPath.size() - 3) + "mtl").c_str(), "rb");
  if (!stream) return;
  std::vector<char> text(std::min<size_t>(stream->FileSize(), kMaterialLibraryMax));
  const bool read = stream->Read(text.data(), 1, text.size()) == text.size();
  rFiles.Close(stream);
  if (!read) return;
  const size_t before = vMaterials.size();
  const int last = ParseMtl(text.data(), text.size(), vMaterials, vByName);
  if (last >= 0) iCurrentMaterial = last;
  if (vMaterials.size() > before && bHaveMesh) qwMeshMaterial = (int64_t)vMaterials.size() - 1;
}

bool CObjBuilder::Resolve(int64_t raw, uint64_t before, const char* what, uint64_t& index) {
  if (raw > 0 && (uint64_t)raw <= before) {
    index = (uint64_t)raw - 1;
    return true;
  }
  if (raw < 0 && raw != std::numeric_limits<int64_t>::min() && (uint64_t)-raw <= before) {
    index = before - (uint64_t)-raw;
    return true;
  }
  // Indices are kept in 32 bits: one beyond them was clamped to their end.
  const bool clamped = raw >= INT32_MAX || raw <= INT32_MIN + 1;
  sBroken = "face " + std::to_string(qwFaces) + " names " +
            (clamped ? std::string("a ") + what + " out of range (an index beyond 32 bits)"
                     : std::string(what) + " " + std::to_string(raw)) +
            ", but " + std::to_string(before) + " are defined before it";
  return false;
}

bool CObjBuilder::Face(const SObjPart& part, size_t face, const SObjBase& base, size_t& corner) {
  // A face drawn before any usemtl takes the default material, as in the library.
  if (iCurrentMaterial < 0) iCurrentMaterial = 0;
  if (!bHaveObject) CreateObject("defaultobject");
  const uint64_t vertexBase = vPlace.size() - part.vPositions.size() / 3;
  const uint64_t uvBase = vUvs.size() / 3 - part.vUvs.size() / 3;
  const uint64_t normalBase = vNormals.size() / 3 - part.vNormals.size() / 3;
  const int count = part.vCorners[face];
  uint64_t v[4];
  uint32_t joined[4];
  for (int c = 0; c < count; ++c, ++corner) {
    uint64_t vt = kNoIndex, vn = kNoIndex;
    if (!Resolve(part.vIndices[corner], vertexBase + base.dwVertices, "vertex", v[c])) return false;
    const int32_t uv = part.vUvIndices.empty() ? kNoStoredIndex : part.vUvIndices[corner];
    if (uv != kNoStoredIndex && !Resolve(uv, uvBase + base.dwUvs, "texture coordinate", vt)) return false;
    // As in the library, normals named in a file without any are none.
    const int32_t normal =
        part.vNormalIndices.empty() || vNormals.empty() ? kNoStoredIndex : part.vNormalIndices[corner];
    if (normal != kNoStoredIndex && !Resolve(normal, normalBase + base.dwNormals, "normal", vn)) return false;
    joined[c] = Join(v[c], vt, vn);
  }
  ++qwFaces;
  ++qwMeshFaces;
  qwCorners += (uint64_t)count;
  const uint32_t first = (uint32_t)uMeshFirstVertex;
  if (count == 3) {
    vIndices.Append({first + joined[0], first + joined[1], first + joined[2]});
    return true;
  }
  const float* at[4];
  for (int c = 0; c < 4; ++c) at[c] = &vPlaces[3 * (size_t)vPlace[v[c]]];
  const int s = QuadSplitCorner(at);
  vIndices.Append({first + joined[s], first + joined[(s + 1) % 4], first + joined[(s + 2) % 4],
                   first + joined[s], first + joined[(s + 2) % 4], first + joined[(s + 3) % 4]});
  return true;
}

// Texture coordinates as the library's joining compares them: equal
// within a squared distance of 1e-10.
bool Close(const float* a, const float* b, int count) {
  float sum = 0;
  for (int k = 0; k < count; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return !(sum > 1e-10f);
}

// A number of the file's (texture coordinates, normals) + 1, 0 for none.
uint32_t Tag(uint64_t index) { return index == (uint64_t)kNoIndex ? 0 : (uint32_t)(index + 1); }

// A corner's vertex in the mesh: the one at the same position whose texture
// coordinates and normal are close (as the library joins them; a vertex
// keeps the colour of its first corner), or a new one. Most corners repeat
// the last corner of their vertex in the mesh, which a table per vertex
// remembers; the others look in the hash table.
uint32_t CObjBuilder::Join(uint64_t v, uint64_t vt, uint64_t vn) {
  const uint32_t uvTag = Tag(vt), normalTag = Tag(vn);
  const uint32_t place = vPlace[v];
  const uint32_t last = vLastVertex[place];
  if (last > uMeshFirstVertex && (!Attributed() || (place < vLastUv.size() && vLastUv[place] == uvTag &&
                                                    vLastNormal[place] == normalTag)))
    return last - 1 - (uint32_t)uMeshFirstVertex;
  const uint32_t index = JoinByValue(v, vt, vn);
  vLastVertex[place] = (uint32_t)uMeshFirstVertex + index + 1;
  if (Attributed()) {
    if (vLastUv.size() < vLastVertex.size()) {
      vLastUv.resize(vLastVertex.size(), 0);
      vLastNormal.resize(vLastVertex.size(), 0);
    }
    vLastUv[place] = uvTag;
    vLastNormal[place] = normalTag;
  }
  return index;
}

uint32_t CObjBuilder::JoinByValue(uint64_t v, uint64_t vt, uint64_t vn) {
  const float* position = &vPlaces[3 * (size_t)vPlace[v]];
  const float key[3] = {position[0] + 0.0f, position[1] + 0.0f, position[2] + 0.0f};
  const float none[3] = {0, 0, 0};
  const float* uv = vt != (uint64_t)kNoIndex ? &vUvs[3 * vt] : none;
  const float* normal = vn != (uint64_t)kNoIndex ? &vNormals[3 * vn] : none;
  const size_t count = sOut.vVertices.size() / 3 - uMeshFirstVertex;
  if (Attributed() && vSourceUv.size() < count) {
    vSourceUv.resize(count, 0);
    vSourceNormal.resize(count, 0);
  }
  // Without texture coordinates or normals the place has no vertex in this
  // mesh yet (vLastVertex would have found it): no joiner is needed.
  if (!Attributed()) {
    AddMeshVertex(v, vt, vn, position);
    return (uint32_t)count;
  }
  HashMesh();
  bool added;
  const uint32_t index = cJoiner.Join(
      CVertexJoiner::Hash(key, 3), (uint32_t)count,
      [&](uint32_t i) {
        const float* other = &sOut.vVertices[3 * (uMeshFirstVertex + i)];
        if (!(other[0] == key[0] && other[1] == key[1] && other[2] == key[2])) return false;
        const uint32_t otherUv = vSourceUv.empty() ? 0 : vSourceUv[i];
        const uint32_t otherNormal = vSourceNormal.empty() ? 0 : vSourceNormal[i];
        return Close(uv, otherUv ? &vUvs[3 * (otherUv - 1)] : none, 3) &&
               Close(normal, otherNormal ? &vNormals[3 * (otherNormal - 1)] : none, 3);
      },
      added);
  if (!added) return index;
  vSourceUv.push_back(Tag(vt));
  vSourceNormal.push_back(Tag(vn));
  AddMeshVertex(v, vt, vn, position);
  return index;
}

void CObjBuilder::AddMeshVertex(uint64_t v, uint64_t vt, uint64_t vn, const float* position) {
  sOut.vVertices.insert(sOut.vVertices.end(), position, position + 3);
  // Texture coordinates from the first vertex that has them, the earlier ones 0, 0.
  if (vt != (uint64_t)kNoIndex && !bTexCoords) {
    sOut.vTexCoords.assign(sOut.vVertices.size() / 3 * 2 - 2, 0.0f);
    bTexCoords = true;
  }
  if (bTexCoords) {
    if (vt != (uint64_t)kNoIndex)
      sOut.vTexCoords.insert(sOut.vTexCoords.end(), {vUvs[3 * vt], vUvs[3 * vt + 1]});
    else
      sOut.vTexCoords.insert(sOut.vTexCoords.end(), {0.0f, 0.0f});
  }
  // Normals the same way: the file's, the vertices before the first 0, 0, 0
  // (left to the viewer).
  if (vn != (uint64_t)kNoIndex && !bNormals) {
    sOut.vNormals.assign(sOut.vVertices.size() / 3 * 3 - 3, 0.0f);
    bNormals = true;
  }
  if (bNormals) {
    const float* n = vn != (uint64_t)kNoIndex ? &vNormals[3 * vn] : nullptr;
    const bool finite = n && std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]);
    sOut.vNormals.insert(sOut.vNormals.end(),
                         {finite ? n[0] : 0.0f, finite ? n[1] : 0.0f, finite ? n[2] : 0.0f});
  }
  if (iColoured == 1)
    sOut.vColours.insert(sOut.vColours.end(),
                         {UnitColourByte(vColours[3 * v]), UnitColourByte(vColours[3 * v + 1]),
                          UnitColourByte(vColours[3 * v + 2]), 255});
}

int CObjBuilder::Finish(SWorldMesh& mesh, std::string& error) {
  EndMesh();
  if (vIndices.empty()) {
    error = sPath + ": the model has no triangles";
    return 0;
  }
  std::string why;
  if (!CheckWorldCounts(sOut.vVertices.size() / 3, vIndices.size() / 3, why)) {
    error = sPath + ": " + why;
    return 0;
  }
  sOut.qwFileVertices = qwCorners;
  // The numbers read and the joining's tables are not needed any more: their
  // memory goes before the triangles are copied out, and before the
  // materials' and the looks'.
  std::vector<float>().swap(vPlaces);
  std::vector<uint32_t>().swap(vPlace);
  cPlaceJoiner = CVertexJoiner();
  std::vector<float>().swap(vColours);
  std::vector<float>().swap(vUvs);
  std::vector<float>().swap(vNormals);
  std::vector<uint32_t>().swap(vLastVertex);
  std::vector<uint32_t>().swap(vLastUv);
  std::vector<uint32_t>().swap(vLastNormal);
  std::vector<uint32_t>().swap(vSourceUv);
  std::vector<uint32_t>().swap(vSourceNormal);
  cJoiner = CVertexJoiner();
  vIndices.MoveTo(sOut.vIndices);
  // One material for all: no list of it (empty means material 0 throughout).
  bool oneMaterial = true;
  for (const SOwnMeshRun& run : vRuns) oneMaterial = oneMaterial && run.dwMaterial == 0;
  if (!oneMaterial)
    for (const SOwnMeshRun& run : vRuns)
      sOut.vTriangleMaterials.insert(sOut.vTriangleMaterials.end(), run.qwTriangles, run.dwMaterial);
  FindOwnLooks(vMaterials, vRuns, sPath, rFiles, sOut, rNotes);
  mesh = std::move(sOut);
  return 1;
}

}  // namespace

int ReadObj(const std::string& path, const CModelBytes& file, Assimp::IOSystem& files, SWorldMesh& mesh,
            std::vector<std::string>& notes, bool& handOver, std::string& error) {
  handOver = false;
  // UTF-16 text (with its byte order mark) is the library's: it converts it
  // first. UTF-8's mark is read past: the text after it is plain OBJ.
  unsigned char mark[3] = {0, 0, 0};
  file.ReadAt(0, mark, 3);
  if ((mark[0] == 0xfe && mark[1] == 0xff) || (mark[0] == 0xff && mark[1] == 0xfe)) {
    handOver = true;
    return 0;
  }
  const bool utf8Mark = mark[0] == 0xef && mark[1] == 0xbb && mark[2] == 0xbf;
  const CModelBytes bytes = file.After(utf8Mark ? 3 : 0);
  const unsigned threads = ParseThreads();
  std::vector<SObjPart> parts(threads);
  CObjBuilder builder(path, files, notes);
  bool reserved = false;
  uint64_t firstThrough = 0;
  std::string why;
  const int read = ParseTextInParts(
      bytes, threads,
      [&](unsigned p, const char* first, const char* last) { ParsePart(first, last, parts[p]); },
      [&](unsigned p, uint64_t through) {
        // The second piece's start: the first is all merged.
        if (firstThrough == 0) firstThrough = through;
        if (!reserved && through != firstThrough) {
          builder.Reserve((double)firstThrough / (double)bytes.Size());
          reserved = true;
        }
        const bool merged = builder.Merge(parts[p]);
        // After the last piece, each part's memory goes as soon as it is merged.
        if (through == bytes.Size()) parts[p] = SObjPart();
        return merged;
      },
      why);
  parts.clear();
  if (!read) {
    error = path + ": " + why;
    return 0;
  }
  if (builder.bHandOver) {
    handOver = true;
    return 0;
  }
  if (!builder.sBroken.empty()) {
    error = path + ": cannot read the model: " + builder.sBroken;
    return 0;
  }
  // Reading, parsing and joining vertices run together, piece by piece.
  ReportImportStage("parse");
  const int finished = builder.Finish(mesh, error);
  ReportImportStage("materials");
  return finished;
}
