// Model import through Assimp: every mesh instance of the node tree, moved
// into world space, as one triangle list. This runs in the importing child
// process (IsolatedImport.cpp); files are opened only through CFolderIOSystem.
#include <assimp/DefaultIOStream.h>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "FilePaths.h"
#include "Import.h"
#include "InputsKept.h"
#include "MaterialsFile.h"
#include "Looks.h"
#include "Progress.h"
#include "OwnLooks.h"
#include "Readers.h"
#include "SrgbColour.h"
#include "WholeFile.h"
#include "WorldFile.h"

namespace {

// What the run writes once the model is read (SetRunOutputs), and the first
// of them the model turned out to use.
std::vector<SNamedFile> gRunOutputs;
std::string gLooksFolder;
std::string gOutputUsed;
// Every file besides the model that the import opened.
std::vector<std::string> gOpened;

// Whether the file at `resolved`, which the model names, is one the run
// writes: then it is not read, and the import fails with the line saying so.
bool IsRunOutput(const std::string& resolved) {
  const std::vector<SNamedFile> used = {{resolved, "a file the model uses"}};
  std::string why;
  for (const SNamedFile& output : gRunOutputs)
    if (!CheckOutputIsNoInput(output.sPath, used, why)) break;
  const std::string name = resolved.substr(resolved.find_last_of('/') + 1);
  if (why.empty() && !gLooksFolder.empty() && IsConverterTextureName(name))
    CheckOutputIsNoInput(gLooksFolder + "/" + name, used, why);
  if (why.empty()) return false;
  if (gOutputUsed.empty()) gOutputUsed = why + ", which this run writes; name another output";
  return true;
}

// The library's own progress (0 to 1 across its reading and its steps),
// passed on as the reading's.
class CLibraryProgress : public Assimp::ProgressHandler {
 public:
  bool Update(float done) override {
    if (done >= 0) ReportImportProgress((uint64_t)(std::min(done, 1.0f) * 1000), 1000);
    return true;
  }
};

// The viewer takes positions, the first two UV channels, the vertex colours
// and the file's normals and tangents; dropping the rest before joining
// lets corners that differ only in those become one vertex. No step here
// makes normals or tangents: those a mesh has are the file's (or its
// reader's, from the file's smoothing groups).
const unsigned kDroppedComponents =
    aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS | aiComponent_LIGHTS | aiComponent_CAMERAS |
    aiComponent_TEXCOORDSn(2) | aiComponent_TEXCOORDSn(3) | aiComponent_TEXCOORDSn(4) |
    aiComponent_TEXCOORDSn(5) | aiComponent_TEXCOORDSn(6);  // channel 7's flag would be 1u << 32

// Lights, cameras, animations and the other unused parts go first, so that
// the validation step does not refuse a whole model for one of them (a light
// without its node); the validation then refuses scenes whose references and
// indices are out of range before the other steps walk them. Vertices are
// joined in a last step, once the file's own vertex count has been taken
// (see SWorldMesh::qwFileVertices).
const unsigned kReadSteps = aiProcess_RemoveComponent;
const unsigned kImportSteps = aiProcess_ValidateDataStructure | aiProcess_Triangulate;

std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

bool IsGltf(const std::string& path) {
  const std::string ext = Extension(path);
  return strcasecmp(ext.c_str(), ".gltf") == 0 || strcasecmp(ext.c_str(), ".glb") == 0;
}

// The viewer's binary World.obj shares the Wavefront extension; read as text
// it would give nonsense or nothing, so say what it is instead. Only its
// three counts are read (12 bytes, wherever they lie): a file whose sections
// they size end exactly at its end, with a triangle, is a world file. A text
// file's first four bytes, as a vertex count, ask for far more bytes than it
// has. Nothing else of an untrusted file is read in this process.
int ReadCountAt(int fd, uint64_t offset, uint64_t size, uint32_t& count) {
  unsigned char bytes[4];
  if (offset > size || size - offset < 4 || pread(fd, bytes, 4, (off_t)offset) != 4) return 0;
  count = ReadWorldUint(bytes);
  return 1;
}

bool HasWorldFileLayout(int fd, uint64_t size) {
  uint32_t vertices, triangles, texVertices;
  if (!ReadCountAt(fd, 0, size, vertices) || vertices > 0x7fffffffu) return false;
  const uint64_t triangleAt = 4 + 12 * (uint64_t)vertices;
  if (!ReadCountAt(fd, triangleAt, size, triangles) || triangles == 0 || triangles > 0x7fffffffu / 3)
    return false;
  const uint64_t texAt = triangleAt + 4 + 12 * (uint64_t)triangles;
  if (!ReadCountAt(fd, texAt, size, texVertices)) return false;
  return texAt + 4 + 8 * (uint64_t)texVertices + 12 * (uint64_t)triangles == size;
}

int CheckNotWorldFile(const std::string& path, int fd, uint64_t size, std::string& error) {
  if (!HasWorldFileLayout(fd, size)) return 1;
  error = path + ": is already a world file for the viewer, not a model (--info describes it)";
  return 0;
}

enum EPlyKind { kOtherFile, kStripPly, kFacePly };

// PLYs read without the library: only the header decides, so only the
// file's start is read; the file is opened as every input is, without
// blocking and only if it is a regular file.
EPlyKind PlyKind(const std::string& path) {
  if (strcasecmp(Extension(path).c_str(), ".ply") != 0) return kOtherFile;
  int fd;
  uint64_t size;
  std::string ignored;
  if (!OpenRegularFile(path, 0, fd, size, ignored)) return kOtherFile;
  std::vector<unsigned char> head(1 << 16);
  const ssize_t got = pread(fd, head.data(), head.size(), 0);
  close(fd);
  if (got <= 0) return kOtherFile;
  if (IsStripPly(head.data(), (size_t)got)) return kStripPly;
  return IsFacePly(head.data(), (size_t)got) ? kFacePly : kOtherFile;
}

int CheckFormat(const std::string& path, std::string& error) {
  std::string ext = Extension(path);
  if (ext.empty()) {
    error = path + ": no file extension, so the model format is unknown (see --help for the formats)";
    return 0;
  }
  Assimp::Importer importer;
  if (!IsPointFormat(ext) && !importer.IsExtensionSupported(ext)) {
    error = path + ": unknown model format \"" + ext + "\" (see --help for the formats)";
    return 0;
  }
  return 1;
}

// ---- files the importer may open ----

// A stream over a file this IO system has checked; Assimp's own stream does
// the reading.
class CCheckedStream : public Assimp::DefaultIOStream {
 public:
  CCheckedStream(FILE* file, const std::string& name) : Assimp::DefaultIOStream(file, name) {}
};

// The one name in `folder` that is `name` but for its letters' case (the
// first in byte order should there be several), or empty.
std::string NameIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return "";
  std::string found;
  while (const dirent* e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name)) found = e->d_name;
  closedir(d);
  return found;
}

