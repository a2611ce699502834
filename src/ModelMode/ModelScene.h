// Model mode's scene: the model of a folder's World.obj, stood on the ground
// at y = 0 and centred over the origin, with smooth normals, and the ground
// the viewer lays under it; both textured from the folder's tex2.bmp.
#ifndef VANTREL_MODELSCENE_H
#define VANTREL_MODELSCENE_H

#include <string>
#include <vector>

#include "CpGl.h"
#include "WorldFile.h"

struct SModelScene {
  SBounds sBox;                          // the model, as placed
  double fRadius = 1;                    // half its box's diagonal
  double fGroundReach = 0;               // from the centre to the ground's far corner
  std::vector<Vector3f> vFramingPoints;  // the model's corners, or an even sample of them
  long lTriangles = 0;
};

// Makes the render target and the texture from FOLDER/tex2.bmp (mipmapped,
// anisotropically filtered; a light grey one when it cannot be read, after a
// line on stdout as the texture loader writes it).
void LoadModelTextures(CCpGl& gl, const std::string& folder);

// Reads FOLDER/World.obj and gives the renderer the model, and the ground
// unless `ground` is false. Returns 0 with `error` set to one line naming the
// file and the reason when it cannot be read, is not a valid world file or
// does not fit in memory; the renderer then has nothing to draw.
int LoadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelScene& scene, std::string& error);

#endif
