// Scene loading: the two textures, World.obj, the drawable object and the light.
#include <iostream>
#include <new>
#include <string>

#include "Config.h"
#include "CpGl.h"
#include "Figures.h"
#include "GeometryCompiler.h"
#include "WholeFile.h"
#include "WorldFile.h"

namespace {

void LoadSceneTextures(CCpGl& gl) {
  gl.iTextureCount = 2;
  gl.pTextureArray = new GLuint[2];
  gl.pTextureArray[0] = gl.LoadTexture(kShadowMapSize, kShadowMapSize, "");
  gl.pTextureArray[1] = gl.LoadTexture(kTextureSize, kTextureSize, "tex2.bmp");
}

// Reads and checks World.obj: everything is checked before anything is built
// from it. Writes the line that says why it fails.
bool ReadWorld(SWholeFile& file, SWorldView& world) {
  std::string error;
  if (!ReadInputFile("World.obj", UINT64_MAX, file, error)) {
    if (error.empty())
      std::cout << "Failed to open file\n";
    else
      std::cout << "Error: World.obj: cannot be read: " << error << "\n";
    return false;
  }
  if (!ParseWorld(file.pBytes.get(), file.qwSize, world, error)) {
    std::cout << error << "\n";
    return false;
  }
  return true;
}

// The scene's large arrays, taken before anything is built: a scene too large
// for memory is refused whole, as a bad file is, and leaves an empty scene.
struct SSceneArrays {
  GLuint* pIndices;
  SCornerArrays sCorners;
};

bool AllocateScene(const SWorldView& world, SSceneArrays& arrays) {
  const uint64_t corners = 3 * (uint64_t)world.iTriangleCount;
  arrays.pIndices = new (std::nothrow) GLuint[corners];
  if (arrays.pIndices && AllocateCorners(corners, arrays.sCorners)) return true;
  delete[] arrays.pIndices;
  const uint64_t needs = corners * sizeof(GLuint) + CornerArrayBytes(corners);
  std::cout << "Error: World.obj: not enough memory for " << FormatCount((uint64_t)world.iTriangleCount)
            << " triangles (needs " << FormatBytes(needs) << ")\n";
  return false;
}

// The one drawable: the whole mesh at the origin with tex2.bmp. Its index
// array is filled by the expansion, as it reads the file's indices.
void MakeSceneObject(CCpGl& gl, const SWorldView& world, GLuint* indices) {
  glGenBuffers(3, gl.vbos);
  gl.iGraphicObjectCount = 1;
  gl.pGraphicObjectArray = new SGraphicObject[1];
  SGraphicObject& object = gl.pGraphicObjectArray[0];

  gl.lVertexCount = world.iVertexCount;
  std::cout << "Vertex Count: " << gl.lVertexCount << std::endl;

  object.Texture = 1;
  object.x = 0.0f;
  object.y = 0.0f;
  object.z = 0.0f;
  object.iIndexCount = (long)world.iTriangleCount * 3;
  std::cout << "Index Count: " << object.iIndexCount << std::endl;
  object.pIndexArray = indices;
  std::cout << std::endl;

  // The file's texture sections were checked by the parser and are not used:
  // every vertex j gets (j mod 2, j mod 3), made as the expansion needs it.
  gl.lTexCordCount = gl.lVertexCount;
}

void MakeDefaultLight(CCpGl& gl) {
  gl.iLightCount = 1;
  gl.pLightObjectArray = new SLightObject[1];
  SLightObject& light = gl.pLightObjectArray[0];
  light.x = kLightX;
  light.y = kLightY;
  light.z = kLightZ;
  light.ax = kLightPitch;
  light.ay = kLightYaw;
  light.near = kLightNear;
  light.far = kLightFar;
  light.width = kLightWidth;
  light.height = kLightHeight;
  // The light pass draws into the whole render target.
  light.resWidth = kShadowMapSize;
  light.resHeight = kShadowMapSize;
}

void ReportObjectsLoaded() {
  if (GLEW_ARB_fragment_program) std::cout << "GLEW_ARB_fragment_program suported\n";
  WriteGlErrorLine();
  std::cout << "objects loaded\n";
}

}  // namespace

int CCpGl::LoadObjects() {
  std::cout << "loading objects\n";
  LoadSceneTextures(*this);
  SWholeFile file;
  SWorldView world;
  SSceneArrays arrays;
  if (!ReadWorld(file, world) || !AllocateScene(world, arrays)) return 0;
  MakeSceneObject(*this, world, arrays.pIndices);
  MakeDefaultLight(*this);
  ReportObjectsLoaded();

  // The geometry is compiled straight from the file's bytes: the indexed mesh
  // is neither copied into per-vertex arrays nor uploaded, since the per-corner
  // arrays replace it before anything is drawn. The bytes are freed before the
  // buffers are filled, which takes as much memory again where the driver
  // copies the arrays.
  ExpandCorners(*this, {world.pVertices, world.pIndices, nullptr}, arrays.sCorners);
  file.pBytes.reset();
  UploadCorners(*this);
  BuildObjectClusters();
  ++lSceneGeneration;
  return 1;
}
