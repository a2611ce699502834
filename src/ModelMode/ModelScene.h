// Model mode's scene: the model of a folder's World.obj (its geometry built
// by ModelGeometry.h, or read back from Prepared.bin) and the ground the
// viewer lays under it, both textured from the folder's tex2.bmp, handed
// to the renderer.
#ifndef VANTREL_MODELSCENE_H
#define VANTREL_MODELSCENE_H

#include <cstdint>
#include <string>
#include <vector>

#include "CpGl.h"
#include "ModelGeometry.h"
#include "ModelLooks.h"
#include "WorldFile.h"

// Makes the render target and the texture from FOLDER/tex2.bmp (mipmapped,
// and anisotropically filtered when `anisotropic`; a light grey one when it
// cannot be read, after a line on stdout as the texture loader writes it).
void LoadModelTextures(CCpGl& gl, const std::string& folder, bool anisotropic = true);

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
