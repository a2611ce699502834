// Model mode's view of a model: where the camera stands to frame it and where
// the light stands to cast its shadow in view. Plain geometry, no OpenGL.
#ifndef VANTREL_MODELFRAMING_H
#define VANTREL_MODELFRAMING_H

#include <vector>

#include "CpGl.h"
#include "ModelGeometry.h"  // IsFlatModel
#include "WorldFile.h"

// The camera as model mode moves it: turned round a target (turntable: up
// stays up), at a distance. Pitch and yaw are the renderer's ax and ay.
struct SOrbit {
  Vector3f sTarget;
  float fPitch;  // degrees, positive looks down
  float fYaw;    // degrees, positive turns towards +x
  float fDistance;
};

// The unit direction the renderer looks in at pitch `ax` and yaw `ay`.
Vector3f ViewDirection(float ax, float ay);

// Where the camera of `orbit` stands.
Vector3f OrbitEye(const SOrbit& orbit);

// The camera's frustum for a picture `width` x `height` pixels with the
// vertical field of view `fovDegrees`, its near and far planes chosen for a
// model of `radius` seen from `distance` (the ground reaching `groundReach`).
SCameraView PerspectiveView(int width, int height, double fovDegrees, double distance, double radius,
                            double groundReach);

// The box round the points.
SBounds BoundsOf(const std::vector<Vector3f>& points);

// The first picture's pitch and yaw for a model of `box`: from
// kModelViewPitchDegrees above and kModelViewYawDegrees to one side, or a
// flat model from straight above with its far side at the top.
struct SViewAngles {
  float fPitch, fYaw;
};
SViewAngles FirstView(const SBounds& box);

// The orbit at `pitch` and `yaw` from which `points` fill `fill` of the
// picture in its binding direction (height or width), centred: aspect is
// width / height, fovDegrees the vertical field of view.
SOrbit FrameModel(const std::vector<Vector3f>& points, float pitch, float yaw, double fovDegrees,
                  double aspect, double fill);

// The part of the picture `points` cover as seen from `orbit`: the smallest
// and largest x and y in normalised device coordinates (-1 to 1).
struct SScreenBox {
  double fMinX, fMaxX, fMinY, fMaxY;
};
SScreenBox ScreenBox(const std::vector<Vector3f>& points, const SOrbit& orbit, double fovDegrees,
                     double aspect);

// The light for a model inside `box` (standing on the ground at y = 0) with
// the light at `position`: aimed at the middle of the model and its shadow
// and its frustum just wide enough to hold both, so that the shadow map's
// texels are spent on them. `mapSize` is the shadow map's side.
SLightObject FitLight(const SBounds& box, Vector3f position, int mapSize);

// The light's first position: kModelLightElevationDegrees up and
// kModelLightAzimuthDegrees round from a camera looking along yaw `yaw`.
Vector3f StartLightPosition(const SBounds& box, float yaw);

// `position` moved back up to the lowest elevation the light may have over
// the model's centre.
Vector3f KeepLightAbove(const SBounds& box, Vector3f position);

#endif
