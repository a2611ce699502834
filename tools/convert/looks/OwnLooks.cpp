// Materials of the models our own readers read, handed to the same code that
// takes them from the library's scenes (ModelMaterials.cpp, ModelColour.cpp).
#include "OwnLooks.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <charconv>
#include <cstring>

#include "Config.h"

namespace {

// An IO system that opens nothing: the readers run on bytes in memory.
class CNoFiles : public Assimp::IOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
  void Close(Assimp::IOStream* stream) override { delete stream; }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trimmed(const char* first, const char* last) {
  while (first < last && IsBlank(*first)) ++first;
  while (last > first && IsBlank(last[-1])) --last;
  return std::string(first, last);
}

// The next word of [at, last), moving `at` past it.
std::string Word(const char*& at, const char* last) {
  while (at < last && IsBlank(*at)) ++at;
  const char* start = at;
  while (at < last && !IsBlank(*at)) ++at;
  return std::string(start, at);
}

// A number as the MTL reader of the library takes it: 0 where there is none.
float Number(const std::string& word) {
  const char* first = word.data();
  const char* last = first + word.size();
  if (first < last && *first == '+') ++first;
  float v = 0;
  if (std::from_chars(first, last, v).ec != std::errc()) v = 0;
  return v;
}

// A texture line's options before the file name: -clamp takes on or off,
// -bm the bump scale, the others a fixed number of values.
void TextureLine(const char* at, const char* last, std::string& file, bool* clamp, float* bumpScale) {
  for (;;) {
    const char* before = at;
    const std::string option = Word(at, last);
    if (option.empty() || option[0] != '-') {
      at = before;
      break;
    }
    int values = 1;
    if (option == "-mm") values = 2;
    if (option == "-o" || option == "-s" || option == "-t") values = 3;
    if (option == "-clamp") {
      const bool on = Word(at, last) == "on";
      if (clamp) *clamp = on;
      values = 0;
    }
    if (option == "-bm") {
      const float scale = Number(Word(at, last));
      if (bumpScale) *bumpScale = scale;
      values = 0;
    }
    for (int v = 0; v < values; ++v) Word(at, last);
  }
  file = Trimmed(at, last);
}

void ColourLine(const char* at, const char* last, float rgb[3]) {
  // One value alone is red, the others 0 (as the library reads it).
  for (int k = 0; k < 3; ++k) rgb[k] = Number(Word(at, last));
}

void MtlLine(const char* first, const char* last, std::vector<SOwnMaterial>& materials,
             std::map<std::string, uint32_t>& byName, int& currentIndex) {
  const char* at = first;
  const std::string key = Word(at, last);
  if (key == "newmtl") {
    std::string name = Trimmed(at, last);
    if (name.empty()) name = AI_DEFAULT_MATERIAL_NAME;
    auto found = byName.find(name);
    if (found == byName.end()) {
      materials.push_back(SOwnMaterial());
      materials.back().sName = name;
      found = byName.emplace(name, (uint32_t)materials.size() - 1).first;
    }
    currentIndex = (int)found->second;
    return;
  }
  if (currentIndex < 0) return;
  SOwnMaterial* current = &materials[(size_t)currentIndex];
  if (key == "Kd") {
    ColourLine(at, last, current->fDiffuse);
  } else if (key == "Ks") {
    ColourLine(at, last, current->fSpecular);
  } else if (key == "Ke") {
    ColourLine(at, last, current->fEmissive);
  } else if (key == "Ns") {
    current->fShininess = Number(Word(at, last));
  } else if (key == "d") {
    current->fAlpha = Number(Word(at, last));
  } else if (key == "Tr") {
    current->fAlpha = 1.0f - Number(Word(at, last));
  } else if (key == "Pr") {
    current->bRoughness = true;
    current->fRoughness = Number(Word(at, last));
  } else if (key == "Pm") {
    current->bMetallic = true;
    current->fMetallic = Number(Word(at, last));
  } else if (key == "map_Kd") {
    TextureLine(at, last, current->sTexture, &current->bClamp, nullptr);
  } else if (key == "map_Ke" || key == "map_ke") {
    TextureLine(at, last, current->sEmissiveTexture, nullptr, nullptr);
  } else if (key == "map_Bump" || key == "map_bump" || key == "bump") {
    TextureLine(at, last, current->sBumpTexture, nullptr, &current->fBumpScale);
  } else if (key == "norm") {
    TextureLine(at, last, current->sNormalTexture, nullptr, &current->fBumpScale);
  }
}

}  // namespace

