// Scene loading: the two textures, World.obj, the drawable object and the light.
#include <iostream>
#include <new>
#include <string>

#include "Config.h"
#include "CpGl.h"
#include "NumberText.h"
#include "GeometryCompiler.h"
#include "SceneFiles.h"
#include "WholeFile.h"
#include "WorldFile.h"

namespace {

// The render target, then tex2.bmp from what was read of it.
void LoadSceneTextures(CCpGl& gl, SSceneFiles& files) {
  gl.iTextureCount = 2;
  gl.pTextureArray = new GLuint[2];
  gl.pTextureArray[0] = gl.LoadTexture(kShadowMapSize, kShadowMapSize, "");
  std::cout << files.sImageText;
  SDL_Surface* image = files.bImageRead ? DecodeImage(files.sImageFile) : nullptr;
  files.sImageFile.pBytes.reset();
  gl.pTextureArray[1] = MakeImageTexture(kTextureSize, kTextureSize, "tex2.bmp", image);
}

// The files as the preload left them, or read here when it was not started.
std::unique_ptr<SSceneFiles> TakeSceneFiles() {
  std::unique_ptr<SSceneFiles> files = TakeScenePreload();
  if (files) return files;
  files.reset(new SSceneFiles);
  const std::atomic<bool> never(false);
  ReadSceneFiles(*files, never);
  return files;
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
  std::unique_ptr<SSceneFiles> files = TakeSceneFiles();
  LoadSceneTextures(*this, *files);
  if (!files->bWorldRead || !files->bAllocated) {
    std::cout << files->sWorldText;
    return 0;
  }
  // The driver's share of the scene and the passes' room for their runs are
  // checked and taken before any count is printed: a scene without them is
  // refused whole, with the line of a scene too large for its own arrays.
  if (!DriverHasRoomForScene(*files, GLEW_AMD_pinned_memory, files->sWorldText)) {
    std::cout << files->sWorldText;
    return 0;
  }
  if (!ReserveClusterRuns(files->vClusters.size())) {
    const uint64_t triangles = (uint64_t)files->sWorld.iTriangleCount;
    std::cout << NotEnoughMemoryLine(triangles, SceneArrayBytes(3 * triangles));
    return 0;
  }
  SSceneArrays& arrays = files->sArrays;
  MakeSceneObject(*this, files->sWorld, arrays.pIndices);
  arrays.pIndices = nullptr;
  MakeDefaultLight(*this);
  ReportObjectsLoaded();

  // The per-corner arrays were filled as the file was read.
  std::cout << "Compiling Objects\n";
  ReportZeroNormals(files->lZeroNormals);
  AdoptCorners(*this, arrays.sCorners);
  arrays.sCorners = SCornerArrays{nullptr, nullptr, nullptr};
  UploadCorners(*this);
  AdoptObjectClusters(files->vClusters);
  ++lSceneGeneration;
  return 1;
}
