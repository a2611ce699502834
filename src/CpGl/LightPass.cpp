// The light pass: the scene seen from each light, drawn into the render
// target through the framebuffer object that shares its name.
#include "CpGl.h"

#include <vector>

namespace {

// The render target's size, bound in turn.
void TargetSize(GLuint target, GLint& width, GLint& height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, target);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
}

// A depth buffer of the render target's size, so that the depth test keeps
// the surface nearest the light instead of the triangle drawn last.
GLuint MakeDepthBuffer(GLuint renderTarget) {
  GLint width = 0, height = 0;
  TargetSize(renderTarget, width, height);
  GLuint name = 0;
  glGenRenderbuffersEXT(1, &name);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  return name;
}

bool SameLight(const SLightObject& a, const SLightObject& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.ax == b.ax && a.ay == b.ay && a.near == b.near &&
         a.far == b.far && a.width == b.width && a.height == b.height && a.resWidth == b.resWidth &&
         a.resHeight == b.resHeight;
}

// The texture an object samples reaches the light pass only as its cut-outs.
bool SameShape(const SGraphicObject& a, const SGraphicObject& b) {
  return a.pIndexArray == b.pIndexArray && a.iIndexCount == b.iIndexCount && a.x == b.x && a.y == b.y &&
         a.z == b.z && a.dwLightPassTexture == b.dwLightPassTexture && a.bCastsShadow == b.bCastsShadow &&
         a.dwPrimitive == b.dwPrimitive && a.pBeforeDraw == b.pBeforeDraw && a.pDrawData == b.pDrawData;
}

template <class T, class Same>
bool SameList(const std::vector<T>& kept, const T* now, int count, Same same) {
  if (count < 0 || kept.size() != (size_t)count) return false;
  for (int i = 0; i < count; ++i)
    if (!same(kept[(size_t)i], now[i])) return false;
  return true;
}

}  // namespace

// The map holds the last light's view of the objects as the light-pass
// program draws them; the geometry and programs are covered by the
// generation count. A NaN in a record never compares equal: redrawn.
bool CCpGl::ShadowMapCurrent() const {
  const SShadowMapSource& s = sShadowMapSource;
  return bKeepShadowMap && s.bDrawn && s.lSceneGeneration == lSceneGeneration &&
         s.emptyShader == emptyShader && s.dwRenderTarget == pTextureArray[0] &&
         SameList(s.vLights, pLightObjectArray, iLightCount, SameLight) &&
         SameList(s.vObjects, pGraphicObjectArray, iGraphicObjectCount, SameShape);
}

void CCpGl::RememberShadowMapSource() {
  SShadowMapSource& s = sShadowMapSource;
  s.bDrawn = true;
  s.lSceneGeneration = lSceneGeneration;
  s.emptyShader = emptyShader;
  s.dwRenderTarget = pTextureArray[0];
  s.vLights.assign(pLightObjectArray, pLightObjectArray + iLightCount);
  s.vObjects.assign(pGraphicObjectArray, pGraphicObjectArray + iGraphicObjectCount);
}

std::vector<unsigned char> CCpGl::ReadShadowMap() {
  GLint width = 0, height = 0, bound = 0;
  TargetSize(pTextureArray[0], width, height);
  std::vector<unsigned char> rgba((size_t)width * (size_t)height * 4);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, pTextureArray[0]);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
  return rgba;
}

bool CCpGl::AdoptShadowMap(const std::vector<unsigned char>& rgba) {
  GLint width = 0, height = 0, bound = 0;
  TargetSize(pTextureArray[0], width, height);
  if (width <= 0 || height <= 0 || rgba.size() != (size_t)width * (size_t)height * 4) return false;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, pTextureArray[0]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
  RememberShadowMapSource();
  return true;
}

// While the map is current, the pass does everything but draw into it: the
// framebuffer binding, the clear and the draws are what it leaves out; the
// uniforms, their messages and the state it leaves are the same.
void CCpGl::RenderLights() {
  if (iLightCount > 0 && dwShadowDepthBuffer == 0) dwShadowDepthBuffer = MakeDepthBuffer(pTextureArray[0]);
  const bool draw = iLightCount > 0 && !ShadowMapCurrent();
  // The scene pass draws into the framebuffer bound before: the window's,
  // or a front-end's own.
  GLint sceneFramebuffer = 0;
  if (draw) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &sceneFramebuffer);

  for (int i = 0; i < iLightCount; ++i) {
    const SLightObject& light = pLightObjectArray[i];
    if (draw) {
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, pTextureArray[0]);
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, pTextureArray[0],
                                0);
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   dwShadowDepthBuffer);
    }
    glEnable(GL_DEPTH_TEST);
    if (draw) Clear();
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, light.resWidth, light.resHeight);
    glFrustum(light.width / -2, light.width / 2, light.height / -2, light.height / 2, light.near, light.far);

    for (int j = 0; j < iGraphicObjectCount; ++j) {
      const SGraphicObject& object = pGraphicObjectArray[j];
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glRotatef(light.ax, 1, 0, 0);
      glRotated((double)light.ay, 0, 1, 0);
      glTranslated((double)-light.x, (double)-light.y, (double)-light.z);
      // Hand-off to the scene pass: the matrices now hold the light's view,
      // and PrepairShaders sends them to the scene program as "view" and
      // "proj" (with "lpos", "cpos" and "lmap"). The scene pass sets no
      // matrices of its own there, so its shaders project each point into
      // the light's view with these to look it up in the render target.
      glUseProgramObjectARB(programObject);
      PrepairShaders();
      glUseProgramObjectARB(emptyShader);
      glTranslated((double)object.x, (double)object.y, (double)object.z);
      glActiveTextureARB(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, pTextureArray[object.dwLightPassTexture]);
      if (draw && object.bCastsShadow) DrawObjectAs(j, true);
    }
    if (draw) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (GLuint)sceneFramebuffer);
  }
  glUseProgramObjectARB(programObject);
  if (draw) RememberShadowMapSource();
}
