// A lighter copy of the model, drawn while the camera or the light moves:
// each material's triangles simplified by meshoptimizer over the vertices
// the renderer already has, so that switching between the copy and the
// full model changes only which index arrays the objects draw.
#ifndef VANTREL_MODELLOD_H
#define VANTREL_MODELLOD_H

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "CpGl.h"

// One object's triangles: three indices each into the shared vertices.
struct SLodPart {
  const GLuint* pIndices = nullptr;
  long lIndexCount = 0;
};

// The triangles a copy may hold for a window of width x height pixels.
uint64_t LodTriangleBudget(int width, int height);

// The most triangles a model may have and still be drawn whole while
// moving, at width x height pixels: its "copy" is then the model itself,
// drawn as the copy is (at fewer pixels on a software renderer).
uint64_t WholeWhileMovingTriangles(int width, int height);

// Each part's triangles simplified so that all of them together hold about
// `budget` triangles, each part keeping its share and at least a few (a
// part already that small kept whole). Vertices at one place are welded
// first, so that a mesh split at creases or seams simplifies as one
// surface; the indices name the first vertex at each place. `positions`
// holds x, y, z for each of `vertices` vertices. Empty when the parts are
// already within the budget, or memory runs out.
std::vector<std::vector<GLuint>> SimplifyParts(const float* positions, uint64_t vertices,
                                               const std::vector<SLodPart>& parts, uint64_t budget);

// The copy for the first `modelObjects` objects of a renderer, made on a
// thread of its own, and the switch between it and the full model.
class CModelLod {
 public:
  ~CModelLod();
  // Starts making the copy for a window of width x height; none for a point
  // cloud or a model within the budget, the model itself for one within
  // WholeWhileMovingTriangles (ready at once).
  void Start(const CCpGl& gl, int modelObjects, int width, int height);
  // Waits for the thread and drops the copy; the full model stays drawn.
  void Stop(CCpGl& gl);
  bool Ready() const { return bReady.load(); }
  // Makes the objects draw the copy (`light` true, once it is made) or the
  // full model; true when that changed what they draw.
  bool Use(CCpGl& gl, bool light);
  bool InUse() const { return bInUse; }
  uint64_t LightTriangles() const { return qwLightTriangles; }
  uint64_t FullTriangles() const { return qwFullTriangles; }

 private:
  std::thread thMaking;
  std::atomic<bool> bReady{false};
  std::vector<SLodPart> vFull;
  std::vector<std::vector<GLuint>> vLight;
  uint64_t qwLightTriangles = 0;
  uint64_t qwFullTriangles = 0;
  bool bInUse = false;
};

#endif
