// A point cloud's spacing, found without a search structure over every
// point: the sample's points are spread over a grid of cells, each cell
// listing the sample points whose neighbourhood (the 27 cells round theirs)
// it lies in, and one pass over the cloud looks each point's cell up. A
// neighbour closer than a cell's width is then surely found; the cells
// grow until most of the sample has one.
#include "PointSpacing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Slices.h"

namespace {

struct SGrid {
  Vector3f sOrigin;
  double fCell;
  uint64_t Key(int64_t x, int64_t y, int64_t z) const {
    const uint64_t mask = (1u << 21) - 1;
    return ((uint64_t)x & mask) | ((uint64_t)y & mask) << 21 | ((uint64_t)z & mask) << 42;
  }
  int64_t Cell(float v, float origin) const { return (int64_t)std::floor(((double)v - origin) / fCell); }
};

double Distance2(const Vector3f& a, const Vector3f& b) {
  const double dx = (double)a.x - b.x, dy = (double)a.y - b.y, dz = (double)a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Each sample point's squared distance to its nearest other point within
// the neighbourhood of its cell (infinite when none is there).
std::vector<double> NearestInCells(const Vector3f* points, uint64_t count,
                                   const std::vector<uint64_t>& sample, const SGrid& grid) {
  std::unordered_map<uint64_t, std::vector<uint32_t>> near;
  for (uint32_t k = 0; k < sample.size(); ++k) {
    const Vector3f& p = points[sample[k]];
    const int64_t cx = grid.Cell(p.x, grid.sOrigin.x), cy = grid.Cell(p.y, grid.sOrigin.y),
                  cz = grid.Cell(p.z, grid.sOrigin.z);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) near[grid.Key(cx + dx, cy + dy, cz + dz)].push_back(k);
  }
  std::vector<double> best(sample.size(), INFINITY);
  std::mutex merging;
  InSlices((unsigned long)count, [&](unsigned long begin, unsigned long end) {
    std::vector<double> own(sample.size(), INFINITY);
    for (uint64_t i = begin; i < end; ++i) {
      const Vector3f& p = points[i];
      const auto cell = near.find(grid.Key(grid.Cell(p.x, grid.sOrigin.x), grid.Cell(p.y, grid.sOrigin.y),
                                           grid.Cell(p.z, grid.sOrigin.z)));
      if (cell == near.end()) continue;
      for (uint32_t k : cell->second) {
        const double d = Distance2(p, points[sample[k]]);
        if (d > 0 && d < own[k]) own[k] = d;  // the point itself, or one at its place, is no neighbour
      }
    }
    std::lock_guard<std::mutex> lock(merging);
    for (size_t k = 0; k < best.size(); ++k) best[k] = std::min(best[k], own[k]);
  });
  return best;
}

}  // namespace

double PointSpacing(const Vector3f* points, uint64_t count, unsigned sampleSize) {
  if (count < 2 || sampleSize == 0) return 0;
  Vector3f lo = points[0], hi = points[0];
  for (uint64_t i = 1; i < count; ++i) {
    lo = Vector3f(std::min(lo.x, points[i].x), std::min(lo.y, points[i].y), std::min(lo.z, points[i].z));
    hi = Vector3f(std::max(hi.x, points[i].x), std::max(hi.y, points[i].y), std::max(hi.z, points[i].z));
  }
  const double diagonal = std::sqrt(Distance2(lo, hi));
  if (!(diagonal > 0)) return 0;
  const uint64_t n = std::min<uint64_t>(sampleSize, count);
  std::vector<uint64_t> sample;
  for (uint64_t k = 0; k < n; ++k) sample.push_back(k * count / n);
  // Points on a surface lie about diagonal / sqrt(count) apart: the first
  // cells are a few times that, and grow fourfold while most sample points
  // find no neighbour within one.
  SGrid grid{lo, 4 * diagonal / std::sqrt((double)count)};
  std::vector<double> best;
  for (int round = 0; round < 8; ++round, grid.fCell *= 4) {
    best = NearestInCells(points, count, sample, grid);
    const uint64_t found = (uint64_t)std::count_if(best.begin(), best.end(),
                                                   [&](double d) { return d < grid.fCell * grid.fCell; });
    if (2 * found >= n || grid.fCell > diagonal) break;
  }
  double sum = 0;
  uint64_t found = 0;
  for (double d : best)
    if (std::isfinite(d)) sum += std::sqrt(d), ++found;
  return found ? sum / (double)found : 0;
}
