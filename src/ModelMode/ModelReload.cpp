// A new model made ready on a thread of its own beside the window's loop.
#include "ModelReload.h"

#include <signal.h>

#include <system_error>
#include <utility>

void CModelReload::Open(bool ground, bool keepPrepared, const std::vector<std::string>& convertOptions) {
  bGround = ground;
  bKeepPrepared = keepPrepared;
  vConvertOptions = convertOptions;
  if (dwEvent == (Uint32)-1) dwEvent = SDL_RegisterEvents(1);
}

// While a model is being made, the request is only kept as pending, replacing any pending one, so
// just the latest waits; Take launches it once the running one is collected.
void CModelReload::Start(const SReloadRequest& request) {
  std::lock_guard<std::mutex> hold(mLock);
  if (bMaking) {
    sPending = request;
    bPending = true;
    return;
  }
  Launch(request);
}

// With mLock held.
void CModelReload::Launch(const SReloadRequest& request) {
  // The previous thread has finished by now, and joining it is required: assigning to a joinable
  // std::thread terminates the program.
  if (thMaking.joinable()) thMaking.join();
  bMaking = true;
  try {
    thMaking = std::thread([this, request] {
      SReloaded made;
      Make(request, made);
      std::lock_guard<std::mutex> hold(mLock);
      sDone = std::move(made);
      // The event tells the window's loop that sDone holds a result for Take.
      SDL_Event event{};
      event.type = dwEvent;
      SDL_PushEvent(&event);
    });
  } catch (const std::system_error&) {
    // std::thread throws std::system_error when no thread can be started.
    bMaking = false;  // no thread: the model shown stays
  }
}

void CModelReload::Make(const SReloadRequest& request, SReloaded& out) {
  out.sRequest = request;
  out.sFolder = request.sFolder;
  // A dropped model is first converted into out.sFolder; iConverting lets Stop signal that
  // conversion.
  if (!request.sModel.empty() && !ConvertDroppedModel(request.sModel, vConvertOptions, out.sFolder, out.sHeld,
                                                      out.sError, &iConverting)) {
    out.bSaid = true;
    return;
  }
  out.bReady =
      PrepareModelScene(out.sFolder, bGround, bKeepPrepared, out.sPrepared, /*writeLater=*/true) != 0;
  if (!out.bReady) {
    out.sError = out.sPrepared.sError;
    LetGoOfScene(out.sHeld);
  }
}

// False when nothing is being made; otherwise the result is moved out, sDone is reset, and any
// pending request is started.
bool CModelReload::Take(SReloaded& reloaded) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!bMaking) return false;
  thMaking.join();
  bMaking = false;
  reloaded = std::move(sDone);
  sDone = SReloaded{};
  if (bPending) {
    bPending = false;
    Launch(sPending);
  }
  return true;
}

void CModelReload::Stop() {
  // Read once, so the check and the kill use the same process id.
  const pid_t converting = iConverting;
  if (converting > 0) kill(converting, SIGTERM);
}

void ReleaseModelRenderer(CCpGl* gl, SDL_GLContext context) {
  SModelGeometry kept;
  kept.pPositions = gl->pVertexArray;
  kept.pTexCoords = gl->pTexCordArray;
  kept.pNormals = gl->pNormalArray;
  // The indices are handed back as the first object's array, with the shared vertex arrays.
  if (gl->iGraphicObjectCount > 0) kept.pIndices = gl->pGraphicObjectArray[0].pIndexArray;
  ReleaseModelGeometry(kept);
  delete[] gl->pGraphicObjectArray;
  delete[] gl->pLightObjectArray;
  delete[] gl->pTextureArray;
  delete gl;
  SDL_GL_DeleteContext(context);
}