// A path that does not exist as written, with each of its missing parts
// (folders and the file) matched to a name that differs only in case: files
// named on Windows, where case does not count. Empty when there is none.
std::string PathIgnoringCase(const std::string& path, int depth = 0) {
  const std::string name = NameOf(path);
  std::string folder = FolderOf(path);
  if (name.empty() || name == "." || name == ".." || depth > 64) return "";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) folder = PathIgnoringCase(folder, depth + 1);
  if (folder.empty()) return "";
  const std::string found = NameIgnoringCase(folder, name);
  if (found.empty()) return "";
  return (folder == "/" ? "" : folder) + "/" + found;
}

// Opens only regular files in the model's folder and below, for reading:
// a reference that leads elsewhere (through "..", an absolute path or a
// symbolic link) or to a FIFO, a device or a folder looks missing to the
// importer, and a note names it. A name missing as written is looked for
// ignoring case, with a note saying which file was used.
class CFolderIOSystem : public Assimp::IOSystem {
 public:
  CFolderIOSystem(const std::string& model, std::vector<std::string>& notes) : vNotes(notes) {
    char resolved[PATH_MAX];
    if (realpath(FolderOf(model).c_str(), resolved)) sRoot = resolved;
    if (realpath(model.c_str(), resolved)) sModel = resolved;
    sFolder = FolderOf(model) + "/";
  }

  bool Exists(const char* file) const override {
    std::string resolved;
    return Allowed(file, resolved) || Allowed(OtherCase(file).c_str(), resolved);
  }

  char getOsSeparator() const override { return '/'; }

