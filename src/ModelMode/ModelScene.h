// Model mode's scene: the model of a folder's World.obj, stood on the ground
// at y = 0 and centred over the origin, with smooth normals, and the ground
// the viewer lays under it; both textured from the folder's tex2.bmp.
#ifndef VANTREL_MODELSCENE_H
#define VANTREL_MODELSCENE_H

#include <cstdint>
#include <string>
#include <vector>

#include "CpGl.h"
#include "ModelLooks.h"
#include "WorldFile.h"

struct SModelScene {
  SBounds sBox;                          // the model, as placed
  double fRadius = 1;                    // half its box's diagonal
  double fGroundReach = 0;               // from the centre to the ground's far corner
  std::vector<Vector3f> vFramingPoints;  // the model's corners, or an even sample of them
  long lTriangles = 0;
  // A point cloud's (a World.obj of vertices and no triangles): the
  // diameter its points are drawn at, in its units; 0 for a mesh.
  double fPointSize = 0;
};

// Makes the render target and the texture from FOLDER/tex2.bmp (mipmapped,
// and anisotropically filtered when `anisotropic`; a light grey one when it
// cannot be read, after a line on stdout as the texture loader writes it).
void LoadModelTextures(CCpGl& gl, const std::string& folder, bool anisotropic = true);

// The model's arrays as model mode draws them: vertices (position, texture
// coordinates, smooth normal, and colour when it has its own), and the index of every corner, the model's
// first and then the ground's six.
// A tangent: x, y, z of unit length square to the normal, and w (+1 or -1),
// the side of normal x tangent the texture's v grows towards.
struct STangent {
  float fXyzw[4];
};

struct SModelGeometry {
  Vector3f* pPositions = nullptr;
  Vector2f* pTexCoords = nullptr;
  Vector3f* pNormals = nullptr;
  GLuint* pIndices = nullptr;
  uint64_t qwVertices = 0;
  uint64_t qwModelCorners = 0;
  uint64_t qwCorners = 0;
  const unsigned char* pColours = nullptr;  // RGBA per vertex, when the model has colours
  // The second texture coordinates, when the model has them; its ground's are its first.
  Vector2f* pTexCoords1 = nullptr;
  // The file's tangents, or tangents made from the texture coordinates
  // when a material has a normal texture and the file has none; otherwise
  // none. The ground's point along +x, w -1.
  STangent* pTangents = nullptr;
};

// Builds the geometry of a checked world file (of a point cloud when it
// has vertices and no triangles: each vertex a point, its colour and normal
// those of the texture vertex of its number, the indices one per point and
// padded to whole triples with the last), and the placement in
// `scene`, without OpenGL: the model stood on the ground and centred, its
// smooth normals, its corners joined into vertices, and the ground unless
// `ground` is false. Returns 0 with `error` the reason alone (a vertex not
// at a finite place, memory running out), holding nothing.
int BuildModelGeometry(const SWorldView& world, bool ground, SModelScene& scene, SModelGeometry& geometry,
                       std::string& error);
// The same with the model's looks (ReadModelLooks): each corner's texture
// coordinates, colour and the file's own normal (when Materials.bin has
// normals; one of no length takes the computed one) from its texture
// vertex, corners joined only where those agree too.
int BuildModelGeometry(const SWorldView& world, const SModelLooks* looks, bool ground, SModelScene& scene,
                       SModelGeometry& geometry, std::string& error);
void ReleaseModelGeometry(SModelGeometry& geometry);

// Reads FOLDER/World.obj and gives the renderer the model, and the ground
// unless `ground` is false. Returns 0 with `error` set to one line naming the
// file and the reason when it cannot be read, is not a valid world file or
// does not fit in memory; the renderer then has nothing to draw.
int LoadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelScene& scene, std::string& error);

// The same in two halves, so that the first can run on a thread of its own
// while the window opens. PrepareModelScene, without OpenGL: World.obj read
// and checked, the looks read, the geometry built. It writes nothing: the
// looks' line goes to sLines. Returns 0 with sError set as LoadModelScene's.
// What the prepared arrays were made from: World.obj's and Materials.bin's
// identities (size, time, file number), and whether the ground was added.
// A file changed or replaced since gives a different key.
struct SPreparedKey {
  uint64_t qwFields[11] = {};
};

struct SModelPrepared {
  SModelScene sScene;
  SModelLooks sLooks;
  SModelGeometry sGeometry;
  std::string sError;
  std::string sLines;          // to be written on standard error, as they are
  uint64_t qwTexVertices = 0;  // World.obj's texture vertices, which Materials.bin is checked against
  bool bKeyed = false;         // with --keep-prepared: the arrays are those of sKey's files
  SPreparedKey sKey;
  // Built now and, as asked, not yet written to Prepared.bin: the caller
  // writes them (WritePreparedModel) while it draws.
  bool bUnwritten = false;
};
// With `keepPrepared` the arrays come from FOLDER/Prepared.bin when it was
// made from these files, and are written there when they had to be built.
// With `writeLater` as well, arrays that had to be built are left for the
// caller to write (bUnwritten).
int PrepareModelScene(const std::string& folder, bool ground, bool keepPrepared, SModelPrepared& prepared,
                      bool writeLater = false);
// Then, with OpenGL: the material textures, the objects and the upload.
void UploadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelPrepared& prepared);

// Whether PrepareModelScene of FOLDER's World.obj fits under the
// address-space limit (ulimit -v) beside `reserve` bytes more.
bool ModelFitsBeside(const std::string& folder, uint64_t reserve);

#endif
