// Model mode's geometry, without OpenGL: the model of a checked world file
// stood on the ground at y = 0 and centred over the origin, shaded, its
// corners joined into the vertices drawn, and the ground laid under it, as
// arrays the renderer takes over (ModelScene.h uploads them). Built into
// vantrel_model_geometry, which links no OpenGL, EGL or SDL library.
#ifndef VANTREL_MODELGEOMETRY_H
#define VANTREL_MODELGEOMETRY_H

#include <cstdint>
#include <string>
#include <vector>

#include "MaterialsFile.h"
#include "Vectors.h"
#include "WorldFile.h"

// What the model is drawn with: bFound is false for a folder without
// Materials.bin (a converted model's one colour in tex2.bmp, as before).
struct SModelLooks {
  bool bFound = false;
  bool bTexCoords = false;  // World.obj's texture section checked and to be used
  SMaterials sMaterials;
};

// Where the model stands once placed, and what the camera frames.
struct SModelScene {
  SBounds sBox;                          // the model, as placed
  double fRadius = 1;                    // half its box's diagonal
  double fGroundReach = 0;               // from the centre to the ground's far corner
  std::vector<Vector3f> vFramingPoints;  // the model's corners, or an even sample of them
  long lTriangles = 0;
  // A point cloud's (a World.obj of vertices and no triangles): the
  // diameter its points are drawn at, in its units; 0 for a mesh.
  double fPointSize = 0;
};

// Whether a model of `box` is flat, a 2-D mesh: thinner than
// kModelFlatRatio of its width.
bool IsFlatModel(const SBounds& box);

// A tangent: x, y, z of unit length square to the normal, and w (+1 or -1),
// the side of normal x tangent the texture's v grows towards.
struct STangent {
  float fXyzw[4];
};

// The model's arrays as model mode draws them: vertices (position, texture
// coordinates, smooth normal, and colour when it has its own), and the index of every corner, the model's
// first and then the ground's six.
struct SModelGeometry {
  Vector3f* pPositions = nullptr;
  Vector2f* pTexCoords = nullptr;
  Vector3f* pNormals = nullptr;
  uint32_t* pIndices = nullptr;
  uint64_t qwVertices = 0;
  uint64_t qwModelCorners = 0;
  uint64_t qwCorners = 0;
  const unsigned char* pColours = nullptr;  // RGBA per vertex, when the model has colours
  // The second texture coordinates, when the model has them; its ground's are its first.
  Vector2f* pTexCoords1 = nullptr;
  // The file's tangents, or tangents made from the texture coordinates
  // when a material has a normal texture and the file has none; otherwise
  // none. The ground's point along +x, w -1.
  STangent* pTangents = nullptr;
};

// Builds the geometry of a checked world file (of a point cloud when it
// has vertices and no triangles: each vertex a point, its colour and normal
// those of the texture vertex of its number, the indices one per point and
// padded to whole triples with the last), and the placement in
// `scene`, without OpenGL: the model stood on the ground and centred, its
// smooth normals, its corners joined into vertices, and the ground unless
// `ground` is false. Returns 0 with `error` the reason alone (a vertex not
// at a finite place, memory running out), holding nothing.
int BuildModelGeometry(const SWorldView& world, bool ground, SModelScene& scene, SModelGeometry& geometry,
                       std::string& error);
// The same with the model's looks (ReadModelLooks): each corner's texture
// coordinates, colour and the file's own normal (when Materials.bin has
// normals; one of no length takes the computed one) from its texture
// vertex, corners joined only where those agree too.
int BuildModelGeometry(const SWorldView& world, const SModelLooks* looks, bool ground, SModelScene& scene,
                       SModelGeometry& geometry, std::string& error);
void ReleaseModelGeometry(SModelGeometry& geometry);

#endif