  Assimp::IOStream* Open(const char* file, const char* mode) override {
    std::string resolved;
    if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
    std::string name = file ? file : "";
    if (!Allowed(file, resolved)) {
      const std::string other = OtherCase(file);
      if (other.empty() || !Allowed(other.c_str(), resolved)) return nullptr;
      name = other;  // the stream measures the file by its name
      if (vOtherCase.insert(resolved).second)
        vNotes.push_back("\"" + InFolder(file) + "\" is not there; \"" + InFolder(other) +
                         "\", its name in other letter case, is used");
    }
    if (IsRunOutput(resolved)) return nullptr;
    int fd;
    uint64_t size;
    std::string error;
    if (!OpenRegularFile(resolved, O_NOFOLLOW, fd, size, error)) {
      Refuse(file, resolved, error.substr(resolved.size() + 2));
      return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
      close(fd);
      return nullptr;
    }
    if (resolved != sModel && std::find(gOpened.begin(), gOpened.end(), resolved) == gOpened.end())
      gOpened.push_back(resolved);
    return new CCheckedStream(f, name);
  }

  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  // Missing files are left to the importer, which may look for optional ones.
  bool Allowed(const char* file, std::string& resolved) const {
    char path[PATH_MAX];
    if (!file || !realpath(file, path)) return false;
    resolved = path;
    const bool inside = resolved == sModel || (!sRoot.empty() && resolved.size() > sRoot.size() &&
                                               resolved.compare(0, sRoot.size(), sRoot) == 0 &&
                                               (sRoot == "/" || resolved[sRoot.size()] == '/'));
    if (!inside) return Refuse(file, resolved, "it lies outside the model's folder");
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode))
      return Refuse(file, resolved, "it is " + FileKind(st.st_mode) + ", not a regular file");
    return true;
  }

  // One note per file, however many names the importer tries for it.
  bool Refuse(const char* file, const std::string& resolved, const std::string& why) const {
    if (vRefused.insert(resolved).second)
      vNotes.push_back("refused to open \"" + std::string(file) + "\": " + why);
    return false;
  }

  // Only a name missing as written is looked for otherwise.
  static std::string OtherCase(const char* file) {
    struct stat st;
    if (!file || lstat(file, &st) == 0 || errno != ENOENT) return "";
    return PathIgnoringCase(file);
  }

  // A path as the model names it: from its folder on.
  std::string InFolder(const std::string& path) const {
    return path.compare(0, sFolder.size(), sFolder) == 0 ? path.substr(sFolder.size()) : path;
  }

  mutable std::set<std::string> vRefused;
  std::set<std::string> vOtherCase;
  std::string sFolder;
  std::string sRoot;
  std::string sModel;
  std::vector<std::string>& vNotes;
};

// ---- flattening ----

uint64_t TriangleCount(const aiMesh* mesh) {
  uint64_t n = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    if (mesh->mFaces[f].mNumIndices == 3) ++n;
  return n;
}

bool TrianglesAreValid(const aiMesh* mesh) {
  if (!mesh->mVertices || !mesh->mFaces) return false;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) continue;
    for (int c = 0; c < 3; ++c)
      if (face.mIndices[c] >= mesh->mNumVertices) return false;
  }
  return true;
}

// Every node with its world transform, walked without recursion: a node tree
// thousands of levels deep must not use up the stack here.
template <class FVisit>
void VisitNodes(const aiNode* root, FVisit visit) {
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending = {{root, aiMatrix4x4()}};
  while (!pending.empty()) {
    const aiNode* node = pending.back().first;
    const aiMatrix4x4 world = pending.back().second * node->mTransformation;
    pending.pop_back();
    visit(node, world);
    for (unsigned c = node->mNumChildren; c-- > 0;) pending.push_back({node->mChildren[c], world});
  }
}

// Totals over every mesh instance, so the counts can be checked before any
// memory is taken for them.
struct STotals {
  uint64_t qwVertices = 0;
  uint64_t qwTriangles = 0;
  bool bHasTexCoords = false;
  bool bHasColours = false;
  bool bHasNormals = false;
  bool bHasTexCoords1 = false;
  bool bHasTangents = false;
  bool bValid = true;           // every mesh reference and corner index is in range
  bool bLinearColours = false;  // glTF's vertex colours are linear; other formats' encoded
};

STotals CountInstances(const aiScene* scene) {
  STotals totals;
  VisitNodes(scene->mRootNode, [&](const aiNode* node, const aiMatrix4x4&) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= scene->mNumMeshes) {
        totals.bValid = false;
        continue;
      }
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      uint64_t triangles = TriangleCount(mesh);
      if (triangles == 0) continue;
      if (!TrianglesAreValid(mesh)) totals.bValid = false;
      totals.qwVertices += mesh->mNumVertices;
      totals.qwTriangles += triangles;
      if (mesh->HasTextureCoords(0)) totals.bHasTexCoords = true;
      if (mesh->HasVertexColors(0)) totals.bHasColours = true;
      if (mesh->HasNormals()) totals.bHasNormals = true;
      if (mesh->HasTextureCoords(1)) totals.bHasTexCoords1 = true;
      if (mesh->HasNormals() && mesh->HasTangentsAndBitangents()) totals.bHasTangents = true;
      if (mesh->mMaterialIndex >= scene->mNumMaterials && scene->mNumMaterials > 0) totals.bValid = false;
    }
  });
  return totals;
}

