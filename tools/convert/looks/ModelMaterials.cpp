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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Config.h"
#include "Looks.h"
#include "Writers.h"
#include "MaterialsFile.h"

namespace {

const int kGlNearest = 9728;  // glTF's sampler filter for "no smoothing"
const int kHeights = -2;      // an image found to hold heights, not normals: not kept

float Unit(float v) { return std::isfinite(v) ? (v < 0 ? 0.0f : v > 1 ? 1.0f : v) : 1.0f; }

// Decodes an encoded image (PNG, JPEG, ...) after the header checks --texture
// makes, into `mesh`'s pixels; -1 when it cannot be.
int AddEncodedTexture(const unsigned char* data, size_t size, SWorldMesh& mesh) {
  std::string ignored;
  if (size == 0 || size > (size_t)INT32_MAX || !CheckImage("", data, size, ignored)) return -1;
  int w = 0, h = 0, n = 0;
  unsigned char* rgba = stbi_load_from_memory(data, (int)size, &w, &h, &n, 4);
  if (!rgba) return -1;
  const size_t bytes = (size_t)w * h * 4;
  int index = -1;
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
  if (t->mHeight == 0) return AddEncodedTexture((const unsigned char*)t->pcData, t->mWidth, mesh);
  if (t->mWidth > (unsigned)kMaxImageSide || t->mHeight > (unsigned)kMaxImageSide) return -1;
  const uint64_t offset = mesh.vTexturePixels.size();
  const size_t count = (size_t)t->mWidth * t->mHeight;
  for (size_t i = 0; i < count; ++i)
    mesh.vTexturePixels.insert(mesh.vTexturePixels.end(),
                               {t->pcData[i].r, t->pcData[i].g, t->pcData[i].b, t->pcData[i].a});
  mesh.vTextures.push_back(SMeshTexture{t->mWidth, t->mHeight, offset});
  return (int)mesh.vTextures.size() - 1;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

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

uint32_t WrapOf(const aiMaterial* m, aiTextureType type, bool acrossV) {
  int mode = aiTextureMapMode_Wrap;
  if (acrossV)
    m->Get(AI_MATKEY_MAPPINGMODE_V(type, 0), mode);
  else
    m->Get(AI_MATKEY_MAPPINGMODE_U(type, 0), mode);
  if (mode == aiTextureMapMode_Clamp || mode == aiTextureMapMode_Decal) return kWrapClamp;
  return mode == aiTextureMapMode_Mirror ? kWrapMirror : kWrapRepeat;
}

// An MTL file's shininess (Blinn-Phong's exponent n) as a perceptual
// roughness r: Walter et al.'s match of Blinn-Phong to a microfacet lobe
// gives alpha = sqrt(2 / (n + 2)), and alpha = r^2 (glTF's convention).
float RoughnessOfShininess(float shininess) {
  if (!(shininess > 0)) return 1.0f;
  return Unit((float)std::pow(2.0 / (std::min(shininess, 1e6f) + 2.0), 0.25));
}

float Within(float v, float most) { return std::isfinite(v) ? std::max(-most, std::min(most, v)) : 0.0f; }

// A texture transform as the library keeps it (glTF's, rotated about the
// image's centre and in coordinates whose v is flipped, see its glTF
// reader) as World.obj's coordinates need it: uv' = T(offset) R(-rotation)
// S(scale) uv, with World.obj's v = 1 - glTF's.
STextureUse UseOfTransform(const aiUVTransform& t) {
  const double sx = t.mScaling.x, sy = t.mScaling.y, r = -t.mRotation;
  const double c = std::cos(r), s = std::sin(r);
  // glTF's own offset and rotation, undoing the library's change of coordinates ...
  const double ox = t.mTranslation.x - 0.5 * sx * (1 - c + s);
  const double oy = 0.5 * sy * (s + c - 1) + 1 - sy - t.mTranslation.y;
  // ... then glTF's transform with v flipped on both sides: the rotation
  // turns the other way and the offset moves.
  STextureUse use;
  use.fOffset[0] = Within((float)(ox + sy * s), kTextureTransformMax);
  use.fOffset[1] = Within((float)(1 - oy - sy * c), kTextureTransformMax);
  use.fScale[0] = Within((float)sx, kTextureTransformMax);
  use.fScale[1] = Within((float)sy, kTextureTransformMax);
  use.fRotation = Within((float)-r, kTextureTransformMax);
  return use;
}

// Whether a decoded texture holds tangent-space normals rather than heights:
// mostly blue, red and green about the middle (a grey height map has all
// three alike). An MTL's bump map is often a normal map in practice.
bool LooksLikeNormals(const SWorldMesh& mesh, int texture) {
  const SMeshTexture& t = mesh.vTextures[(size_t)texture];
  const unsigned char* p = mesh.vTexturePixels.data() + t.qwOffset;
  const uint64_t pixels = (uint64_t)t.dwWidth * t.dwHeight, step = std::max<uint64_t>(1, pixels / 4096);
  double sum[3] = {0, 0, 0};
  uint64_t n = 0;
  for (uint64_t i = 0; i < pixels; i += step, ++n)
    for (int k = 0; k < 3; ++k) sum[k] += p[4 * i + k];
  const double r = sum[0] / n / 255, g = sum[1] / n / 255, b = sum[2] / n / 255;
  return b > 0.75 && std::fabs(r - 0.5) < 0.15 && std::fabs(g - 0.5) < 0.15;
}

class CMaterialFinder {
 public:
  CMaterialFinder(const aiScene* scene, const std::string& model, Assimp::IOSystem& files, SWorldMesh& mesh,
                  std::vector<std::string>& notes)
      : pScene(scene), sModel(model), rFiles(files), rMesh(mesh), rNotes(notes) {}

  SMeshMaterial Find(const aiMaterial* m) {
    SMeshMaterial out;
    aiString name;
    const bool standIn =
        m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME;
    if (standIn) {
      // The library's stand-in for a model without materials: light grey,
      // or white under the model's own vertex colours.
      const float grey = rMesh.vColours.empty() ? 0.75f : 1.0f;
      return PlainMaterial(grey, grey, grey);
    }
    aiColor4D c;
    if (m->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
      const float rgba[4] = {c.r, c.g, c.b, c.a};
      for (int k = 0; k < 4; ++k) out.fColour[k] = Unit(rgba[k]);
    }
    uint32_t flags = 0;
    aiString alphaMode;
    // glTF's reader alone names an alpha mode (and gives its colour's alpha
    // as the opacity too); other formats blend what their opacity makes
    // see-through.
    const bool gltf = m->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS;
    float opacity = 1;
    if (!gltf && m->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity) && opacity < 1)
      out.fColour[3] = Unit(out.fColour[3] * opacity);
    if (gltf) {
      const std::string mode = alphaMode.C_Str();
      if (mode == "MASK") flags |= kAlphaMask << 4;
      if (mode == "BLEND") flags |= kAlphaBlend << 4;
    } else if (out.fColour[3] < 1) {
      flags |= kAlphaBlend << 4;
    }
    float cutoff = 0.5f;
    if (m->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff) == AI_SUCCESS) out.fAlphaCutoff = Unit(cutoff);
    int twoSided = 0;
    if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided) flags |= kMaterialFlagDoubleSided;
    FindBaseTexture(m, out, flags);
    out.dwFlags = flags;
    FindSurface(m, gltf, out);
    return out;
  }

 private:
  void FindBaseTexture(const aiMaterial* m, SMeshMaterial& out, uint32_t& flags) {
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
      if (!FindTexture(m, type, kSlotBaseColour, out)) continue;
      if (out.iTextures[kSlotBaseColour] < 0) return;
      flags |= WrapOf(m, type, false) | (WrapOf(m, type, true) << 2);
      int mag = 0;
      if (m->Get(AI_MATKEY_GLTF_MAPPINGFILTER_MAG(type, 0), mag) == AI_SUCCESS && mag == kGlNearest)
        flags |= kMaterialFlagNearest;
      return;
    }
  }

  // Metal, roughness, emission and the other textures: glTF's own fields,
  // or the older formats' mapped onto them (docs/materials.md).
  void FindSurface(const aiMaterial* m, bool gltf, SMeshMaterial& out) {
    float metal = 0, roughness = 0, shininess = 0;
    if (m->Get(AI_MATKEY_METALLIC_FACTOR, metal) == AI_SUCCESS) out.fMetallic = Unit(metal);
    aiColor3D specular(1, 1, 1);
    const bool hasSpecular = m->Get(AI_MATKEY_COLOR_SPECULAR, specular) == AI_SUCCESS;
    if (m->Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS)
      out.fRoughness = Unit(roughness);
    else if (hasSpecular && specular.r <= 0 && specular.g <= 0 && specular.b <= 0)
      out.fRoughness = 1;  // no highlight at all: as broad and faint as one gets
    else if (m->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS)
      out.fRoughness = RoughnessOfShininess(shininess);
    if (gltf) FindTexture(m, aiTextureType_UNKNOWN, kSlotMetalRough, out);

    aiColor3D emissive(0, 0, 0);
    const bool hasEmissive = m->Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS;
    float strength = 1;
    if (m->Get(AI_MATKEY_EMISSIVE_INTENSITY, strength) != AI_SUCCESS || !(strength >= 0)) strength = 1;
    const float glow[3] = {emissive.r, emissive.g, emissive.b};
    FindTexture(m, aiTextureType_EMISSIVE, kSlotEmissive, out);
    const bool black = !(emissive.r > 0 || emissive.g > 0 || emissive.b > 0);
    if (out.iTextures[kSlotEmissive] >= 0 && !gltf && (!hasEmissive || black))
      for (float& e : out.fEmissive) e = 1;  // an emission map without a colour glows as it is
    else
      for (int k = 0; k < 3; ++k)
        out.fEmissive[k] = std::isfinite(glow[k] * strength)
                               ? std::max(0.0f, std::min(kEmissiveMax, glow[k] * strength))
                               : 0.0f;

    float scale = 1;
    if (FindTexture(m, aiTextureType_NORMALS, kSlotNormal, out)) {
      if (m->Get(AI_MATKEY_GLTF_TEXTURE_SCALE(aiTextureType_NORMALS, 0), scale) == AI_SUCCESS ||
          m->Get(AI_MATKEY_BUMPSCALING, scale) == AI_SUCCESS)
        out.fNormalScale = Within(scale, kNormalScaleMax);
    } else if (FindTexture(m, aiTextureType_HEIGHT, kSlotNormal, out)) {
      const int t = out.iTextures[kSlotNormal];
      if (t >= 0 && !LooksLikeNormals(rMesh, t)) {
        out.iTextures[kSlotNormal] = -1;  // heights: a relief this viewer does not draw
        out.sUses[kSlotNormal] = STextureUse();
        ForgetUnused(t);
      } else if (m->Get(AI_MATKEY_BUMPSCALING, scale) == AI_SUCCESS) {
        out.fNormalScale = Within(scale, kNormalScaleMax);
      }
    }

    float occlusion = 1;
    // glTF's occlusion comes as a light map; other formats' light maps are baked light.
    if (FindTexture(m, aiTextureType_AMBIENT_OCCLUSION, kSlotOcclusion, out) ||
        (gltf && FindTexture(m, aiTextureType_LIGHTMAP, kSlotOcclusion, out))) {
      if (m->Get(AI_MATKEY_GLTF_TEXTURE_STRENGTH(aiTextureType_LIGHTMAP, 0), occlusion) == AI_SUCCESS)
        out.fOcclusionStrength = Unit(occlusion);
    }
  }

  // The material's first texture of `type` into `slot`, with its
  // coordinate set and transform; false when it names none. A texture that
  // cannot be read leaves the slot empty, and a note.
  bool FindTexture(const aiMaterial* m, aiTextureType type, int slot, SMeshMaterial& out) {
    aiString name;
    if (m->GetTexture(type, 0, &name) != AI_SUCCESS || name.length == 0) return false;
    const int texture = TextureNamed(name.C_Str(), type == aiTextureType_HEIGHT);
    if (texture == kHeights) return true;  // a relief, as found before
    if (texture < 0) {
      rNotes.push_back(UnreadTextureNote(name.C_Str()));
      return true;
    }
    out.iTextures[slot] = texture;
    if (slot != kSlotNormal || type != aiTextureType_HEIGHT) vTaken.insert(texture);
    STextureUse& use = out.sUses[slot];
    aiUVTransform transform;
    if (m->Get(AI_MATKEY_UVTRANSFORM(type, 0), transform) == AI_SUCCESS) use = UseOfTransform(transform);
    int set = 0;
    if (m->Get(AI_MATKEY_UVWSRC(type, 0), set) == AI_SUCCESS && set == 1) use.iTexCoord = 1;
    return true;
  }

  // A texture no slot uses, when it is the last one decoded and no earlier
  // slot took it: neither its pixels nor its file stay. It is remembered as
  // a relief, so that other materials' bump maps naming it are not decoded
  // again (another slot naming it is).
  void ForgetUnused(int texture) {
    if ((size_t)texture + 1 != rMesh.vTextures.size() || vTaken.count(texture)) return;
    rMesh.vTexturePixels.resize(rMesh.vTextures.back().qwOffset);
    rMesh.vTextures.pop_back();
    for (auto& known : vKnown)
      if (known.second == texture) known.second = kHeights;
  }

  // Each image is decoded once, however many materials and slots name it
  // (and by whatever names: a file is known by its path from the model's
  // folder): an atlas shared by thousands of materials costs one decode.
  int TextureNamed(const std::string& name, bool heightsWillDo) {
    const aiTexture* embedded = pScene->GetEmbeddedTexture(name.c_str());
    std::string file = name;
    if (!embedded) {
      for (char& c : file)
        if (c == '\\') c = '/';
      if (!file.empty() && file[0] != '/') file = Folder(sModel) + file;
    }
    const std::string key = (embedded ? "embedded:" : "file:") + file;
    auto found = vKnown.find(key);
    if (found != vKnown.end() && (found->second != kHeights || heightsWillDo)) return found->second;
    const int index = embedded ? AddEmbeddedTexture(embedded, rMesh) : AddFileTexture(rFiles, file, rMesh);
    vKnown[key] = index;
    return index;
  }

  const aiScene* pScene;
  std::string sModel;
  Assimp::IOSystem& rFiles;
  SWorldMesh& rMesh;
  std::vector<std::string>& rNotes;
  std::map<std::string, int> vKnown;
  std::set<int> vTaken;  // textures a slot has kept
};

const char* const kUnreadTexture = "\" cannot be read; its material's colour is used";

}  // namespace

std::string UnreadTextureNote(const std::string& name) { return "texture \"" + name + kUnreadTexture; }

bool IsUnreadTextureNote(const std::string& note) {
  const std::string end = kUnreadTexture;
  return note.size() > end.size() && note.compare(note.size() - end.size(), end.size(), end) == 0;
}

SMeshMaterial PlainMaterial(float red, float green, float blue, float alpha) {
  SMeshMaterial m;
  const float rgba[4] = {red, green, blue, alpha};
  std::copy(rgba, rgba + 4, m.fColour);
  return m;
}

void FindModelMaterials(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                        SWorldMesh& mesh, std::vector<std::string>& notes) {
  CMaterialFinder finder(scene, modelPath, files, mesh, notes);
  for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    mesh.vMaterials.push_back(scene->mMaterials[m] ? finder.Find(scene->mMaterials[m])
                                                   : PlainMaterial(0.75f, 0.75f, 0.75f));
  if (mesh.vMaterials.empty()) mesh.vMaterials.push_back(PlainMaterial(0.75f, 0.75f, 0.75f));
}
