// The renderer: vector types, the drawable and light records, and CCpGl.
#ifndef VANTREL_CPGL_H
#define VANTREL_CPGL_H

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "Clusters.h"
#include "Vectors.h"

// Sizes `v` to `n` entries; false, leaving it as it was, when memory runs out.
template <class T>
bool ResizeWithoutThrowing(std::vector<T>& v, size_t n) {
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

struct SGraphicObject {
  GLuint* pIndexArray;  // client-side indices, three per triangle (one per point)
  GLuint Texture;       // index into CCpGl::pTextureArray, not a texture name
  long iIndexCount;
  float x;
  float y;
  float z;
  // Index into CCpGl::pTextureArray bound on unit 0 in the light pass: the
  // render target (0) unless the object's texture cuts holes in its shadow.
  GLuint dwLightPassTexture = 0;
  // Drawn in the light pass. Model mode's ground casts no shadow: nothing
  // lies below it, and its texels would only fill the map for nothing.
  bool bCastsShadow = true;
  // What the indices draw: GL_TRIANGLES, or GL_POINTS (a point cloud, each
  // index a point; clusters then hold runs of points).
  GLenum dwPrimitive = GL_TRIANGLES;
  // Called just before the object is drawn in either pass, with that pass's
  // program in use and texture unit 0 active, to set state and uniforms of
  // the object's own (a front-end's materials); the enabled state, blending,
  // depth mask and face culling are put back after the draw. None by
  // default: the object is drawn with the pass's state as it stands.
  void (*pBeforeDraw)(int iObject, bool bLightPass, void* pData) = nullptr;
  void* pDrawData = nullptr;
};

struct SLightObject {
  float x;
  float y;
  float z;
  float ax;  // pitch, degrees
  float ay;  // yaw, degrees
  float near;
  float far;
  float width;
  float height;
  GLuint resWidth;
  GLuint resHeight;
};

// What the light pass draws into the shadow map: while none of it changes,
// the map from the last draw stands.
struct SShadowMapSource {
  bool bDrawn;
  unsigned long lSceneGeneration;
  GLhandleARB emptyShader;
  GLuint dwRenderTarget;
  std::vector<SLightObject> vLights;
  std::vector<SGraphicObject> vObjects;
};

// The scene pass's view: the camera's frustum, glFrustum(fLeft, fRight,
// fBottom, fTop, fNear, fFar), and the part of the window it draws into.
// Scene mode keeps Config.h's fixed values; model mode follows its window.
struct SCameraView {
  double fLeft;
  double fRight;
  double fBottom;
  double fTop;
  double fNear;
  double fFar;
  int iWidth;
  int iHeight;
};

// What the renderer's constructor does after the OpenGL set-up: scene mode
// loads the scene's files and programs from the working folder; another
// front-end loads its own (SceneLoader.cpp, Shaders.cpp give it the parts).
enum ERendererStart { kLoadWorkingFolder, kSetUpOnly };

// The renderer. The fields keep the order they have always had; the comments
// group them by the code that sets them.
class CCpGl {
 public:
  // -- geometry: made by the scene loader (SceneLoader.cpp), expanded to one
  //    entry per triangle corner and uploaded by GeometryCompiler.cpp --
  unsigned int vbos[3];  // positions, texture coordinates, normals
  // Colours per vertex (RGBA bytes), when a front-end hands some over with
  // UseVertexColours; without them the current colour, white, stands.
  unsigned int dwColourBuffer = 0;
  // Second texture coordinates and tangents per vertex, when a front-end
  // hands some over with UseVertexExtras.
  unsigned int dwExtraBuffers[2] = {0, 0};
  SGraphicObject* pGraphicObjectArray;
  int iGraphicObjectCount;
  Vector3f* pVertexArray;
  Vector3f* pNormalArray;
  long lVertexCount;
  Vector2f* pTexCordArray;
  long lTexCordCount;

  // -- lights: made by the scene loader, moved by the controls (Controls.cpp) --
  SLightObject* pLightObjectArray;
  int iLightCount;

  // -- shader programs: built by Shaders.cpp --
  GLhandleARB programObject;   // the scene pass's program; receives the uniforms
  GLhandleARB fragmentShader;  // used in turn for both fragment sources
  GLhandleARB emptyShader;     // the light pass's program
  GLhandleARB vertexShader;    // attached to both programs

  // -- textures: made by the scene loader through LoadTexture (Texture.cpp) --
  GLuint* pTextureArray;  // [0] render target (the shadow map), [1] tex2.bmp
  GLuint iTextureCount;

  // -- camera and light-map switch: set by the constructor, changed by the
  //    controls and the input (CpSDL.cpp), read by the scene pass --
  Vector3f sPos;
  float ax;  // camera pitch, degrees; positive looks down
  float ay;  // camera yaw, degrees; positive turns towards +x
  GLint lmap;
  float dx;  // unit view direction, derived from ax and ay
  float dy;
  float dz;

  // -- light pass (LightPass.cpp) --
  // Depth attachment of the light-pass framebuffer, made on the first light pass.
  GLuint dwShadowDepthBuffer;

  // On by default; off, every frame draws the map again, as the tests'
  // reference pictures do.
  bool bKeepShadowMap;
  // What the map was last drawn from; while that stands, the map does too.
  SShadowMapSource sShadowMapSource;
  // Counts loads of geometry (the scene loader, CompileObjects) and of the
  // programs (Shaders.cpp): either changes what the map shows.
  unsigned long lSceneGeneration;

  // -- culling (Culling.cpp): clusters built at load over every object's
  //    index array (scene mode's one object, model mode's one per material
  //    and its ground); both passes draw only the runs their view can touch --
  bool bCullClusters;                  // on by default; off, every triangle is drawn
  std::vector<SCluster> vClusters;     // every clustered object's, one after another
  const GLuint* pClusteredIndexArray;  // the first object's index array, as clustered
  long lClusteredIndexCount;
  // The clusters of each object in vClusters, and the index array they
  // describe: an object whose array has changed since is drawn whole.
  struct SObjectClusters {
    const GLuint* pIndexArray;
    long iIndexCount;
    size_t iFirst;
    size_t iCount;
  };
  std::vector<SObjectClusters> vObjectClusters;
  // Room for the runs a pass draws, made with the clusters.
  std::vector<uint32_t> vRunFirst;
  std::vector<uint32_t> vRunCount;
  std::vector<GLsizei> vDrawCount;
  std::vector<const void*> vDrawStart;

  // -- the scene pass's view and background: Config.h's values (a black
  //    background, as scene mode never sets the clear colour) unless a
  //    front-end sets its own --
  SCameraView sView;
  GLfloat fBackground[4];

  // -- a front-end's own drawing (none by default): the scene pass's order
  //    of the objects (the array's when empty or not one entry per object),
  //    and what the objects' pDrawData point at, kept with the renderer --
  std::vector<int> vSceneOrder;
  std::shared_ptr<void> pDrawDataOwner;

  CCpGl();
  explicit CCpGl(ERendererStart start);

  // For front-ends that load their own scene (kSetUpOnly): builds the two
  // programs from shader texts in memory as LoadShaders does from the files
  // (no debug.txt), and takes the vertex arrays (positions, texture
  // coordinates, normals) that every object's indices number, uploading them
  // and clustering every object.
  int BuildPrograms(const char* vertexText, const char* depthText, const char* sceneText);
  // The light pass's map as the last frame left it, RGBA rows from the
  // bottom; and a map read so taken in as the light pass's for the lights
  // and objects as they are now, so that the next frame draws none until
  // they change (false, taking nothing, when its size is not the target's).
  std::vector<unsigned char> ReadShadowMap();
  bool AdoptShadowMap(const std::vector<unsigned char>& rgba);
  void UseVertices(Vector3f* positions, Vector2f* texCoords, Vector3f* normals, long count);
  // Colours for the vertices UseVertices took, four bytes each (copied).
  void UseVertexColours(const unsigned char* rgba, long count);
  // More for the vertices UseVertices took (copied): second texture
  // coordinates (u, v each) as texture unit 1's coordinates, tangents
  // (x, y, z, w each) as unit 2's. Either may be null: that unit's array
  // is off and its coordinates are the current ones, (0, 0, 0, 1).
  void UseVertexExtras(const Vector2f* texCoords1, const float* tangents, long count);

  int LoadObjects();
  GLuint LoadTexture(GLuint x, GLuint y, const char* TextName);
  void Draw();

  void AddToPos(Vector3f v) {
    sPos.x += v.x;
    sPos.y += v.y;
    sPos.z += v.z;
  }
  void AddToAngles(float a, float b);
  void AddToLightPos(float x, float y, float z);
  void AddToLightAngle(float ax, float ay);

 protected:
  void Clear();
  void PrepairObjectForDrawing(int i);
  void RenderLights();
  int LoadShaders();
  void PrepairShaders();
  // The loader runs the two halves of this itself (GeometryCompiler.h), straight from
  // the file's bytes; only the tests call the whole, on arrays they set.
  void CompileObjects();
  // Draws object j's triangles that can touch the current view.
  void DrawObject(int j);
  // DrawObject after the object's own pBeforeDraw, when it has one.
  void DrawObjectAs(int j, bool lightPass);
  // Clusters every object's index array over the vertex array.
  void BuildObjectClusters();
  // Takes clusters built elsewhere for the first object's index array as it stands.
  void AdoptObjectClusters(std::vector<SCluster>& clusters);
  // Room for the runs of `count` clusters, so that adopting them takes no
  // memory; false when memory runs out.
  bool ReserveClusterRuns(size_t count);
  bool ShadowMapCurrent() const;
  void RememberShadowMapSource();
};

// Writes the text of the pending OpenGL error (GL_NO_ERROR included) and a flushed newline.
void WriteGlErrorLine();

#endif
