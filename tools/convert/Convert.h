// vantrel-convert's library: model import, placement, the World.obj writer,
// the world-file report and the texture converter. main.cpp is the command
// line around it; the tests call these functions directly.
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_CONVERT_H
#define VANTREL_CONVERT_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"
#include "OutputFile.h"
#include "WholeFile.h"
#include "WorldFile.h"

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

// Limits of the importing process; zero means the default for the model's
// size (ImportLimits).
struct SImportOptions {
  uint64_t qwMaxBytes = 0;   // address space the import may take
  unsigned uMaxSeconds = 0;  // time it may take, on the clock and on the processor
  bool bVerbose = false;     // let the importing library's own messages through to stderr
};

struct SImportLimits {
  uint64_t qwMaxBytes;
  unsigned uMaxSeconds;
};
SImportLimits ImportLimits(uint64_t modelBytes, const SImportOptions& options);

// Reads any model the Assimp library reads, flattens its node hierarchy into
// world space, triangulates and joins identical vertices. Every mesh of the
// model goes into `mesh`; the texture coordinates come from UV channel 0.
// The library runs in a child process under the limits, and may open only
// regular files in the model's folder and below; what it hands back is
// checked with CheckMesh. `notes` gets a line per file reference refused.
int ImportModel(const std::string& path, const SImportOptions& options, SWorldMesh& mesh,
                std::vector<std::string>& notes, std::string& error);
int ImportModel(const std::string& path, SWorldMesh& mesh, std::string& error);

// The checks before an import: a non-empty regular file of a known format
// that is not a world file already. `size` is its size in bytes.
int CheckModelFile(const std::string& path, uint64_t& size, std::string& error);

// The import itself, in the calling process (the child's part of ImportModel).
int ImportModelHere(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                    std::string& error);

// The part of it that goes through the Assimp library, for every model our
// own readers do not take.
int ImportWithLibrary(const std::string& path, SWorldMesh& mesh, std::vector<std::string>& notes,
                      std::string& error);

// The model's average colour from its materials (base-colour texture, embedded
// or beside the model, or the diffuse colour), into mesh.fColour. Texture
// files are opened only through `files`, the importer's confined IO system,
// so a reference it refuses gives no colour (and a note).
struct aiScene;
namespace Assimp {
class IOSystem;
}
void FindModelColour(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                     SWorldMesh& mesh);

// Every material of the scene into mesh.vMaterials, with its base-colour
// texture decoded into mesh.vTextures (each file or embedded image once),
// its wrap, filtering and alpha mode. A texture that cannot be read leaves
// the material its colour and a note naming it.
void FindModelMaterials(const aiScene* scene, const std::string& modelPath, Assimp::IOSystem& files,
                        SWorldMesh& mesh, std::vector<std::string>& notes);

// The note for a texture a material names that cannot be read, and whether a
// note is one (only conversions that keep the looks show them).
std::string UnreadTextureNote(const std::string& name);
bool IsUnreadTextureNote(const std::string& note);

// The checks of the looks a child hands back: counts matching the mesh,
// indices in range, colours from 0 to 1, textures inside their pixels,
// normals, second coordinates and tangents finite and one per vertex.
int CheckLooks(const SWorldMesh& mesh, std::string& error);

// For the looks: triangles ordered by material (in file order within one),
// then positions stored once, each corner's texture coordinates, colour,
// normal, second coordinates and tangent through the texture triangles
// (vTexTriangles).
void SharePositions(SWorldMesh& mesh);

// Writes FOLDER/Materials.bin and a PNG per texture (texture-N.png) for the
// mesh as SharePositions left it; `folder` is World.obj's.
int WriteLooks(const std::string& folder, const SWorldMesh& mesh, std::string& error);

// PLY files made of triangle strips, read without the model library.
bool IsStripPly(const unsigned char* bytes, size_t size);
int ReadStripPly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                 std::string& error);

// PLY files of one vertex list and one list of triangles and quads, read
// without the model library and giving what it gives. Other PLYs (polygons,
// texture coordinates, materials, more elements) set `handOver`: the library
// reads those. The body is read from `bytes` a window at a time (the open
// file, or memory), and vertices are joined as they are read: the file's
// bytes and its unjoined positions are never held whole.
class CModelBytes;
bool IsFacePly(const unsigned char* bytes, size_t size);
int ReadFacePly(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, bool& handOver,
                std::string& error);
int ReadFacePly(const std::string& path, const unsigned char* bytes, size_t size, SWorldMesh& mesh,
                bool& handOver, std::string& error);

// The file extensions ImportModel accepts, as "*.obj;*.ply;...".
std::string SupportedModelExtensions();

