// The looks of a model our own readers read (OBJ and its MTL materials,
// STL): its materials become the library's kind of scene, so that the same
// code as for every other format picks colours, decodes textures (through
// the confined file access) and averages the model's colour.
#ifndef VANTREL_OWNLOOKS_H
#define VANTREL_OWNLOOKS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/IOSystem.hpp>

#include "Convert.h"

// A material as an OBJ's MTL file gives it, with the library's defaults.
struct SOwnMaterial {
  std::string sName;
  float fDiffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  float fAlpha = 1.0f;
  std::string sTexture;  // map_Kd's file, as written
  bool bClamp = false;   // map_Kd -clamp on
};

// One run of triangles with one material, as the library's meshes are.
struct SOwnMeshRun {
  uint32_t dwMaterial;
  uint64_t qwTriangles;
};

// The files the model's folder allows (ImportModelHere), or none (the
// fuzzer, the tests reading from memory).
std::unique_ptr<Assimp::IOSystem> FolderFiles(const std::string& modelPath, std::vector<std::string>& notes);
std::unique_ptr<Assimp::IOSystem> NoFiles();

// Reads an MTL file's text into `materials` (by name in `byName`): newmtl,
// Kd, d, Tr and map_Kd with its options; every other line is skipped.
// Returns the material its last newmtl named, or -1.
int ParseMtl(const char* text, size_t size, std::vector<SOwnMaterial>& materials,
             std::map<std::string, uint32_t>& byName);

// Fills mesh.vMaterials, the textures, fColour and bColourFound from the
// materials and the runs of triangles drawn with them.
void FindOwnLooks(const std::vector<SOwnMaterial>& materials, const std::vector<SOwnMeshRun>& runs,
                  const std::string& modelPath, Assimp::IOSystem& files, SWorldMesh& mesh,
                  std::vector<std::string>& notes);

#endif
