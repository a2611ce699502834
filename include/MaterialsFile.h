// Materials.bin, the looks of a converted model beside its World.obj: each
// material's colour, its physically based factors (metal, roughness,
// emission), its texture files with the coordinates each uses, wrap,
// filtering, alpha mode and sides, which material each triangle is drawn
// with, and optional colours, normals, second texture coordinates and
// tangents per texture vertex. No OpenGL here: model mode, the converter,
// the tests and the fuzzer share it. Scene mode never reads it.
//
// Layout, every field 4 bytes little-endian:
//   "VMAT", uint32 version (3; versions 1 and 2 are still read, see below),
//   uint32 N materials, N x material,
//   uint32 R runs, R x (uint32 triangle count, uint32 material),
//   uint32 C colours (0 or World.obj's texture-vertex count), C x RGBA bytes,
//   uint32 n normals (0 or the texture-vertex count), n x (float x, y, z),
//   uint32 s second coordinates (0 or the count), s x (float u, v),
//   uint32 t tangents (0 or the count), t x (float x, y, z, w).
// A material: float r, g, b, a; float alpha cutoff; uint32 flags;
//   float metallic, roughness (0..1); float emissive r, g, b (0..kEmissiveMax);
//   float normal scale (-kNormalScaleMax..kNormalScaleMax), occlusion
//   strength (0..1); then kTextureSlots textures in ETextureSlot's order, each
//   uint32 L, L bytes of file name zero-padded to a multiple of 4 (L = 0: none),
//   uint32 coordinate set (0 or 1), float offset u, v, scale u, v, rotation
//   (radians) -- glTF's KHR_texture_transform: uv' = T(offset) R(-rotation) S(scale) uv.
// Version 1 files hold, per material, only the colour, cutoff, flags and the
// base-colour texture's name, and no sections after the colours; they read
// with every other field at its default. Versions 1 and 2 kept the vertex
// colours linear: they are read encoded, as version 3 keeps them.
// The runs cover World.obj's triangles in order, each run drawn with its
// material. A colour multiplies the corner's texture-vertex, the material's
// colour multiplies its texture (as glTF's base-colour factor does).
// The material's colour and emission are linear; the vertex colours (their
// alpha linear) and the base-colour and emissive textures are sRGB, the
// other textures linear data.
// Flags: bits 0-1 wrap across u, bits 2-3 wrap across v (repeat, clamp,
// mirror), bits 4-5 alpha mode (opaque, mask, blend), bit 6 nearest
// magnification (no smoothing, for pixel art), bit 7 double-sided, bit 8
// the normal texture's green points down (-y, DirectX's convention; glTF's
// is +y).
#ifndef VANTREL_MATERIALSFILE_H
#define VANTREL_MATERIALSFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Config.h"

enum EWrap { kWrapRepeat = 0, kWrapClamp = 1, kWrapMirror = 2 };
enum EAlphaMode { kAlphaOpaque = 0, kAlphaMask = 1, kAlphaBlend = 2 };

// The flags' bits beyond the wraps and the alpha mode.
const uint32_t kMaterialFlagNearest = 1u << 6;
const uint32_t kMaterialFlagDoubleSided = 1u << 7;
const uint32_t kMaterialFlagNormalGreenDown = 1u << 8;
const uint32_t kMaterialFlagsKnown = 0x1ff;

// The textures a material may have, in the file's order.
enum ETextureSlot {
  kSlotBaseColour = 0,  // sRGB; multiplied by fColour
  kSlotMetalRough = 1,  // linear: roughness in green, metal in blue
  kSlotNormal = 2,      // linear: tangent-space normal
  kSlotEmissive = 3,    // sRGB; multiplied by fEmissive
  kSlotOcclusion = 4,   // linear: ambient occlusion in red
  kTextureSlots = 5
};

// Where a texture is sampled: a coordinate set and its transform.
struct STextureUse {
  int iTexCoord = 0;  // 0: World.obj's texture vertices; 1: the second set
  float fOffset[2] = {0, 0};
  float fScale[2] = {1, 1};
  float fRotation = 0;  // radians, counter-clockwise
};

struct SMaterial {
  float fColour[4] = {1, 1, 1, 1};  // linear 0..1; multiplies the texture
  float fAlphaCutoff = 0.5f;        // with kAlphaMask: texels below it are cut out
  int iWrapU = kWrapRepeat;
  int iWrapV = kWrapRepeat;
  int iAlphaMode = kAlphaOpaque;
  bool bNearest = false;
  bool bDoubleSided = false;             // drawn from both sides, the normal turned to the viewer
  bool bNormalGreenDown = false;         // the normal texture's green is -y
  float fMetallic = 0;                   // 0 dielectric .. 1 metal
  float fRoughness = kDefaultRoughness;  // 0 polished .. 1 rough (perceptual, squared for GGX)
  float fEmissive[3] = {0, 0, 0};        // linear, may exceed 1
  float fNormalScale = 1;
  float fOcclusionStrength = 1;
  std::string sTexture;  // the base colour: a PNG file in World.obj's folder, or empty
  // The other slots' files (sTextures[kSlotBaseColour] is unused: sTexture
  // holds that one), and every slot's coordinates and transform.
  std::string sTextures[kTextureSlots];
  STextureUse sUses[kTextureSlots];

  const std::string& TextureOf(int slot) const {
    return slot == kSlotBaseColour ? sTexture : sTextures[slot];
  }
};

struct SMaterialRun {
  uint32_t dwTriangles;
  uint32_t dwMaterial;
};

struct SMaterials {
  std::vector<SMaterial> vMaterials;
  std::vector<SMaterialRun> vRuns;
  std::vector<unsigned char> vColours;  // RGBA per texture vertex, or empty
  std::vector<float> vNormals;          // x, y, z per texture vertex (the file's own), or empty
  std::vector<float> vTexCoords1;       // u, v per texture vertex (the second set), or empty
  std::vector<float> vTangents;  // x, y, z, w (w = +-1: the bitangent's side) per texture vertex, or empty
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

// Whether a name is one vantrel-convert gives the textures it writes:
// texture-N.png.
bool IsConverterTextureName(const std::string& name);

// Always the latest version.
std::vector<unsigned char> EncodeMaterials(const SMaterials& materials);

#endif
