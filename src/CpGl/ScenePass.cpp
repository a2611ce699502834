// The frame: the light pass, then the scene drawn from the camera.
#include "CpGl.h"

void CCpGl::Draw() {
  glBindBuffer(GL_ARRAY_BUFFER, vbos[0]);

  // PASS 01: the light pass (LightPass.cpp) draws the scene from the light
  // into the render target and hands the light's matrices to the scene program.
  RenderLights();

  // PASS 02: the scene pass draws from the camera into the window, sampling
  // the render target on texture unit 1 and tex2.bmp on unit 0. The light
  // pass clears to zeros (its texels then read as "nothing there"), so the
  // background colour is set only for this clear.
  glClearColor(fBackground[0], fBackground[1], fBackground[2], fBackground[3]);
  Clear();
  glClearColor(0, 0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  const bool ordered = vSceneOrder.size() == (size_t)iGraphicObjectCount;
  for (int n = 0; n < iGraphicObjectCount; ++n) {
    const int i = ordered ? vSceneOrder[(size_t)n] : n;
    const SGraphicObject& object = pGraphicObjectArray[i];
    PrepairObjectForDrawing(i);
    glActiveTextureARB(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, pTextureArray[0]);
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pTextureArray[object.Texture]);
    DrawObjectAs(i, false);
  }
}

void CCpGl::DrawObjectAs(int j, bool lightPass) {
  const SGraphicObject& object = pGraphicObjectArray[j];
  if (!object.pBeforeDraw) {
    DrawObject(j);
    return;
  }
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  object.pBeforeDraw(j, lightPass, object.pDrawData);
  DrawObject(j);
  glPopAttrib();
}

void CCpGl::PrepairObjectForDrawing(int i) {
  const SGraphicObject& object = pGraphicObjectArray[i];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, sView.iWidth, sView.iHeight);
  glFrustum(sView.fLeft, sView.fRight, sView.fBottom, sView.fTop, sView.fNear, sView.fFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(ax, 1, 0, 0);
  glRotated((double)ay, 0, 1, 0);
  glTranslated((double)(object.x - sPos.x), (double)(object.y - sPos.y), (double)(object.z - sPos.z));
}
