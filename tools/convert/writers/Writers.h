// What vantrel-convert writes: World.obj, Materials.bin and the looks'
// PNGs, the viewer's tex2.bmp (the stage's or an image's), and the --info
// report of a world file. Every file is written as an output file
// (OutputFile.h): whole, or not at all.
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_WRITERS_H
#define VANTREL_WRITERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "WorldFile.h"
#include "WorldMesh.h"

// For the looks: triangles ordered by material (in file order within one),
// then positions stored once, each corner's texture coordinates, colour,
// normal, second coordinates and tangent through the texture triangles
// (vTexTriangles).
void SharePositions(SWorldMesh& mesh);

// Materials.bin's bytes for the mesh as SharePositions left it.
std::vector<unsigned char> LooksBytes(const SWorldMesh& mesh);

// Writes FOLDER/Materials.bin (`looks`, LooksBytes) and a PNG per texture
// (texture-N.png); `folder` is World.obj's.
int WriteLooks(const std::string& folder, const SWorldMesh& mesh, const std::vector<unsigned char>& looks,
               std::string& error);

// What the viewer would refuse, never written (ViewerFit.cpp). Texture
// coordinates that are not finite numbers (nan, or beyond a float's range)
// become 0; returns how many vertices had them.
uint64_t ZeroUnreadableTexCoords(SWorldMesh& mesh);
// More materials than the viewer takes (kMaterialsMax): those no triangle
// uses go and those alike become one; 0 when more are still left.
int FitMaterialCount(SWorldMesh& mesh, std::string& error);
// The world file and the looks (`looks`, empty when none) about to be
// written, read with the viewer's own checks; 0 when it would refuse them.
int CheckAsTheViewerReads(const SWorldMesh& mesh, const std::vector<unsigned char>& looks,
                          std::string& error);

// The whole file in one buffer (EncodeWorld), the texture triangles being the
// vertex triangles when the mesh has texture coordinates.
std::vector<unsigned char> WorldMeshBytes(const SWorldMesh& mesh);

int WriteWorld(const SOutputFile& out, const SWorldMesh& mesh, std::string& error);
int WriteWorldFile(const std::string& path, const SWorldMesh& mesh, std::string& error);

// The viewer's format under a name that says another one (model.glb) would
// mislead: 0 unless the name ends in .obj or has no extension.
int CheckWorldFileName(const std::string& path, std::string& error);

// The same for the texture --flat writes: its name ends in .bmp or has no
// extension.
int CheckTextureFileName(const std::string& path, std::string& error);

// Writes tex2.bmp for a staged model: stone tiles for the ground and the
// model's colour at the corners.
int WriteGroundTexture(const SOutputFile& out, const float colour[3], std::string& error);
// Its pixels alone, top row first, RGB (for WriteTextureBmp).
std::vector<unsigned char> GroundTexturePixels(const float colour[3]);

// What --info prints about a world file, checked with the viewer's parser.
struct SWorldInfo {
  uint64_t qwFileSize;
  uint64_t qwUsedBytes;
  int32_t iVertexCount;
  int32_t iTriangleCount;
  uint32_t dwTexVertexCount;
  bool bHasBounds;  // false when there are no vertices
  SBounds sBounds;
  uint64_t qwDegenerateCount;  // triangles of zero area (repeated or collinear corners)
};

int ReadWorldInfo(const std::string& path, SWorldInfo& info, std::string& error);
std::string FormatWorldInfo(const std::string& path, const SWorldInfo& info);

// The largest image --texture reads, per side; its header is checked against
// this and against the file's size before any pixel is decoded.
const int kMaxImageSide = 16384;

// Reads a PNG, JPEG, TGA or BMP (anything the stb image reader reads) and
// writes it, scaled to 1024 x 1024, as a 24-bit BMP.
int ConvertTexture(const std::string& input, const std::string& output, std::string& error);

// Writes kTextureSize x kTextureSize RGB pixels, top row first, as that BMP.
int WriteTextureBmp(const SOutputFile& out, const std::vector<unsigned char>& rgb, std::string& error);

// The checks --texture makes of an image's header before decoding it (a
// known format, at most kMaxImageSide a side, no more pixels than the bytes
// can hold); `name` is for the message.
int CheckImage(const std::string& name, const unsigned char* data, size_t size, std::string& error);

#endif