// The colours as World.obj's looks keep them: sRGB-encoded, alpha linear.
void AppendColours(const aiMesh* mesh, bool linear, SWorldMesh& out) {
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    aiColor4D c = mesh->HasVertexColors(0) ? mesh->mColors[0][v] : aiColor4D(1, 1, 1, 1);
    if (linear) c = aiColor4D(SrgbOfLinear(c.r), SrgbOfLinear(c.g), SrgbOfLinear(c.b), c.a);
    out.vColours.insert(out.vColours.end(),
                        {UnitColourByte(c.r), UnitColourByte(c.g), UnitColourByte(c.b), UnitColourByte(c.a)});
  }
}

// The file's normals, second coordinates and tangents of a mesh instance,
// where the model has them (zero for a mesh without): normals turned by
// the inverse transpose of `world`, tangents by `world`, a tangent's side
// changed by a mirror.
void AppendSurface(const aiMesh* mesh, const aiMatrix4x4& world, const STotals& totals, SWorldMesh& out) {
  const aiMatrix3x3 turn(world);
  aiMatrix3x3 normalTurn = turn;
  normalTurn.Inverse().Transpose();
  const bool mirrored = turn.Determinant() < 0;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    if (totals.bHasNormals) {
      aiVector3D n = mesh->HasNormals() ? normalTurn * mesh->mNormals[v] : aiVector3D();
      // A flattening transform has no inverse: its normals are left to the viewer.
      if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = aiVector3D();
      out.vNormals.insert(out.vNormals.end(), {n.x, n.y, n.z});
    }
    if (totals.bHasTexCoords1) {
      aiVector3D uv = mesh->HasTextureCoords(1) ? mesh->mTextureCoords[1][v] : aiVector3D();
      if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) uv = aiVector3D();
      out.vTexCoords1.insert(out.vTexCoords1.end(), {uv.x, uv.y});
    }
    if (!totals.bHasTangents) continue;
    if (!mesh->HasNormals() || !mesh->HasTangentsAndBitangents()) {
      out.vTangents.insert(out.vTangents.end(), {0.0f, 0.0f, 0.0f, 1.0f});
      continue;
    }
    // The library keeps the bitangent (glTF's N x T times w), not w.
    const aiVector3D& n = mesh->mNormals[v];
    const aiVector3D& t = mesh->mTangents[v];
    const float side = ((n ^ t) * mesh->mBitangents[v]) < 0 ? -1.0f : 1.0f;
    aiVector3D turned = turn * t;
    if (!std::isfinite(turned.x) || !std::isfinite(turned.y) || !std::isfinite(turned.z))
      turned = aiVector3D();
    out.vTangents.insert(out.vTangents.end(), {turned.x, turned.y, turned.z, mirrored ? -side : side});
  }
}

void AppendInstance(const aiMesh* mesh, const aiMatrix4x4& world, const STotals& totals, SWorldMesh& out) {
  const bool withTexCoords = totals.bHasTexCoords;
  if (totals.bHasColours) AppendColours(mesh, totals.bLinearColours, out);
  AppendSurface(mesh, world, totals, out);
  const uint32_t first = (uint32_t)(out.vVertices.size() / 3);
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    aiVector3D p = world * mesh->mVertices[v];
    out.vVertices.insert(out.vVertices.end(), {p.x, p.y, p.z});
    if (!withTexCoords) continue;
    if (mesh->HasTextureCoords(0))
      out.vTexCoords.insert(out.vTexCoords.end(),
                            {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
    else
      out.vTexCoords.insert(out.vTexCoords.end(), {0.0f, 0.0f});
  }
  // A mirroring transform turns counter-clockwise corners clockwise: swap two
  // corners back so the front faces stay the outside.
  const bool mirrored = world.Determinant() < 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines have no surface
    const unsigned* c = face.mIndices;
    out.vTriangleMaterials.push_back(mesh->mMaterialIndex);
    if (mirrored)
      out.vIndices.insert(out.vIndices.end(), {first + c[0], first + c[2], first + c[1]});
    else
      out.vIndices.insert(out.vIndices.end(), {first + c[0], first + c[1], first + c[2]});
  }
}

