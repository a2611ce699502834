// How far apart a point cloud's points lie: the size its points are drawn at.
#ifndef VANTREL_POINTSPACING_H
#define VANTREL_POINTSPACING_H

#include <cstdint>

#include "Vectors.h"

// The mean distance from a point to its nearest other point, over up to
// `sample` points spread evenly through the cloud (points at the same place
// count as one); 0 when no point has a neighbour (a single point).
double PointSpacing(const Vector3f* points, uint64_t count, unsigned sample);

#endif
