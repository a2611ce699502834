// The model's one colour: the viewer cannot map a texture onto the model, so
// the model shows flat in the colour it has on average.
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <stb_image.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Looks.h"
#include "Writers.h"

namespace {

// Larger texture files are not read for their colour.
const size_t kMaxTextureFileBytes = 256u << 20;

struct SColourSum {
  double dSum[3] = {0, 0, 0};
  double dWeight = 0;
};

int AverageOfPixels(const unsigned char* rgb, size_t count, float colour[3]) {
  if (!rgb || count == 0) return 0;
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) sum[k] += rgb[3 * i + k];
  for (int k = 0; k < 3; ++k) colour[k] = (float)(sum[k] / count / 255.0);
  return 1;
}

// The image's header is checked as --texture checks it before any pixel is
// decoded: a few bytes must not ask for gigabytes.
int AverageOfEncodedImage(const unsigned char* data, size_t size, float colour[3]) {
  std::string ignored;
  if (size == 0 || size > (size_t)INT32_MAX || !CheckImage("", data, size, ignored)) return 0;
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load_from_memory(data, (int)size, &w, &h, &n, 3);
  const int ok = AverageOfPixels(rgb, (size_t)w * h, colour);
  stbi_image_free(rgb);
  return ok;
}

int AverageOfEmbedded(const aiTexture* t, float colour[3]) {
  if (!t || !t->pcData) return 0;
  if (t->mHeight == 0) return AverageOfEncodedImage((const unsigned char*)t->pcData, t->mWidth, colour);
  const size_t count = (size_t)t->mWidth * t->mHeight;
  std::vector<unsigned char> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    rgb[3 * i] = t->pcData[i].r;
    rgb[3 * i + 1] = t->pcData[i].g;
    rgb[3 * i + 2] = t->pcData[i].b;
  }
  return AverageOfPixels(rgb.data(), count, colour);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A texture file beside the model, read through the confined IO system.
int AverageOfFile(Assimp::IOSystem& files, const std::string& path, float colour[3]) {
  Assimp::IOStream* stream = files.Open(path.c_str(), "rb");
  if (!stream) return 0;
  const size_t size = stream->FileSize();
  int ok = 0;
  try {
    if (size > 0 && size <= kMaxTextureFileBytes) {
      std::vector<unsigned char> bytes(size);
      ok = stream->Read(bytes.data(), 1, size) == size && AverageOfEncodedImage(bytes.data(), size, colour);
    }
  } catch (const std::bad_alloc&) {
    ok = 0;  // no colour is no reason to fail the model
  }
  files.Close(stream);
  return ok;
}

int TextureColour(const aiScene* scene, const aiMaterial* m, const std::string& modelPath,
                  Assimp::IOSystem& files, float colour[3]) {
  for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
    aiString name;
    if (m->GetTexture(type, 0, &name) != AI_SUCCESS || name.length == 0) continue;
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(name.C_Str()))
      if (AverageOfEmbedded(embedded, colour)) return 1;
    std::string file = name.C_Str();
    for (char& c : file)
      if (c == '\\') c = '/';
    if (!file.empty() && file[0] != '/') file = Folder(modelPath) + file;
    if (AverageOfFile(files, file, colour)) return 1;
  }
  return 0;
}

int MaterialColour(const aiScene* scene, const aiMaterial* m, const std::string& modelPath,
                   Assimp::IOSystem& files, float colour[3]) {
  aiString name;
  // Assimp's stand-in for a model without materials says nothing of the model.
  if (m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME)
    return 0;
  if (TextureColour(scene, m, modelPath, files, colour)) return 1;
  aiColor4D c;
  if (m->Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS && m->Get(AI_MATKEY_COLOR_DIFFUSE, c) != AI_SUCCESS)
    return 0;
  // The file's numbers, whatever they are, end up in 0..1.
  const float rgb[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(rgb[k])) return 0;
    colour[k] = rgb[k] < 0 ? 0.0f : rgb[k] > 1 ? 1.0f : rgb[k];
  }
  return 1;
}

// Every mesh instance of the node tree, walked without recursion (a tree
// thousands of levels deep must not use up the stack).
void AddInstances(const aiScene* scene, const std::vector<int>& found,
                  const std::vector<std::array<float, 3>>& colours, SColourSum& sum) {
  std::vector<const aiNode*> pending = {scene->mRootNode};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= scene->mNumMeshes) continue;
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      if (mesh->mMaterialIndex >= found.size() || !found[mesh->mMaterialIndex]) continue;
      const double weight = mesh->mNumFaces;
      for (int k = 0; k < 3; ++k) sum.dSum[k] += weight * colours[mesh->mMaterialIndex][k];
      sum.dWeight += weight;
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) pending.push_back(node->mChildren[c]);
  }
}

}  // namespace

void FindModelColour(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                     SWorldMesh& mesh) {
  std::vector<int> found(scene->mNumMaterials, 0);
  std::vector<std::array<float, 3>> colours(scene->mNumMaterials);
  for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    if (scene->mMaterials[m])
      found[m] = MaterialColour(scene, scene->mMaterials[m], modelPath, files, colours[m].data());
  // Each material counts as much as the faces drawn with it.
  SColourSum sum;
  AddInstances(scene, found, colours, sum);
  if (!(sum.dWeight > 0)) return;
  for (int k = 0; k < 3; ++k) {
    const double v = sum.dSum[k] / sum.dWeight;
    mesh.fColour[k] = (float)(v < 0 ? 0 : v > 1 ? 1 : v);
  }
  mesh.bColourFound = true;
}
