// A model's own looks in model mode: FOLDER/Materials.bin read and checked
// against its World.obj, and the materials' texture files uploaded.
#ifndef VANTREL_MODELLOOKS_H
#define VANTREL_MODELLOOKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "CpGl.h"
#include "MaterialsFile.h"
#include "ModelGeometry.h"
#include "WorldFile.h"

// Reads FOLDER/Materials.bin when there is one. A file that cannot be read,
// is not valid, or whose World.obj's texture section is damaged is refused
// with one line on standard error; the model then shows in light grey.
// With `lines`, the line is appended there (with its newline) instead, for
// a caller on another thread to write in its order.
SModelLooks ReadModelLooks(const std::string& folder, const SWorldView& world, std::string* lines = nullptr);

// FOLDER/Materials.bin read and checked against a world file's counts
// alone, for arrays built from that world file before (its texture section
// was checked then). Returns 0 with `error` one line.
int ReadMaterialsFile(const std::string& folder, uint64_t triangles, uint64_t texVertices, SMaterials& out,
                      std::string& error);

// The OpenGL textures of a material's slots (ETextureSlot), 0 where it has none.
struct SMaterialTextures {
  GLuint dwSlots[kTextureSlots] = {};
};

// Uploads the materials' texture files and returns each material's. Its
// base colour's (or, without one, a white texel's) also goes into
// gl.pTextureArray after the two the renderer has (render target,
// ground): material k's is texture 2 + k. Base colour and emission are
// uploaded as sRGB (decoded to linear values before filtering), the others
// as linear data. A texture file that is missing or not a PNG gets one line
// and its slot none; one larger than the driver takes, or than all of them
// may take together (kModelTextureBytesMax), is scaled down with one line.
// Each file is read and decoded once, and uploaded once as colours and once
// as data at most, for all the slots of all the materials that name it: how
// each samples it (wrap, filter) is set as it is drawn (ModelSurfaces.h).
std::vector<SMaterialTextures> LoadMaterialTextures(CCpGl& gl, const std::string& folder,
                                                    const SMaterials& materials);

// How many times each texture is halved before upload: until each side is
// at most `driverMost`, then the largest (in bytes with its mipmaps) first
// until all take at most `budget` bytes together.
struct STextureSize {
  int iWidth;
  int iHeight;
};
std::vector<int> TextureHalvings(const std::vector<STextureSize>& sizes, int driverMost, uint64_t budget);

// Halves an RGBA image, each texel the average of the four it covers (an
// odd last row or column is dropped).
std::vector<unsigned char> HalveImage(const std::vector<unsigned char>& rgba, int& width, int& height);

#endif
