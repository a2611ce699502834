// The model shown handed to the renderer core: its arrays, textures and
// programs, and the camera and light the controls leave, as the renderer's
// eye, frustum and light.
#include "ModelView.h"

#include <string>

#include "ByteSize.h"
#include "Config.h"
#include "ModelFraming.h"
#include "ModelReload.h"
#include "ModelScene.h"
#include "ModelShaders.h"
#include "ModelSurfaces.h"
#include "SceneFiles.h"
#include "StartTimings.h"

int CModelView::LoadScene(std::string& error) {
  // Anisotropic filtering only on a GPU: llvmpipe's took 30 ms of a 180 ms
  // frame at 640 x 480 (at any degree above 1), for the far ground alone.
  LoadModelTextures(*pGl, sOptions.sFolder, !SoftwareRenderer());
  EndStep("ground-mipmaps");
  if (!TakePreparedModel()) {
    error = sPrepared.sError;
    return 0;
  }
  if (!ShowPrepared(error)) return 0;
  Follow(FrameModelAgain(sControls, Controlled()));
  Follow(PutLightBack(sControls, Controlled()));
  EndStep("camera-light");
  AdoptKeptShadowMap();
  return 1;
}

// The model in sPrepared handed to the renderer, its programs built.
int CModelView::ShowPrepared(std::string& error) {
  StartWritingPrepared();
  UploadModelScene(*pGl, sOptions.sFolder, sOptions.bGround, sPrepared);
  sScene = sPrepared.sScene;
  // The driver's shader compiler does not survive running out of memory.
  if (!AddressSpaceHasRoomFor(kSceneDrawReserveBytes)) {
    error = "not enough memory: the address-space limit (ulimit -v) leaves less than " +
            FormatBytes(kSceneDrawReserveBytes) + " to build the shaders and draw";
    return 0;
  }
  const SModelLooks& looks = sPrepared.sLooks;
  if (!pGl->BuildPrograms(ShaderFor(kModelVertexShader, looks).c_str(),
                          ShaderFor(kModelDepthShader, looks).c_str(),
                          ShaderFor(kModelSceneShader, looks).c_str())) {
    error = "the model shaders did not build on this OpenGL";
    return 0;
  }
  EndStep("programs");
  SetSceneUniforms();
  for (int k = 0; k < 3; ++k) pGl->fBackground[k] = kModelSky[k];
  pGl->fBackground[3] = 1;
  pGl->iLightCount = 1;
  pGl->pLightObjectArray = new SLightObject[1];
  return 1;
}

// The renderer made anew in a new context, the model shown let go: its
// buffers, textures and programs with the old context, its arrays here.
// 0 when no new context can be had.
int CModelView::RenewRenderer() {
  FinishWritingPrepared();
  ReleaseModelRenderer(pGl, pContext);
  pContext = SDL_GL_CreateContext(pWindow);
  SDL_GL_MakeCurrent(pWindow, pContext);
  pGl = new CCpGl(kSetUpOnly);
  return pContext != nullptr;
}

void CModelView::SetSceneUniforms() {
  const GLhandleARB program = pGl->programObject;
  glUseProgramObjectARB(program);
  glUniform3f(glGetUniformLocation(program, "sky"), kModelSky[0], kModelSky[1], kModelSky[2]);
  glUniform1f(glGetUniformLocation(program, "sunLight"), kModelSunLight);
  glUniform3fv(glGetUniformLocation(program, "skyLight"), 1, kModelSkyLight);
  glUniform3fv(glGetUniformLocation(program, "groundLight"), 1, kModelGroundLight);
  glUniform1f(glGetUniformLocation(program, "toneKnee"), kModelToneKnee);
  const double half = kModelGroundRadii * sScene.fRadius;
  glUniform2f(glGetUniformLocation(program, "fogRange"), (float)(kModelFogStart * half),
              (float)(kModelFogEnd * half));
}

SControlledModel CModelView::Controlled() const { return {sScene, iWidth, iHeight, sOptions.bGround}; }

// What the controls changed, handed to the renderer.
void CModelView::Follow(unsigned changed) {
  if (changed & (kChangedCamera | kChangedLight)) NoteMotion();
  if (changed & kChangedCamera) ApplyCamera();
  if (changed & kChangedLight) ApplyLight();
  if (changed & kChangedPicture) {
    pGl->lmap = sControls.bLightView ? 1 : 0;
    bDirty = true;
  }
}

void CModelView::ApplyCamera() {
  const SOrbit& orbit = sControls.sOrbit;
  const double r = sScene.fRadius;
  Vector3f d = ViewDirection(orbit.fPitch, orbit.fYaw);
  pGl->ax = orbit.fPitch;
  pGl->ay = orbit.fYaw;
  pGl->dx = d.x;
  pGl->dy = d.y;
  pGl->dz = d.z;
  pGl->sPos = OrbitEye(orbit);
  pGl->sView =
      PerspectiveView(iWidth, iHeight, kModelFieldOfViewDegrees, orbit.fDistance, r, sScene.fGroundReach + r);
  bDirty = true;
}

void CModelView::ApplyLight() {
  pGl->pLightObjectArray[0] = FitLight(sScene.sBox, sControls.sLightPosition, kShadowMapSize);
  bDirty = true;
}
