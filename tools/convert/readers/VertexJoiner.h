// The joining of identical vertices shared by the converter's own readers
// (PLY, OBJ, STL), and the library's split of a quad, which they all follow
// to give the triangles the library gives.
#ifndef VANTREL_VERTEXJOINER_H
#define VANTREL_VERTEXJOINER_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Config.h"

// A hash table of vertex indices: the caller keeps the vertices, the table
// finds the one equal to a new vertex. A slot holds the top half of the
// vertex's hash and its index + 1; the slot's place comes from that top half
// too, so the table grows without looking at a vertex again, and most probes
// are settled by the slot alone. It grows with the vertices kept, and stays
// small enough for the processor's caches when most repeat.
class CVertexJoiner {
 public:
  CVertexJoiner() : vSlots(1024, 0), uMask(1023) {}

  // The index of the vertex with `hash` for which same(index) holds; when
  // there is none, `next` is entered (the caller then adds that vertex) and
  // `added` is set.
  template <class FSame>
  uint32_t Join(uint64_t hash, uint32_t next, FSame same, bool& added) {
    const uint64_t tag = hash & kTagBits;
    size_t s = Place(tag);
    for (;; s = (s + 1) & uMask) {
      const uint64_t slot = vSlots[s];
      if (slot == 0) break;
      const uint32_t index = (uint32_t)(slot - 1);
      if ((slot & kTagBits) == tag && same(index)) {
        added = false;
        return index;
      }
    }
    vSlots[s] = tag | (next + 1ull);
    if (4 * (size_t)(++uCount) > 3 * vSlots.size()) Grow();  // at most three quarters full
    added = true;
    return next;
  }

  // Starts loading the slot a vertex with `hash` is looked for at first, so
  // that a later Join on it need not wait for memory.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&vSlots[Place(hash & kTagBits)]); }

  // A hash of `count` floats, the same for 0 and -0 (the caller adds 0.0f).
  static uint64_t Hash(const float* k, int count) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
      uint32_t b;
      std::memcpy(&b, &k[i], 4);
      h = (h ^ (h >> 29) ^ b) * 0xBF58476D1CE4E5B9ull;
    }
    h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
  }

 private:
  size_t Place(uint64_t tag) const { return (size_t)(tag >> 32) & uMask; }

  // Twice the slots, every entry placed again from its tag.
  void Grow() {
    std::vector<uint64_t> old(2 * vSlots.size(), 0);
    old.swap(vSlots);
    uMask = vSlots.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t s = Place(slot & kTagBits);
      while (vSlots[s] != 0) s = (s + 1) & uMask;
      vSlots[s] = slot;
    }
  }

  static const uint64_t kTagBits = 0xffffffff00000000ull;
  std::vector<uint64_t> vSlots;  // 0 when empty, else the hash's top half and the index + 1
  size_t uMask;
  size_t uCount = 0;
};

// The vertices met lately, in a table small enough for the processor's
// caches, looked in before a joiner's large table: in most meshes a vertex
// comes again a few faces after it first came. A slot holds the top half of
// a vertex's hash and its index + 1.
class CRecentVertices {
 public:
  void Clear() { std::fill(vSlots.begin(), vSlots.end(), 0); }

  // Whether the vertex last remembered in `hash`'s slot has that hash's top
  // half and same(its index) holds; its index in `index` then.
  template <class FSame>
  bool Find(uint64_t hash, FSame same, uint32_t& index) const {
    const uint64_t slot = vSlots[hash & (kSlots - 1)];
    if (slot == 0 || (uint32_t)(slot >> 32) != (uint32_t)(hash >> 32)) return false;
    index = (uint32_t)(slot - 1);
    return same(index);
  }

  void Remember(uint64_t hash, uint32_t index) {
    vSlots[hash & (kSlots - 1)] = (hash & 0xffffffff00000000ull) | (index + 1ull);
  }

 private:
  static const size_t kSlots = 4096;
  std::vector<uint64_t> vSlots = std::vector<uint64_t>(kSlots, 0);
};

// The library's split of a quad a, b, c, d: from its concave corner if it
// has one (the two angles beside the diagonal there add up to more than
// half a turn), otherwise from its first corner. Returns that corner (0-3);
// the triangles are (s, s+1, s+2) and (s, s+2, s+3), corners counted round.
inline int QuadSplitCorner(const float* const corner[4]) {
  auto unit = [](const float* from, const float* to, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = to[k] - from[k];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int k = 0; k < 3; ++k) out[k] /= length;
  };
  auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  for (int i = 0; i < 4; ++i) {
    float left[3], diagonal[3], right[3];
    unit(corner[i], corner[(i + 3) % 4], left);
    unit(corner[i], corner[(i + 2) % 4], diagonal);
    unit(corner[i], corner[(i + 1) % 4], right);
    if (std::acos(dot(left, diagonal)) + std::acos(dot(right, diagonal)) > (float)kPi) return i;
  }
  return 0;
}

#endif