// The up axis the file's settings name (the FBX reader passes them on as
// "UpAxis" and "UpAxisSign"), as SWorldMesh::iFileUp; 0 without them.
int32_t FileUp(const aiScene* scene) {
  int32_t axis = -1, sign = 0;
  if (!scene->mMetaData || !scene->mMetaData->Get("UpAxis", axis) ||
      !scene->mMetaData->Get("UpAxisSign", sign))
    return 0;
  if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return 0;
  return (axis + 1) * sign;
}

void Flatten(const aiScene* scene, const STotals& totals, SWorldMesh& out) {
  VisitNodes(scene->mRootNode, [&](const aiNode* node, const aiMatrix4x4& world) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      if (TriangleCount(mesh) > 0) AppendInstance(mesh, world, totals, out);
    }
  });
}

}  // namespace

uint8_t UnitColourByte(float v) {
  return (uint8_t)std::lround((std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 1.0f) * 255);
}

int CheckWorldCounts(uint64_t vertexCount, uint64_t triangleCount, std::string& error) {
  const uint64_t maxVertices = 0x7fffffffu;       // V is a signed 32-bit count
  const uint64_t maxTriangles = 0x7fffffffu / 3;  // and so is the index count 3T
  if (vertexCount <= maxVertices && triangleCount <= maxTriangles) return 1;
  error = "the model is too large for World.obj: " + std::to_string(vertexCount) + " vertices and " +
          std::to_string(triangleCount) + " triangles, but its 32-bit counts allow at most " +
          std::to_string(maxVertices) + " vertices and " + std::to_string(maxTriangles) + " triangles";
  return 0;
}

std::string SupportedModelExtensions() {
  Assimp::Importer importer;
  std::string list;
  importer.GetExtensionList(list);
  for (const char* points : {"*.xyz", "*.pts", "*.pcd"})
    if ((";" + list + ";").find(std::string(";") + points + ";") == std::string::npos)
      list += std::string(";") + points;
  return list;
}

int CheckModelFile(const std::string& path, uint64_t& size, std::string& error) {
  int fd;
  if (!OpenRegularFile(path, 0, fd, size, error)) return 0;
  int ok = 1;
  if (size == 0) {
    error = path + ": the file is empty";
    ok = 0;
  }
  if (ok) ok = CheckFormat(path, error);
  if (ok && strcasecmp(Extension(path).c_str(), ".obj") == 0) ok = CheckNotWorldFile(path, fd, size, error);
  close(fd);
  return ok;
}

std::unique_ptr<Assimp::IOSystem> FolderFiles(const std::string& modelPath, std::vector<std::string>& notes) {
  return std::unique_ptr<Assimp::IOSystem>(new CFolderIOSystem(modelPath, notes));
}

namespace {

// OBJ and STL files through our own readers, read from the open file in
// pieces; 1 or 0 as they decide, -1 when the library is to read the file.
int ImportOwnFormat(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                    std::string& error) {
  const std::string ext = Extension(path);
  const bool obj = strcasecmp(ext.c_str(), ".obj") == 0, stl = strcasecmp(ext.c_str(), ".stl") == 0;
  const bool points = IsPointFormat(ext);
  if (!obj && !stl && !points) return -1;
  int fd;
  uint64_t size;
  if (!OpenRegularFile(path, 0, fd, size, error)) return 0;
  const CModelBytes bytes(fd, size);
  bool handOver = false;
  int read;
  if (points) {
    read = strcasecmp(ext.c_str(), ".pcd") == 0 ? ReadPcd(path, bytes, mesh, error)
                                                : ReadPointText(path, bytes, mesh, error);
    ReportImportStage("parse");
  } else if (obj) {
    std::vector<std::string> ownNotes;
    read = ReadObj(path, bytes, *FolderFiles(path, ownNotes), mesh, ownNotes, handOver, error);
    if (!handOver) notes.insert(notes.end(), ownNotes.begin(), ownNotes.end());
  } else {
    read = ReadStl(path, bytes, mesh, handOver, error);
    ReportImportStage("parse");  // reading, parsing and joining vertices run together
  }
  close(fd);
  if (handOver) {
    mesh = SWorldMesh();
    error.clear();
    return -1;
  }
  return read;
}

}  // namespace

