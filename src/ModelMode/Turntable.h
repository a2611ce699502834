// A turntable's camera and light, frame by frame: plain geometry, no OpenGL.
#ifndef VANTREL_TURNTABLE_H
#define VANTREL_TURNTABLE_H

#include <vector>

#include "ModelFraming.h"

// The orbit at `pitch` from which the model, turned to any of `frames`
// angles round its up axis (through the middle of `box`), stays in the
// picture and fills `fill` of it in the frame where it is widest.
SOrbit FrameEveryAngle(const std::vector<Vector3f>& points, const SBounds& box, float pitch, float yaw,
                       double fovDegrees, double aspect, double fill, int frames);

// Frame `index` of `frames`: the camera and the light turned together round
// the camera's target (FrameEveryAngle puts it on the model's up axis: the
// model seems to turn, its shadow with it), or with
// `lightTurns` the light alone (the shadow circles the still model).
struct STurntableFrame {
  SOrbit sOrbit;
  Vector3f sLight;
};
STurntableFrame TurntableFrame(const SOrbit& first, Vector3f light, const SBounds& box, int index, int frames,
                               bool lightTurns);
// The same turned by `degrees`.
STurntableFrame TurnedBy(const SOrbit& first, Vector3f light, const SBounds& box, double degrees,
                         bool lightTurns);

#endif
