// The stage: where vantrel-convert --fit puts a model to be seen from the
// viewer's fixed start (the viewer run in a folder, with no options), with
// the ground --ground lays under it and the one camera turn that faces it.
// The viewer's camera starts at the origin looking along -z and its light
// is fixed; everything here is derived from those and from the few numbers
// in Stage.cpp.
#ifndef VANTREL_STAGE_H
#define VANTREL_STAGE_H

struct SStage {
  float fBase[3];       // the model's base centre, on the ground
  float fSize;          // the model's largest side
  float fFacingDeg;     // yaw turning the model's front (+z) towards the camera
  float fGroundMin[2];  // the ground's extent in x and z, at y = fBase[1]
  float fGroundMax[2];
  float fTile;  // side of one ground tile (one repeat of the texture)
};

// The camera turn in mouse pixels (the viewer turns 0.3 degrees per pixel):
// right and down are positive, as the pointer moves.
struct STurn {
  int iRight;
  int iDown;
};

const SStage& Stage();
STurn StageTurn();

#endif