void SetRunOutputs(const std::vector<SNamedFile>& outputs, const std::string& looksFolder) {
  gRunOutputs = outputs;
  gLooksFolder = looksFolder;
}

namespace {

int ImportAnyFormat(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                    std::string& error) {
  const int own = ImportOwnFormat(path, mesh, notes, error);
  if (own >= 0) return own;
  // The library keeps only the first triangle of a file of strips, and
  // takes most of a second per million faces over a plain face list.
  const EPlyKind ply = PlyKind(path);
  if (ply == kStripPly) {
    SWholeFile file;
    if (!ReadRegularFile(path, file, error)) return 0;
    ReportImportStage("read");
    return ReadStripPly(path, file.pBytes.get(), file.qwSize, mesh, error);
  }
  if (ply == kFacePly) {
    // Read from the open file a window at a time: the file is never held whole.
    int fd;
    uint64_t size;
    if (!OpenRegularFile(path, 0, fd, size, error)) return 0;
    bool handOver = false;
    const int read = ReadFacePly(path, CModelBytes(fd, size), mesh, handOver, error);
    close(fd);
    if (!handOver) return read;
    mesh = SWorldMesh();
    error.clear();
  }
  return ImportWithLibrary(path, mesh, notes, error);
}

}  // namespace

int ImportModelHere(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                    std::string& error) {
  gOutputUsed.clear();
  gOpened.clear();
  const int imported = ImportAnyFormat(path, mesh, notes, error);
  if (gOutputUsed.empty()) return imported;
  // The file left unread was named in a note as missing: the line says why.
  notes.clear();
  error = gOutputUsed;
  return 0;
}

const std::vector<std::string>& FilesOpened() { return gOpened; }

int ImportWithLibrary(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                      std::string& error) {
  Assimp::Importer importer;
  importer.SetIOHandler(new CFolderIOSystem(path, notes));  // the importer owns it
  // An STL's normals are its facets' (often none, or wrong): no surface's
  // own, and kept they would part every corner from its neighbours.
  const bool stl = strcasecmp(Extension(path).c_str(), ".stl") == 0;
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS,
                              (int)(kDroppedComponents | (stl ? (unsigned)aiComponent_NORMALS : 0u)));
  // Some readers draw a scene without meshes as a made-up skeleton of
  // pyramids; that is how any bytes at all could pass for a model.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  importer.SetProgressHandler(new CLibraryProgress);  // the importer owns it
  const aiScene* scene = importer.ReadFile(path, kReadSteps);
  if (scene) scene = importer.ApplyPostProcessing(kImportSteps);
  ReportImportStage("parse");
  uint64_t fileVertices = 0;
  if (scene)
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) fileVertices += scene->mMeshes[m]->mNumVertices;
  if (scene) scene = importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices);
  ReportImportStage("weld");
  if (!scene || !scene->mRootNode) {
    error = path + ": cannot read the model: " + importer.GetErrorString();
    return 0;
  }

  STotals totals = CountInstances(scene);
  totals.bLinearColours = IsGltf(path);
  if (!totals.bValid) {
    error = path + ": cannot read the model: the importer returned a face or mesh reference out of range";
    return 0;
  }
  if (totals.qwTriangles == 0) {
    error = path + ": the model has no triangles";
    return 0;
  }
  if (!CheckWorldCounts(totals.qwVertices, totals.qwTriangles, error)) {
    error = path + ": " + error;
    return 0;
  }

  SWorldMesh out;
  out.vVertices.reserve(totals.qwVertices * 3);
  out.vIndices.reserve(totals.qwTriangles * 3);
  if (totals.bHasTexCoords) out.vTexCoords.reserve(totals.qwVertices * 2);
  out.vTriangleMaterials.reserve(totals.qwTriangles);
  if (totals.bHasColours) out.vColours.reserve(totals.qwVertices * 4);
  if (totals.bHasNormals) out.vNormals.reserve(totals.qwVertices * 3);
  if (totals.bHasTexCoords1) out.vTexCoords1.reserve(totals.qwVertices * 2);
  if (totals.bHasTangents) out.vTangents.reserve(totals.qwVertices * 4);
  Flatten(scene, totals, out);
  ReportImportStage("flatten");
  FindModelMaterials(scene, path, *importer.GetIOHandler(), out, notes);
  FindModelColour(scene, out);
  ReportImportStage("materials");
  out.qwFileVertices = fileVertices;
  out.iFileUp = FileUp(scene);
  mesh = std::move(out);
  return 1;
}
