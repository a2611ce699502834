// Spatial clusters of a triangle list and the conservative frustum test that
// lets a pass skip the ones it cannot see. No OpenGL here: the renderer
// feeds it the matrices it reads back, the tests feed it their own.
//
// A cluster is a run of consecutive triangles of an index array, kept in the
// array's order: drawing the visible runs in order draws the triangles a
// whole draw would, in the same order, minus those wholly outside the view.
#ifndef VANTREL_CLUSTERS_H
#define VANTREL_CLUSTERS_H

#include <cstddef>
#include <cstdint>

#include "Config.h"

struct SCluster {
  uint32_t dwFirst;  // first index of the run in the index array
  uint32_t dwCount;  // indices in the run, three per triangle
  float fMin[3];     // bounding box of the corners the run names; a box
  float fMax[3];     // with a non-finite corner spans all space
};

// The six planes (a, b, c, d: inside where a x + b y + c z + d >= 0) of the
// view that `projection` * `modelView` (column-major, as OpenGL returns
// them) maps onto the clip volume, in the coordinates of the vertices. Each
// plane is the sum or difference of two rows of that product (w + x, w - x,
// ...); dScale holds the sums of their magnitudes, the size of the numbers
// OpenGL subtracts when it clips, which sets how far its rounding can go.
struct SFrustum {
  double dPlane[6][4];
  double dScale[6][4];
};

// The number of clusters an index array of `indexCount` indices makes.
size_t ClusterCount(unsigned long indexCount);

// Fills `out` (ClusterCount entries) with the runs of `indices` and their
// boxes over `positions` (x, y, z per vertex). Every index must name a
// position; indices past the last whole triangle form no cluster.
void BuildClusters(const float* positions, const uint32_t* indices, unsigned long indexCount, SCluster* out);

SFrustum FrustumOf(const float projection[16], const float modelView[16]);

// True only when the box lies wholly outside one of the planes, with a
// margin well above the rounding of OpenGL's own float transform: a cluster
// skipped on this answer would have drawn no pixel. (Near the far plane the
// two rows nearly cancel, so a box is skipped there only when it lies far
// beyond it.)
bool OutsideFrustum(const SFrustum& frustum, const SCluster& cluster);

// The runs of visible clusters, neighbours merged: run k starts at index
// pFirst[k] and holds pCount[k] indices. Both arrays hold `clusterCount`
// entries; returns the number of runs.
size_t VisibleRuns(const SCluster* clusters, size_t clusterCount, const SFrustum& frustum, uint32_t* pFirst,
                   uint32_t* pCount);

#endif
