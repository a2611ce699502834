// The mesh every part of vantrel-convert works on: what the import makes,
// placement moves and the writers write, with the checks of what an
// importing child hands back.
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_WORLD_MESH_H
#define VANTREL_WORLD_MESH_H

#include <cstdint>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"

// A material as the importer found it: Materials.bin's fields and flags
// (MaterialsFile.h), each texture slot's texture SWorldMesh::vTextures[k]
// (-1: none) with its coordinate set and transform in World.obj's texture
// coordinates. Plain data: it travels from the importing child as bytes.
struct SMeshMaterial {
  float fColour[4] = {1, 1, 1, 1};
  float fAlphaCutoff = 0.5f;
  uint32_t dwFlags = 0;
  float fMetallic = 0;
  float fRoughness = kDefaultRoughness;
  float fEmissive[3] = {0, 0, 0};
  float fNormalScale = 1;
  float fOcclusionStrength = 1;
  int32_t iTextures[kTextureSlots] = {-1, -1, -1, -1, -1};
  STextureUse sUses[kTextureSlots];
};

// A material of one colour and nothing else.
SMeshMaterial PlainMaterial(float red, float green, float blue, float alpha = 1);

// A decoded texture: dwWidth x dwHeight RGBA pixels, top row first, at
// qwOffset in SWorldMesh::vTexturePixels.
struct SMeshTexture {
  uint32_t dwWidth;
  uint32_t dwHeight;
  uint64_t qwOffset;
};

// The mesh as World.obj holds it: one indexed triangle list in world space.
// It is made in the importing process and sent to the writer field by field:
// a new field is added to TransferMeshFields (MeshTransfer.cpp) and, when
// it can be wrong, to CheckMesh.
struct SWorldMesh {
  std::vector<float> vVertices;    // x, y, z per vertex
  std::vector<uint32_t> vIndices;  // three per triangle, counter-clockwise front faces
  std::vector<float> vTexCoords;   // u, v per vertex, or empty when the model has none
  // The file's own surface per vertex, each empty when the file gives none:
  // normals (x, y, z), the second texture coordinates (u, v) and tangents
  // (x, y, z, w = +-1 the bitangent's side, as glTF's); directions are made
  // of length 1 when written. Generated ones are never put here: the viewer
  // makes its own.
  std::vector<float> vNormals;
  std::vector<float> vTexCoords1;
  std::vector<float> vTangents;
  // The model's own colour (its base-colour texture's average or its
  // material's diffuse colour), linear 0..1; bColourFound is false when the
  // model names none and fColour holds the neutral default.
  float fColour[3] = {0.75f, 0.75f, 0.75f};
  bool bColourFound = false;
  // Vertices the file itself holds, before unused and repeated ones go.
  uint64_t qwFileVertices = 0;
  // The up axis the file's own settings name (FBX): 1, 2, 3 for x, y, z,
  // negative for the axis's negative side; 0 when the file names none.
  int32_t iFileUp = 0;
  // The model's looks: colours per vertex (RGBA, or empty), each
  // triangle's material (or empty: all material 0), the materials and
  // their decoded textures.
  std::vector<uint8_t> vColours;
  std::vector<uint32_t> vTriangleMaterials;
  std::vector<SMeshMaterial> vMaterials;
  std::vector<SMeshTexture> vTextures;
  std::vector<uint8_t> vTexturePixels;
  // Written by the parent alone, never sent: texture triangles that are not
  // the vertex triangles (positions stored once, SharePositions).
  std::vector<uint32_t> vTexTriangles;
  // Every vertex's position differs from every other's, bit for bit, as a
  // reader that joins corners by position alone leaves them (a binary STL):
  // SharePositions then has nothing to join. Cleared by whatever may make
  // two positions equal (a scale or a move, the ground). Should an importer
  // claim it falsely, positions are only stored more than once; the viewer
  // still smooths across them, as it groups vertices by position itself.
  bool bPositionsOnce = false;
  // The files besides the model that its reader opened (an MTL, textures,
  // a glTF's buffers), resolved: what a viewer that follows the model
  // watches too.
  std::vector<std::string> vUsedFiles;
};

// A vertex colour's channel from 0 to 1 as a byte, rounded; values outside
// are clamped, NaN and infinities taken as 1 (the library's white).
uint8_t UnitColourByte(float v);

// World.obj stores V and T as signed 32-bit counts, and the viewer needs 3T to
// fit too: returns 0 (and says why) for counts beyond that.
int CheckWorldCounts(uint64_t vertexCount, uint64_t triangleCount, std::string& error);

// What a sound mesh is: whole triangles and vertices, indices below the
// vertex count, finite numbers, counts World.obj can hold.
int CheckMesh(const SWorldMesh& mesh, std::string& error);

// The checks of the looks a child hands back: counts matching the mesh,
// indices in range, colours from 0 to 1, textures inside their pixels,
// normals, second coordinates and tangents finite and one per vertex.
int CheckLooks(const SWorldMesh& mesh, std::string& error);

#endif
