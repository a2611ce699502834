// The model's materials for its own looks, in the importing child: each
// material's base colour, its base-colour texture decoded to RGBA (embedded,
// or a file beside the model read through the confined IO system), the wrap,
// filtering and alpha mode it asks for.
#include <assimp/GltfMaterial.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Config.h"
#include "Convert.h"
#include "MaterialsFile.h"

namespace {

const int kGlNearest = 9728;  // glTF's sampler filter for "no smoothing"

// Clamps to [0, 1] and turns NaN or infinity into 1, e.g. 1.3 gives 1 and -0.2 gives 0.
float Unit(float v) { return std::isfinite(v) ? (v < 0 ? 0.0f : v > 1 ? 1.0f : v) : 1.0f; }

// Decodes an encoded image (PNG, JPEG, ...) after the header checks --texture
// makes, into `mesh`'s pixels; -1 when it cannot be.
int AddEncodedTexture(const unsigned char* data, size_t size, SWorldMesh& mesh) {
  std::string ignored;
  // stbi takes an int length, so sizes above INT32_MAX are refused before the cast.
  if (size == 0 || size > (size_t)INT32_MAX || !CheckImage("", data, size, ignored)) return -1;
  int w = 0, h = 0, n = 0;
  // Always asks for four channels, so every texture is stored as RGBA whatever the source had.
  unsigned char* rgba = stbi_load_from_memory(data, (int)size, &w, &h, &n, 4);
  if (!rgba) return -1;
  const size_t bytes = (size_t)w * h * 4;
  int index = -1;
  // Running out of memory while storing the pixels gives -1, and the decoded buffer is freed in
  // both cases.
  try {
    const uint64_t offset = mesh.vTexturePixels.size();
    mesh.vTexturePixels.insert(mesh.vTexturePixels.end(), rgba, rgba + bytes);
    mesh.vTextures.push_back(SMeshTexture{(uint32_t)w, (uint32_t)h, offset});
    index = (int)mesh.vTextures.size() - 1;
  } catch (const std::bad_alloc&) {
    index = -1;
  }
  stbi_image_free(rgba);
  return index;
}

// An embedded texture: encoded bytes (mHeight 0) or raw texels.
int AddEmbeddedTexture(const aiTexture* t, SWorldMesh& mesh) {
  if (!t || !t->pcData) return -1;
  // A height of 0 marks encoded bytes, with mWidth giving their byte count.
  if (t->mHeight == 0) return AddEncodedTexture((const unsigned char*)t->pcData, t->mWidth, mesh);
  if (t->mWidth > (unsigned)kMaxImageSide || t->mHeight > (unsigned)kMaxImageSide) return -1;
  const uint64_t offset = mesh.vTexturePixels.size();
  const size_t count = (size_t)t->mWidth * t->mHeight;
  // Reads the texel's named fields, so the stored order is always r, g, b, a.
  for (size_t i = 0; i < count; ++i)
    mesh.vTexturePixels.insert(mesh.vTexturePixels.end(),
                               {t->pcData[i].r, t->pcData[i].g, t->pcData[i].b, t->pcData[i].a});
  mesh.vTextures.push_back(SMeshTexture{t->mWidth, t->mHeight, offset});
  return (int)mesh.vTextures.size() - 1;
}

// Keeps the trailing slash, e.g. "models/car.gltf" gives "models/"; a bare file name gives "".
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file is opened only through the given IO system; files that are empty, larger than
// kModelTextureFileMax or read short give -1, and the stream is closed on every path after
// opening.
int AddFileTexture(Assimp::IOSystem& files, const std::string& path, SWorldMesh& mesh) {
  Assimp::IOStream* stream = files.Open(path.c_str(), "rb");
  if (!stream) return -1;
  const size_t size = stream->FileSize();
  int index = -1;
  try {
    if (size > 0 && size <= kModelTextureFileMax) {
      std::vector<unsigned char> bytes(size);
      if (stream->Read(bytes.data(), 1, size) == size) index = AddEncodedTexture(bytes.data(), size, mesh);
    }
  } catch (const std::bad_alloc&) {
    index = -1;
  }
  files.Close(stream);
  return index;
}

// A missing mapping mode counts as wrap; clamp and decal both clamp, mirror mirrors, and anything
// else repeats.
uint32_t WrapOf(const aiMaterial* m, aiTextureType type, bool acrossV) {
  int mode = aiTextureMapMode_Wrap;
  if (acrossV)
    m->Get(AI_MATKEY_MAPPINGMODE_V(type, 0), mode);
  else
    m->Get(AI_MATKEY_MAPPINGMODE_U(type, 0), mode);
  if (mode == aiTextureMapMode_Clamp || mode == aiTextureMapMode_Decal) return kWrapClamp;
  return mode == aiTextureMapMode_Mirror ? kWrapMirror : kWrapRepeat;
}

// Turns one scene material at a time into a SMeshMaterial, adding the textures it decodes to the
// shared mesh and any unreadable ones to the notes.
class CMaterialFinder {
 public:
  CMaterialFinder(const aiScene* scene, const std::string& model, Assimp::IOSystem& files, SWorldMesh& mesh,
                  std::vector<std::string>& notes)
      : pScene(scene), sModel(model), rFiles(files), rMesh(mesh), rNotes(notes) {}

