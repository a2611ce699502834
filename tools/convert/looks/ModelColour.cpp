// The model's one colour: the viewer cannot map a texture onto the model, so
// the model shows flat in the colour it has on average.
#include <assimp/material.h>
#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Looks.h"
#include "Writers.h"

namespace {

struct SColourSum {
  double dSum[3] = {0, 0, 0};
  double dWeight = 0;
};

// Each decoded texture's average colour, worked out once however many
// materials name it.
class CTextureAverages {
 public:
  explicit CTextureAverages(const SWorldMesh& mesh)
      : rMesh(mesh), vColours(mesh.vTextures.size()), vDone(mesh.vTextures.size(), 0) {}

  int Of(int texture, float colour[3]) {
    if (texture < 0 || (size_t)texture >= vColours.size()) return 0;
    if (!vDone[(size_t)texture]) vDone[(size_t)texture] = Average((size_t)texture) ? 1 : -1;
    if (vDone[(size_t)texture] < 0) return 0;
    for (int k = 0; k < 3; ++k) colour[k] = vColours[(size_t)texture][k];
    return 1;
  }

 private:
  bool Average(size_t texture) {
    const SMeshTexture& t = rMesh.vTextures[texture];
    const uint64_t count = (uint64_t)t.dwWidth * t.dwHeight;
    if (count == 0 || t.qwOffset + 4 * count > rMesh.vTexturePixels.size()) return false;
    const unsigned char* p = rMesh.vTexturePixels.data() + t.qwOffset;
    double sum[3] = {0, 0, 0};
    for (uint64_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) sum[k] += p[4 * i + k];
    for (int k = 0; k < 3; ++k) vColours[texture][k] = (float)(sum[k] / (double)count / 255.0);
    return true;
  }

  const SWorldMesh& rMesh;
  std::vector<std::array<float, 3>> vColours;
  std::vector<int> vDone;  // 0 not yet, 1 averaged, -1 no pixels
};

// Its base-colour texture's average (as the materials pass decoded it), or
// its base colour.
int MaterialColour(const aiMaterial* m, const SMeshMaterial* found, CTextureAverages& averages,
                   float colour[3]) {
  aiString name;
  // Assimp's stand-in for a model without materials says nothing of the model.
  if (m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME)
    return 0;
  if (found && averages.Of(found->iTextures[kSlotBaseColour], colour)) return 1;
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

void FindModelColour(const aiScene* scene, SWorldMesh& mesh) {
  std::vector<int> found(scene->mNumMaterials, 0);
  std::vector<std::array<float, 3>> colours(scene->mNumMaterials);
  CTextureAverages averages(mesh);
  for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    if (scene->mMaterials[m])
      found[m] =
          MaterialColour(scene->mMaterials[m], m < mesh.vMaterials.size() ? &mesh.vMaterials[m] : nullptr,
                         averages, colours[m].data());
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