std::unique_ptr<Assimp::IOSystem> NoFiles() { return std::unique_ptr<Assimp::IOSystem>(new CNoFiles); }

int ParseMtl(const char* text, size_t size, std::vector<SOwnMaterial>& materials,
             std::map<std::string, uint32_t>& byName) {
  int current = -1;  // the material the lines describe
  const char* end = text + size;
  for (const char* line = text; line < end;) {
    const char* nl = (const char*)std::memchr(line, '\n', (size_t)(end - line));
    const char* stop = nl ? nl : end;
    MtlLine(line, stop, materials, byName, current);
    line = stop + 1;
  }
  return current;
}

void FindOwnLooks(const std::vector<SOwnMaterial>& materials, const std::vector<SOwnMeshRun>& given,
                  const std::string& modelPath, Assimp::IOSystem& files, SWorldMesh& mesh,
                  std::vector<std::string>& notes) {
  aiScene scene;
  scene.mNumMaterials = (unsigned)materials.size();
  scene.mMaterials = new aiMaterial*[materials.size()];
  for (size_t m = 0; m < materials.size(); ++m) {
    const SOwnMaterial& own = materials[m];
    aiMaterial* material = new aiMaterial;
    const aiString name(own.sName);
    material->AddProperty(&name, AI_MATKEY_NAME);
    const aiColor3D diffuse(own.fDiffuse[0], own.fDiffuse[1], own.fDiffuse[2]);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&own.fAlpha, 1, AI_MATKEY_OPACITY);
    const aiColor3D specular(own.fSpecular[0], own.fSpecular[1], own.fSpecular[2]);
    material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    const aiColor3D emissive(own.fEmissive[0], own.fEmissive[1], own.fEmissive[2]);
    material->AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    material->AddProperty(&own.fShininess, 1, AI_MATKEY_SHININESS);
    if (own.bRoughness) material->AddProperty(&own.fRoughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
    if (own.bMetallic) material->AddProperty(&own.fMetallic, 1, AI_MATKEY_METALLIC_FACTOR);
    const std::pair<const std::string*, aiTextureType> textures[] = {
        {&own.sEmissiveTexture, aiTextureType_EMISSIVE},
        {&own.sBumpTexture, aiTextureType_HEIGHT},
        {&own.sNormalTexture, aiTextureType_NORMALS}};
    for (const auto& t : textures) {
      if (t.first->empty()) continue;
      const aiString file(*t.first);
      material->AddProperty(&file, AI_MATKEY_TEXTURE(t.second, 0));
    }
    if (!own.sBumpTexture.empty() || !own.sNormalTexture.empty())
      material->AddProperty(&own.fBumpScale, 1, AI_MATKEY_BUMPSCALING);
    if (!own.sTexture.empty()) {
      const aiString texture(own.sTexture);
      material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
      if (own.bClamp) {
        const int clamp = aiTextureMapMode_Clamp;
        material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(0));
        material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
      }
    }
    scene.mMaterials[m] = material;
  }
  // The runs as meshes of the root node: the colour weighs each material by
  // its triangles. A file switching materials at every face would make a
  // mesh of each; past kMaterialsMax of them, the runs of one material are
  // summed (which moves the colour's sum by a rounding at most).
  std::vector<SOwnMeshRun> summed;
  if (given.size() > kMaterialsMax) {
    std::map<uint32_t, uint64_t> perMaterial;
    for (const SOwnMeshRun& run : given) perMaterial[run.dwMaterial] += run.qwTriangles;
    for (const auto& material : perMaterial) summed.push_back({material.first, material.second});
  }
  const std::vector<SOwnMeshRun>& runs = summed.empty() ? given : summed;
  scene.mNumMeshes = (unsigned)runs.size();
  scene.mMeshes = new aiMesh*[runs.size()];
  scene.mRootNode = new aiNode;
  scene.mRootNode->mNumMeshes = (unsigned)runs.size();
  scene.mRootNode->mMeshes = new unsigned[runs.size()];
  for (size_t r = 0; r < runs.size(); ++r) {
    scene.mMeshes[r] = new aiMesh;
    scene.mMeshes[r]->mMaterialIndex = runs[r].dwMaterial;
    scene.mMeshes[r]->mNumFaces = (unsigned)runs[r].qwTriangles;  // no faces are held: only counted
    scene.mRootNode->mMeshes[r] = (unsigned)r;
  }
  FindModelMaterials(&scene, modelPath, files, mesh, notes);
  FindModelColour(&scene, mesh);
  for (size_t r = 0; r < runs.size(); ++r) scene.mMeshes[r]->mNumFaces = 0;
}