  SMeshMaterial Find(const aiMaterial* m) {
    // Defaults: opaque white, cutoff 0.5, no flags, no texture.
    SMeshMaterial out = {{1, 1, 1, 1}, 0.5f, 0, -1};
    aiString name;
    const bool standIn =
        m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME;
    if (standIn) {
      // The library's stand-in for a model without materials: light grey,
      // or white under the model's own vertex colours.
      const float grey = rMesh.vColours.empty() ? 0.75f : 1.0f;
      for (int k = 0; k < 3; ++k) out.fColour[k] = grey;
      return out;
    }
    aiColor4D c;
    // The base colour is preferred; the diffuse colour is only read when there is none.
    if (m->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
      const float rgba[4] = {c.r, c.g, c.b, c.a};
      for (int k = 0; k < 4; ++k) out.fColour[k] = Unit(rgba[k]);
    }
    float opacity = 1;
    // Opacity only ever lowers alpha, e.g. alpha 0.8 with opacity 0.5 gives 0.4.
    if (m->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity) && opacity < 1)
      out.fColour[3] = Unit(out.fColour[3] * opacity);
    uint32_t flags = 0;
    aiString alphaMode;
    // Only MASK and BLEND set bits 4-5; any other mode leaves them 0.
    if (m->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS) {
      const std::string mode = alphaMode.C_Str();
      if (mode == "MASK") flags |= kAlphaMask << 4;
      if (mode == "BLEND") flags |= kAlphaBlend << 4;
    }
    float cutoff = 0.5f;
    if (m->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff) == AI_SUCCESS) out.fAlphaCutoff = Unit(cutoff);
    // The texture search adds the wrap and filter bits to the same flags before they are stored.
    FindTexture(m, out, flags);
    out.dwFlags = flags;
    return out;
  }

 private:
  void FindTexture(const aiMaterial* m, SMeshMaterial& out, uint32_t& flags) {
    // The first type that names a texture decides, even when that texture cannot be read; the
    // diffuse texture is then not tried.
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
      aiString name;
      if (m->GetTexture(type, 0, &name) != AI_SUCCESS || name.length == 0) continue;
      out.iTexture = TextureNamed(name.C_Str());
      if (out.iTexture < 0) {
        rNotes.push_back(UnreadTextureNote(name.C_Str()));
        return;
      }
      // U's wrap goes in bits 0-1 and V's in bits 2-3, matching how MaterialsOf reads them back.
      flags |= WrapOf(m, type, false) | (WrapOf(m, type, true) << 2);
      int mag = 0;
      // Bit 6 marks nearest filtering.
      if (m->Get(AI_MATKEY_GLTF_MAPPINGFILTER_MAG(type, 0), mag) == AI_SUCCESS && mag == kGlNearest)
        flags |= 64;
      return;
    }
  }

  // Each texture is decoded once, however many materials use it.
  int TextureNamed(const std::string& name) {
    // Failures are cached as -1 too, so a bad texture is read only once, though each material
    // naming it adds its own note.
    auto found = vKnown.find(name);
    if (found != vKnown.end()) return found->second;
    int index = -1;
    if (const aiTexture* embedded = pScene->GetEmbeddedTexture(name.c_str())) {
      index = AddEmbeddedTexture(embedded, rMesh);
    } else {
      std::string file = name;
      // Backslash separators become slashes, and a relative name is looked up in the model's
      // folder.
      for (char& c : file)
        if (c == '\\') c = '/';
      if (!file.empty() && file[0] != '/') file = Folder(sModel) + file;
      index = AddFileTexture(rFiles, file, rMesh);
    }
    vKnown[name] = index;
    return index;
  }

  const aiScene* pScene;
  std::string sModel;
  Assimp::IOSystem& rFiles;
  SWorldMesh& rMesh;
  std::vector<std::string>& rNotes;
  std::map<std::string, int> vKnown;
};

// The shared ending of every unread-texture note, which IsUnreadTextureNote checks for.
const char* const kUnreadTexture = "\" cannot be read; its material's colour is used";

}  // namespace

std::string UnreadTextureNote(const std::string& name) { return "texture \"" + name + kUnreadTexture; }

bool IsUnreadTextureNote(const std::string& note) {
  const std::string end = kUnreadTexture;
  // The note must be strictly longer than the ending, so the ending alone is not a match.
  return note.size() > end.size() && note.compare(note.size() - end.size(), end.size(), end) == 0;
}

void FindModelMaterials(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                        SWorldMesh& mesh, std::vector<std::string>& notes) {
  CMaterialFinder finder(scene, modelPath, files, mesh, notes);
  // Entry k of vMaterials corresponds to scene material k; a null material becomes plain grey.
  for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    mesh.vMaterials.push_back(scene->mMaterials[m] ? finder.Find(scene->mMaterials[m])
                                                   : SMeshMaterial{{0.75f, 0.75f, 0.75f, 1}, 0.5f, 0, -1});
  // A scene without materials still gets one grey material, so there is always a material 0.
  if (mesh.vMaterials.empty())
    mesh.vMaterials.push_back(SMeshMaterial{{0.75f, 0.75f, 0.75f, 1}, 0.5f, 0, -1});
}
