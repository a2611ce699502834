// Where the model stands in the viewer's world: its up axis and front, --fit,
// --scale, --translate, the ground under it, and the clean-ups the viewer
// needs (normals facing their faces, no degenerate triangles).
//
// Every function returns 1 on success and 0 on failure, with `error` set to
// one line (no newline) saying what went wrong.
#ifndef VANTREL_PLACEMENT_H
#define VANTREL_PLACEMENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "WorldFile.h"
#include "WorldMesh.h"

// A model axis: 0, 1, 2 for x, y, z, with a sign.
struct SAxis {
  int iIndex;
  int iSign;
};

// Parses "x", "-y", "+z" and so on.
int ParseAxis(const std::string& text, SAxis& axis);

struct SPlacement {
  SAxis sUp = {1, 1};                        // the model's up axis, turned to +y first
  SAxis sFront = {2, 1};                     // its front, turned to +z (towards the camera with --fit)
  bool bFit = false;                         // stand the model on the stage, facing the camera
  float fScale = 1.0f;                       // then scale it (about the fitted base when fitting)
  float fTranslate[3] = {0.0f, 0.0f, 0.0f};  // then move it
  bool bFlipWinding = false;                 // the model's front faces are clockwise
};

// The front an up axis implies when none is given: +z, or -y for a model
// whose up is z (such models face -y).
SAxis DefaultFront(SAxis up);

// "+x", "-z" and so on.
std::string AxisName(SAxis axis);

// SWorldMesh::iFileUp as an axis; 0 when it names none.
int FileUpAxis(int code, SAxis& axis);

// The model's up axis when --up names none, and why, in a few words: what
// its format fixes (glTF), what its file names (FBX), or the format's usual
// up unless the model clearly stands another way (an open surface shows its
// front side up; a model stands on the side whose base, the hull of what
// touches the ground, is clearly the widest share of its footprint with its
// centre over it). `modelPath` gives the format; the mesh is as imported.
struct SUpChoice {
  SAxis sUp;
  std::string sWhy;
};
SUpChoice ChooseUpAxis(const std::string& modelPath, const SWorldMesh& mesh);

// Turns the model so that `up` becomes +y and `front` +z; 0 when the two are
// along the same axis.
int OrientModel(SAxis up, SAxis front, SWorldMesh& mesh, std::string& error);

int ComputeBounds(const SWorldMesh& mesh, SBounds& bounds);
int ApplyPlacement(const SPlacement& placement, SWorldMesh& mesh, std::string& error);

// Turns the file's own normals over (and their tangents' sides) when,
// counted by area, they point away from the faces their winding makes;
// true when it did. A model whose normals agree, or has none, is left as is.
bool TurnNormalsToTheirFaces(SWorldMesh& mesh);

// Removes the triangles the viewer would find no normal for (its float cross
// product is zero) and returns how many there were.
uint64_t DropDegenerateTriangles(SWorldMesh& mesh);

// Adds the stage's ground: a floor of tiles under the fitted model, each tile
// one repeat of the texture (the viewer's made-up coordinates pick them),
// appended after the model's vertices and triangles.
void AddGround(SWorldMesh& mesh);

// Lays the model's vertices (the first `modelVertices`) out so that every
// corner samples the texture's corner, where WriteGroundTexture puts the
// model's colour: the viewer gives vertex j the coordinates (j mod 2,
// j mod 3), all of them integers, and the texture repeats. Call it after
// AddGround, whose vertices keep their places mod 6.
void LayOutFlat(SWorldMesh& mesh, size_t modelVertices);

#endif
