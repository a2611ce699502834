// The model's looks as the importing child finds them in a library scene:
// its one colour, and its materials with their decoded textures.
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_LOOKS_H
#define VANTREL_LOOKS_H

#include <string>
#include <vector>

#include "WorldMesh.h"

// Every material of the scene into mesh.vMaterials, with its textures
// decoded into mesh.vTextures (each file or embedded image once, however
// many materials and slots name it), its wrap, filtering and alpha mode.
// Texture files are opened only through `files`, the importer's confined IO
// system. A texture that cannot be read leaves the material its colour and
// a note naming it.
struct aiScene;
namespace Assimp {
class IOSystem;
}
void FindModelMaterials(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                        SWorldMesh& mesh, std::vector<std::string>& notes);

// The model's average colour from its materials (the average of the
// base-colour texture FindModelMaterials decoded, or the diffuse colour),
// into mesh.fColour: after FindModelMaterials, whose textures it reads.
void FindModelColour(const aiScene* scene, SWorldMesh& mesh);

// The note for a texture a material names that cannot be read, and whether a
// note is one (only conversions that keep the looks show them).
std::string UnreadTextureNote(const std::string& name);
bool IsUnreadTextureNote(const std::string& note);

#endif
