// Materials.bin, the looks of a converted model beside its World.obj: each
// material's colour, texture file, wrap, filtering and alpha mode, which
// material each triangle is drawn with, and optional colours per texture
// vertex. No OpenGL here: model mode, the converter, the tests and the
// fuzzer share it. Scene mode never reads it.
//
// Layout, every field 4 bytes little-endian:
//   "VMAT", uint32 version (1),
//   uint32 N materials, N x (float r, g, b, a; float alpha cutoff;
//     uint32 flags; uint32 L; L bytes of texture file name, zero-padded to
//     a multiple of 4; L = 0: no texture),
//   uint32 R runs, R x (uint32 triangle count, uint32 material),
//   uint32 C colours (0 or World.obj's texture-vertex count), C x RGBA bytes.
// The runs cover World.obj's triangles in order, each run drawn with its
// material. A colour multiplies the corner's texture-vertex, the material's
// colour multiplies its texture (as glTF's base-colour factor does).
// Flags: bits 0-1 wrap across u, bits 2-3 wrap across v (repeat, clamp,
// mirror), bits 4-5 alpha mode (opaque, mask, blend), bit 6 nearest
// magnification (no smoothing, for pixel art).
#ifndef VANTREL_MATERIALSFILE_H
#define VANTREL_MATERIALSFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum EWrap { kWrapRepeat = 0, kWrapClamp = 1, kWrapMirror = 2 };
enum EAlphaMode { kAlphaOpaque = 0, kAlphaMask = 1, kAlphaBlend = 2 };

struct SMaterial {
  float fColour[4] = {1, 1, 1, 1};  // linear 0..1; multiplies the texture
  float fAlphaCutoff = 0.5f;        // with kAlphaMask: texels below it are cut out
  int iWrapU = kWrapRepeat;
  int iWrapV = kWrapRepeat;
  int iAlphaMode = kAlphaOpaque;
  bool bNearest = false;
  std::string sTexture;  // a PNG file in World.obj's folder, or empty
};

struct SMaterialRun {
  uint32_t dwTriangles;
  uint32_t dwMaterial;
};

struct SMaterials {
  std::vector<SMaterial> vMaterials;
  std::vector<SMaterialRun> vRuns;
  std::vector<unsigned char> vColours;  // RGBA per texture vertex, or empty
};

// Returns 1 and fills `out` when `data` holds a valid materials file for a
// World.obj of `triangles` triangles and `texVertices` texture vertices;
// otherwise 0 with `error` one line (no newline) saying what is wrong and
// where. Counts are checked against the size and the limits in Config.h
// before anything is taken.
int ParseMaterials(const unsigned char* data, size_t size, uint64_t triangles, uint64_t texVertices,
                   SMaterials& out, std::string& error);

// Whether a texture name is one the file may hold: a plain file name in
// World.obj's folder (no folder part, not hidden) ending in .png.
bool IsMaterialTextureName(const std::string& name);

std::vector<unsigned char> EncodeMaterials(const SMaterials& materials);

#endif