// A model axis: 0, 1, 2 for x, y, z, with a sign.
struct SAxis {
  int iIndex;
  int iSign;
};

// Parses "x", "-y", "+z" and so on.
int ParseAxis(const std::string& text, SAxis& axis);

struct SPlacement {
  SAxis sUp = {1, 1};                        // the model's up axis, turned to +y first
  SAxis sFront = {2, 1};                     // its front, turned to +z (towards the camera with --fit)
  bool bFit = false;                         // stand the model on the stage, facing the camera
  float fScale = 1.0f;                       // then scale it (about the fitted base when fitting)
  float fTranslate[3] = {0.0f, 0.0f, 0.0f};  // then move it
  bool bFlipWinding = false;                 // the model's front faces are clockwise
};

// The front an up axis implies when none is given: +z, or -y for a model
// whose up is z (such models face -y).
SAxis DefaultFront(SAxis up);

// "+x", "-z" and so on.
std::string AxisName(SAxis axis);

// SWorldMesh::iFileUp as an axis; 0 when it names none.
int FileUpAxis(int code, SAxis& axis);

// The model's up axis when --up names none, and why, in a few words: what
// its format fixes (glTF), what its file names (FBX), or the format's usual
// up unless the model clearly stands another way (an open surface shows its
// front side up; a model stands on the side whose base, the hull of what
// touches the ground, is clearly the widest share of its footprint with its
// centre over it). `modelPath` gives the format; the mesh is as imported.
struct SUpChoice {
  SAxis sUp;
  std::string sWhy;
};
SUpChoice ChooseUpAxis(const std::string& modelPath, const SWorldMesh& mesh);

// Turns the model so that `up` becomes +y and `front` +z; 0 when the two are
// along the same axis.
int OrientModel(SAxis up, SAxis front, SWorldMesh& mesh, std::string& error);

int ComputeBounds(const SWorldMesh& mesh, SBounds& bounds);
int ApplyPlacement(const SPlacement& placement, SWorldMesh& mesh, std::string& error);

// The whole file in one buffer (EncodeWorld), the texture triangles being the
// vertex triangles when the mesh has texture coordinates.
std::vector<unsigned char> WorldMeshBytes(const SWorldMesh& mesh);

int WriteWorld(const SOutputFile& out, const SWorldMesh& mesh, std::string& error);
int WriteWorldFile(const std::string& path, const SWorldMesh& mesh, std::string& error);

// Opens a file for reading without blocking (a FIFO with no writer would
// wait forever) and refuses anything but a regular file, naming its kind.
int OpenRegularFile(const std::string& path, int extraFlags, int& fd, uint64_t& size, std::string& error);
std::string ByteSize(uint64_t bytes);  // "907 bytes", "2.0 GB"

// A whole regular file read into memory, opened as above; `error` names
// the file.
int ReadRegularFile(const std::string& path, SWholeFile& file, std::string& error);

// The viewer's format under a name that says another one (model.glb) would
// mislead: 0 unless the name ends in .obj or has no extension.
int CheckWorldFileName(const std::string& path, std::string& error);

// The same for the texture --flat writes: its name ends in .bmp or has no
// extension.
int CheckTextureFileName(const std::string& path, std::string& error);

// Turns the file's own normals over (and their tangents' sides) when,
// counted by area, they point away from the faces their winding makes;
// true when it did. A model whose normals agree, or has none, is left as is.
bool TurnNormalsToTheirFaces(SWorldMesh& mesh);

// Removes the triangles the viewer would find no normal for (its float cross
// product is zero) and returns how many there were.
uint64_t DropDegenerateTriangles(SWorldMesh& mesh);

// Adds the stage's ground: a floor of tiles under the fitted model, each tile
// one repeat of the texture (the viewer's made-up coordinates pick them),
// appended after the model's vertices and triangles.
void AddGround(SWorldMesh& mesh);

// Lays the model's vertices (the first `modelVertices`) out so that every
// corner samples the texture's corner, where WriteStageTexture puts the
// model's colour: the viewer gives vertex j the coordinates (j mod 2,
// j mod 3), all of them integers, and the texture repeats. Call it after
// AddGround, whose vertices keep their places mod 6.
void LayOutFlat(SWorldMesh& mesh, size_t modelVertices);

// Writes tex2.bmp for a staged model: stone tiles for the ground and the
// model's colour at the corners.
int WriteStageTexture(const SOutputFile& out, const float colour[3], std::string& error);
// Its pixels alone, top row first, RGB (for WriteTextureBmp).
std::vector<unsigned char> StageTexturePixels(const float colour[3]);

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
