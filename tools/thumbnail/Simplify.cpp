// A large model made lighter for its thumbnail: its vertices are merged in a
// grid whose cells are smaller than half a pixel of the thumbnail (vertex
// clustering), and the triangles that collapse are dropped. What a thumbnail
// shows does not change; the viewer then shades, draws and shadows a fraction
// of the triangles, in a fraction of the memory.
//
// The viewer gives vertex j the texture coordinates (j mod 2, j mod 3), and
// the converter lays a model out so that each vertex's place says which part
// of the texture it samples (a flat model's vertices sit at multiples of 6,
// where the texture holds its colour). A merged vertex keeps its place mod 6:
// vertices are merged only with those of the same place mod 6, and each
// merged vertex is written six times, the one used at its place mod 6.
#include <cmath>
#include <cstring>
#include <new>

#include "Config.h"
#include "OutputFile.h"
#include "Thumbnail.h"
#include "WholeFile.h"
#include "WorldFile.h"

namespace {

// Bits of each axis's cell number in a cell's key; the place mod 6 above them.
const int kCellBits = 20;
const int kPlaces = 6;
const uint32_t kUnmerged = ~0u;
const uint64_t kEmpty = ~0ull;

// Cells to vertex numbers: open addressing on the cells' keys, grown at half full.
class CCellTable {
 public:
  explicit CCellTable(size_t capacity) : vKeys(capacity, kEmpty), vValues(capacity) {}
  // The vertex number of `key`'s cell; `next` (and true in `added`) when new.
  uint32_t Find(uint64_t key, uint32_t next, bool& added) {
    if (2 * (iUsed + 1) > vKeys.size()) Grow();
    size_t at = Slot(key);
    while (vKeys[at] != kEmpty && vKeys[at] != key) at = (at + 1) & (vKeys.size() - 1);
    added = vKeys[at] == kEmpty;
    if (added) {
      vKeys[at] = key;
      vValues[at] = next;
      ++iUsed;
    }
    return vValues[at];
  }

 private:
  size_t Slot(uint64_t key) const {
    return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 20) & (vKeys.size() - 1);
  }
  void Grow() {
    CCellTable bigger(vKeys.size() * 2);
    bool added;
    for (size_t i = 0; i < vKeys.size(); ++i)
      if (vKeys[i] != kEmpty) bigger.Find(vKeys[i], vValues[i], added);
    vKeys.swap(bigger.vKeys);
    vValues.swap(bigger.vValues);
  }
  std::vector<uint64_t> vKeys;
  std::vector<uint32_t> vValues;
  size_t iUsed = 0;
};

struct SGrid {
  float fMin[3];
  double dCell;
};

SGrid GridFor(const SWorldView& w, int side) {
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int32_t v = 0; v < w.iVertexCount; ++v)
    for (int k = 0; k < 3; ++k) {
      const float x = ReadWorldFloat(w.pVertices + 12 * (size_t)v + 4 * k);
      lo[k] = std::fmin(lo[k], x);
      hi[k] = std::fmax(hi[k], x);
    }
  double extent = 0;
  for (int k = 0; k < 3; ++k) extent = std::fmax(extent, (double)hi[k] - lo[k]);
  const double cells = kThumbnailCellsPerPixel * side;
  return {{lo[0], lo[1], lo[2]}, extent > 0 ? extent / cells : 1.0};
}

uint64_t CellKey(const SGrid& grid, const unsigned char* vertex, uint32_t place) {
  uint64_t key = (uint64_t)place << (3 * kCellBits);
  for (int k = 0; k < 3; ++k) {
    const double at = ((double)ReadWorldFloat(vertex + 4 * k) - grid.fMin[k]) / grid.dCell;
    const uint64_t cell = (uint64_t)std::fmin(std::fmax(at, 0.0), (double)((1 << kCellBits) - 1));
    key |= cell << (kCellBits * k);
  }
  return key;
}

// The merged mesh: for each cell and place mod 6 in use, one vertex (the
// first one met), written at all six places of its block.
// Returns false, part way, once `stop` is set.
bool Cluster(const SWorldView& w, int side, const volatile sig_atomic_t& stop, std::vector<float>& vertices,
             std::vector<uint32_t>& indices) {
  const SGrid grid = GridFor(w, side);
  CCellTable cells(1u << 20);
  std::vector<uint32_t> merged(w.iVertexCount, kUnmerged);
  const auto mergedIndex = [&](uint32_t v) {
    if (merged[v] != kUnmerged) return merged[v];
    const unsigned char* p = w.pVertices + 12 * (size_t)v;
    const uint32_t place = v % kPlaces;
    bool added;
    const uint32_t block =
        cells.Find(CellKey(grid, p, place), (uint32_t)(vertices.size() / (3 * kPlaces)), added);
    if (added)
      for (int copy = 0; copy < kPlaces; ++copy)
        for (int k = 0; k < 3; ++k) vertices.push_back(ReadWorldFloat(p + 4 * k));
    return merged[v] = block * kPlaces + place;
  };
  for (int32_t t = 0; t < w.iTriangleCount; ++t) {
    if (stop) return false;
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = mergedIndex(ReadWorldUint(w.pIndices + 12 * (size_t)t + 4 * k));
    if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) indices.insert(indices.end(), c, c + 3);
  }
  return true;
}

}  // namespace

int SimplifyForThumbnail(const std::string& path, int side, uint64_t budget,
                         const volatile sig_atomic_t& stop, std::string& error) {
  SWholeFile file;
  if (!ReadWholeFile(path, file, error)) return 0;
  SWorldView w;
  if (!ParseWorld(file.pBytes.get(), file.qwSize, w, error)) {
    error = path + ": " + error;
    return 0;
  }
  // Small enough as it is; or texture coordinates of its own, which merged
  // vertices would not keep.
  if ((uint64_t)w.iTriangleCount <= budget || w.dwNumTVerts > 0) return 1;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  try {
    if (!Cluster(w, side, stop, vertices, indices)) {
      error = path + ": stopped while it was being made lighter";
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 1;  // no room to merge: the model is drawn as it is
  }
  if (indices.empty()) return 1;
  file.pBytes.reset();
  return WriteFileAtomically(path, EncodeWorld(vertices, indices), error);
}
