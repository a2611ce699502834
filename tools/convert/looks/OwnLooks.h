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

#include "Looks.h"

// A material as an OBJ's MTL file gives it, with the library's defaults.
struct SOwnMaterial {
  std::string sName;
  float fDiffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  float fAlpha = 1.0f;
  float fSpecular[3] = {0, 0, 0};  // Ks
  float fShininess = 0;            // Ns
  float fEmissive[3] = {0, 0, 0};  // Ke
  bool bRoughness = false;         // Pr given, and its value
  float fRoughness = 0;
  bool bMetallic = false;  // Pm given, and its value
  float fMetallic = 0;
  std::string sTexture;          // map_Kd's file, as written
  bool bClamp = false;           // map_Kd -clamp on
  std::string sEmissiveTexture;  // map_Ke
  std::string sBumpTexture;      // map_Bump or bump: heights, or often normals
  std::string sNormalTexture;    // norm
  float fBumpScale = 1;          // -bm of the bump or normal map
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
// Kd, Ks, Ns, Ke, d, Tr, Pr, Pm, map_Kd, map_Ke, map_Bump, bump and norm
// with their options; every other line is skipped.
// Returns the material its last newmtl named, or -1.
int ParseMtl(const char* text, size_t size, std::vector<SOwnMaterial>& materials,
             std::map<std::string, uint32_t>& byName);

// Fills mesh.vMaterials, the textures, fColour and bColourFound from the
// materials and the runs of triangles drawn with them.
void FindOwnLooks(const std::vector<SOwnMaterial>& materials, const std::vector<SOwnMeshRun>& runs,
                  const std::string& modelPath, Assimp::IOSystem& files, SWorldMesh& mesh,
                  std::vector<std::string>& notes);

#endif
