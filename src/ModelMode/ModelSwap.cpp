// A new model in the running window: a dropped file or the model followed by
// --watch, made ready on ModelReload.cpp's thread while the one shown stays,
// then swapped in.
#include "ModelView.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DroppedModel.h"
#include "FilePaths.h"
#include "ModelReload.h"
#include "ModelScene.h"

void CModelView::Dropped(const SDL_DropEvent& event) {
  std::vector<std::string> files;
  if (!sDrops.Add(event, files)) return;
  const std::string others = OthersDroppedLine(files);
  if (!others.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, others.c_str());
  SDL_SetWindowTitle(pWindow, ("Vantrel - converting " + NameOf(files[0]) + "...").c_str());
  sReload.Start({files[0], "", NameOf(files[0]), true});
}

// The model followed (--watch), or a file it uses, was saved: made again
// and shown as the camera and light are; a model deleted is waited for.
void CModelView::ModelSaved() {
  const std::string model = sWatch.Model();
  if (access(model.c_str(), F_OK) != 0) {
    SDL_SetWindowTitle(pWindow,
                       ("Vantrel - " + NameOf(model) + ": waiting for it to be saved again").c_str());
    return;
  }
  sReload.Start({model, "", sOptions.sTitle, false});
}

// The model made ready swapped in for the one shown, or the line saying
// why not, the one shown kept.
void CModelView::TakeReloaded() {
  SReloaded made;
  if (!sReload.Take(made)) return;
  if (!made.bReady) {
    if (!made.bSaid) std::fprintf(stderr, "%s: %s\n", kProgram, made.sError.c_str());
    SDL_SetWindowTitle(pWindow, ("Vantrel - " + made.sError).c_str());
    return;
  }
  sLod.Stop(*pGl);  // the copy is of the old model's arrays
  RenewRenderer();
  sOptions.sFolder = made.sFolder;
  sOptions.sTitle = made.sRequest.sTitle;
  sPrepared = made.sPrepared;
  std::fputs(sPrepared.sLines.c_str(), stderr);
  LoadModelTextures(*pGl, sOptions.sFolder, !SoftwareRenderer());
  std::string error;
  if (!ShowPrepared(error)) {  // this OpenGL cannot draw it: the run ends as it would have begun
    iStatus = Fail(kProgram, error);
    bRunning = false;
    return;
  }
  if (made.sRequest.bFrameAnew) {
    Follow(FrameModelAgain(sControls, Controlled()));
    Follow(PutLightBack(sControls, Controlled()));
  } else {
    Follow(KeepCameraInBounds(sControls, Controlled()) | kChangedCamera | kChangedLight);
  }
  bShadowMapAdopted = false;
  AdoptKeptShadowMap();
  StartLod();
  SDL_SetWindowTitle(pWindow, WindowTitle().c_str());
  if (sWatch.Watching()) sWatch.FollowScene(made.sRequest.sModel, sOptions.sFolder);
  LetGoOfScene(sHeld);
  sHeld = made.sHeld;
  GiveBackFreedMemory();
}
