// The renderer's construction: GLEW, the fixed OpenGL state, the camera,
// then the scene and the shader programs.
#include "CpGl.h"  // glew.h must come before the other OpenGL headers

#include <GL/glu.h>

#include <cstdlib>
#include <iostream>

#include "Config.h"
#include "ScenePreload.h"

void WriteGlErrorLine() { std::cout << (const char*)gluErrorString(glGetError()) << std::endl; }

namespace {

[[noreturn]] void ExitMissing(const char* what) {
  DiscardScenePreload();
  std::cout << "Error: OpenGL lacks " << what << std::endl;
  std::exit(1);
}

// Everything the passes call must exist before the first frame, or the
// program would crash through a null entry point later.
void RequireEntryPoints() {
  GLenum status = glewInit();
  // A context made through EGL (Wayland, or no display at all) has no GLX
  // display: GLEW has then loaded every OpenGL entry point already and only
  // its GLX extensions, which nothing here uses, are missing.
  if (status == GLEW_ERROR_NO_GLX_DISPLAY) status = GLEW_OK;
  if (status != GLEW_OK) {
    DiscardScenePreload();
    std::cout << "Error: glewInit failed: " << (const char*)glewGetErrorString(status) << std::endl;
    std::exit(1);
  }
  if (!glGenBuffers || !glBindBuffer || !glBufferData) ExitMissing("buffer objects (OpenGL 1.5)");
  if (!glActiveTexture || !glActiveTextureARB) ExitMissing("multitexture");
  if (!glCreateProgramObjectARB || !glCreateShaderObjectARB || !glShaderSourceARB || !glCompileShaderARB ||
      !glGetObjectParameterivARB || !glGetInfoLogARB || !glAttachObjectARB || !glLinkProgramARB ||
      !glUseProgramObjectARB)
    ExitMissing("ARB shader objects");
  if (!glGetUniformLocation || !glUniform1i || !glUniform3fv || !glUniformMatrix4fv)
    ExitMissing("the OpenGL 2.0 uniform calls");
  if (!glBindFramebufferEXT || !glFramebufferTexture2DEXT || !glGenRenderbuffersEXT ||
      !glBindRenderbufferEXT || !glRenderbufferStorageEXT || !glFramebufferRenderbufferEXT)
    ExitMissing("EXT framebuffer objects");
}

// The client arrays are tied to the buffers once, by the geometry compiler;
// both passes draw from them with the depth test on and back faces culled.
void SetFixedState(const SCameraView& view) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);

  glViewport(0, 0, view.iWidth, view.iHeight);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
}

// At the origin looking along -z, the light map off.
void ResetCamera(CCpGl& gl) {
  gl.sPos = Vector3f(0, 0, 0);
  gl.dy = 0;
  gl.dx = 0;
  gl.dz = -1;
  gl.ay = 0;
  gl.ax = 0;
  gl.lmap = 0;
}

SCameraView FixedCameraView() {
  return SCameraView{-kCameraHalfWidth, kCameraHalfWidth, -kCameraHalfHeight, kCameraHalfHeight,
                     kCameraNear,       kCameraFar,       kWindowWidth,       kWindowHeight};
}

}  // namespace

CCpGl::CCpGl() : CCpGl(kLoadWorkingFolder) {}

CCpGl::CCpGl(ERendererStart start)
    : vbos{0, 0, 0},
      pGraphicObjectArray(nullptr),
      iGraphicObjectCount(0),
      pVertexArray(nullptr),
      pNormalArray(nullptr),
      lVertexCount(0),
      pTexCordArray(nullptr),
      lTexCordCount(0),
      pLightObjectArray(nullptr),
      iLightCount(0),
      programObject(0),
      fragmentShader(0),
      emptyShader(0),
      vertexShader(0),
      pTextureArray(nullptr),
      iTextureCount(0),
      dwShadowDepthBuffer(0),
      bKeepShadowMap(true),
      sShadowMapSource{false, 0, 0, 0, {}, {}},
      lSceneGeneration(0),
      bCullClusters(true),
      pClusteredIndexArray(nullptr),
      lClusteredIndexCount(0),
      sView(FixedCameraView()),
      fBackground{0, 0, 0, 0} {
  RequireEntryPoints();
  SetFixedState(sView);
  ResetCamera(*this);
  std::cout << "Init: CpGl\n";
  if (start == kSetUpOnly) return;

  // A scene that fails to load leaves nothing to draw; the program runs on.
  LoadObjects();
  WriteGlErrorLine();

  std::cout << (LoadShaders() ? "Shaders loaded\n" : "Failed to load shaders\n");
  std::cout << "evo " << (float)GL_COMPARE_R_TO_TEXTURE << std::endl;
}

void CCpGl::Clear() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
}
