// STL files read without the model library, binary and text, giving what the
// library gives: one mesh per solid (a binary file is one), its corners
// joined where position (and colour) are equal, in file order. A binary file
// is one whose size is 84 bytes and 50 per facet its header counts; a text
// file starts with "solid" and has no byte above 127 in its first 500, as the
// library decides. Facet colours follow the library: a facet whose attribute
// word has its top bit set takes the colour in its other 15 bits (red in the
// high five bits, or in the low five after a "COLOR=" header, whose four
// bytes give the other facets' colour); without it they are a grey of 0.6.
#include <assimp/material.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Config.h"
#include "Slices.h"
#include "OwnLooks.h"
#include "NumberWord.h"
#include "Readers.h"
#include "Progress.h"
#include "VertexJoiner.h"

namespace {

// The corners of one mesh joined as they come, into the mesh being built:
// by position alone, a vertex keeping the colour of its first corner, as the
// library joins them.
class CStlMeshBuilder {
 public:
  explicit CStlMeshBuilder(SWorldMesh& out) : rOut(out) {}

  void StartMesh() {
    uFirst = rOut.vVertices.size() / 3;
    cJoiner = CVertexJoiner();
    cRecent.Clear();
  }

  // Colours (RGBA bytes) from now on: the vertices so far get `fallback`.
  void StartColours(const uint8_t fallback[4]) {
    for (size_t v = 0; v < rOut.vVertices.size() / 3; ++v)
      rOut.vColours.insert(rOut.vColours.end(), fallback, fallback + 4);
    bColours = true;
  }

  bool HasColours() const { return bColours; }

  void Corner(const float p[3], const uint8_t* rgba) {
    const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    JoinedCorner(key, CVertexJoiner::Hash(key, 3), rgba);
  }

  void Prefetch(uint64_t hash) const { cJoiner.Prefetch(hash); }

  // A corner whose position has -0 made 0 already, with its hash. The
  // vertices met lately are looked for first, in a small table the caches
  // hold: a vertex is mostly met again a few facets after the first time.
  void JoinedCorner(const float key[3], uint64_t hash, const uint8_t* rgba) {
    uint32_t index;
    const auto same = [&](uint32_t i) {
      return std::memcmp(&rOut.vVertices[3 * (size_t)i], key, 3 * sizeof(float)) == 0;
    };
    if (!cRecent.Find(hash, same, index)) {
      index = Join(key, hash, rgba);
      cRecent.Remember(hash, index);
    }
    rOut.vIndices.push_back(index);
    ++qwCorners;
  }

  uint64_t qwCorners = 0;

  // How many corners ahead of the join their slots are asked for: the table
  // is far larger than the processor's caches, and waiting for each slot was
  // most of the join's time.
  static const size_t kJoinLookAhead = 16;

 private:
  // The mesh's index of the vertex at `key`, added (with `rgba`) if new.
  uint32_t Join(const float key[3], uint64_t hash, const uint8_t* rgba) {
    const size_t count = rOut.vVertices.size() / 3;
    bool added;
    const uint32_t index = cJoiner.Join(
        hash, (uint32_t)(count - uFirst),
        [&](uint32_t i) {
          return std::memcmp(&rOut.vVertices[3 * (uFirst + i)], key, 3 * sizeof(float)) == 0;
        },
        added);
    if (added) {
      rOut.vVertices.insert(rOut.vVertices.end(), key, key + 3);
      if (bColours) rOut.vColours.insert(rOut.vColours.end(), rgba, rgba + 4);
    }
    return (uint32_t)uFirst + index;
  }

  SWorldMesh& rOut;
  size_t uFirst = 0;
  CVertexJoiner cJoiner;
  CRecentVertices cRecent;  // of the mesh being built, by their index in the whole
  bool bColours = false;
};

float LoadFloat(const unsigned char* b) {
  float v;
  std::memcpy(&v, b, 4);
  return v;
}

uint32_t LoadWord(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }

// The header's "COLOR=" and the four bytes after it, when it has them.
bool HeaderColour(const unsigned char header[84], float colour[4]) {
  for (size_t i = 0; i + 6 <= 80; ++i)
    if (std::memcmp(header + i, "COLOR=", 6) == 0) {
      for (int k = 0; k < 4; ++k) colour[k] = header[i + 6 + k] / 255.0f;
      return true;
    }
  return false;
}

// A facet's 15-bit colour: five bits a channel, red high unless `lowRed`.
void FacetColour(uint16_t word, bool lowRed, uint8_t rgba[4]) {
  const float low = (word & 31) / 31.0f, mid = ((word >> 5) & 31) / 31.0f, high = ((word >> 10) & 31) / 31.0f;
  rgba[0] = UnitColourByte(lowRed ? low : high);
  rgba[1] = UnitColourByte(mid);
  rgba[2] = UnitColourByte(lowRed ? high : low);
  rgba[3] = UnitColourByte(1.0f);
}

// What a binary file's facets are coloured by.
struct SStlColours {
  uint8_t cFallback[4];  // a facet without a colour of its own
  bool bLowRed;          // the header's "COLOR=": red in a colour's low bits
};

// A block of a binary file's facets as read, with every corner's key (its
// position, -0 made 0) and hash; room for no more than the file has.
struct SFacetBlock {
  std::vector<unsigned char> vBytes;
  std::vector<float> vKeys;
  std::vector<uint64_t> vHashes;
  size_t uFacets = 0;
  bool bRead = false;
};

// Reads the facets from `first` on (as many as a block holds) into `block`,
// and makes their corners' keys and hashes.
void ReadFacetBlock(const CModelBytes& bytes, uint64_t first, uint64_t facets, SFacetBlock& block) {
  const size_t n = (size_t)std::min<uint64_t>(kStlFacetsPerRead, facets - first);
  if (block.vBytes.size() < 50 * n) {
    block.vBytes.resize(50 * n);
    block.vKeys.resize(9 * n);
    block.vHashes.resize(3 * n);
  }
  block.uFacets = n;
  block.bRead = bytes.ReadAt(84 + 50 * first, block.vBytes.data(), 50 * n) == 50 * n;
  if (!block.bRead) return;
  for (size_t c = 0; c < 3 * n; ++c) {
    const unsigned char* at = &block.vBytes[50 * (c / 3) + 12 + 12 * (c % 3)];
    for (int k = 0; k < 3; ++k) block.vKeys[3 * c + k] = LoadFloat(at + 4 * k) + 0.0f;
    block.vHashes[c] = CVertexJoiner::Hash(&block.vKeys[3 * c], 3);
  }
}

// A block's facets joined into `builder` in order, each table slot asked
// for some corners before its join.
void JoinFacetBlock(const SFacetBlock& block, const SStlColours& colours, CStlMeshBuilder& builder) {
  const size_t ahead = CStlMeshBuilder::kJoinLookAhead, corners = 3 * block.uFacets;
  for (size_t c = 0; c < std::min(ahead, corners); ++c) builder.Prefetch(block.vHashes[c]);
  for (size_t f = 0; f < block.uFacets; ++f) {
    const unsigned char* at = &block.vBytes[50 * f];
    const uint16_t word = (uint16_t)(at[48] | at[49] << 8);
    uint8_t rgba[4];
    std::memcpy(rgba, colours.cFallback, sizeof rgba);
    if (word & 0x8000) {
      if (!builder.HasColours()) builder.StartColours(colours.cFallback);
      FacetColour(word, colours.bLowRed, rgba);
    }
    for (size_t c = 3 * f; c < 3 * f + 3; ++c) {
      if (c + ahead < corners) builder.Prefetch(block.vHashes[c + ahead]);
      builder.JoinedCorner(&block.vKeys[3 * c], block.vHashes[c], rgba);
    }
  }
}

// A binary file's facets joined into `builder`, the import's progress
// reported as they go. The next block is read and hashed on a thread of its
// own while this one joins the last (the join is a single core's work).
// False if the file could not be read.
bool JoinFacets(const CModelBytes& bytes, uint64_t facets, const SStlColours& colours,
                CStlMeshBuilder& builder) {
  SFacetBlock blocks[2];
  ReadFacetBlock(bytes, 0, facets, blocks[0]);
  for (uint64_t done = 0, k = 0; done < facets; ++k) {
    const SFacetBlock& block = blocks[k % 2];
    SFacetBlock& next = blocks[(k + 1) % 2];
    if (!block.bRead) return false;
    const uint64_t after = done + block.uFacets;
    std::thread reading;
    if (after < facets) reading = StartBeside([&] { ReadFacetBlock(bytes, after, facets, next); });
    JoinFacetBlock(block, colours, builder);
    if (reading.joinable()) reading.join();
    done = after;
    ReportImportProgress(84 + 50 * done, bytes.Size());
  }
  return true;
}

int ReadBinary(const std::string& path, const CModelBytes& bytes, uint32_t facets, SWorldMesh& out,
               std::string& error) {
  unsigned char header[84];
  float fallback[4] = {0.6f, 0.6f, 0.6f, 0.6f};
  SStlColours colours;
  CStlMeshBuilder builder(out);
  builder.StartMesh();
  out.vIndices.reserve(3 * (size_t)facets);
  if (bytes.ReadAt(0, header, 84) == 84) {
    colours.bLowRed = HeaderColour(header, fallback);
    for (int k = 0; k < 4; ++k) colours.cFallback[k] = UnitColourByte(fallback[k]);
    if (JoinFacets(bytes, facets, colours, builder)) {
      out.qwFileVertices = builder.qwCorners;
      out.bPositionsOnce = true;  // one mesh, joined by position alone
      return 1;
    }
  }
  error = path + ": cannot read the model: the file cannot be read to its end";
  return 0;
}

// ---- text ----

enum EStlToken : uint8_t { kSolid, kFacet, kVertex, kEndSolid };

struct SStlPart {
  std::vector<uint8_t> vTokens;
  std::vector<float> vNumbers;  // three per vertex
  bool bNotMine = false;
};

// Three numbers and nothing after them.
bool ThreeNumbers(const char* at, const char* last, float out[3]) {
  for (int k = 0; k < 3; ++k) {
    while (at < last && IsBlank(*at)) ++at;
    const char* end = at;
    while (end < last && !IsBlank(*end)) ++end;
    if (!NumberWord(at, end, out[k])) return false;
    at = end;
  }
  while (at < last && IsBlank(*at)) ++at;
  return at == last;
}

void ParseStlLine(const char* at, const char* last, SStlPart& part) {
  while (at < last && IsBlank(*at)) ++at;
  if (at == last) return;
  const char* end = at;
  while (end < last && !IsBlank(*end)) ++end;
  const std::string key(at, end);
  float n[3];
  if (key == "vertex") {
    if (!ThreeNumbers(end, last, n)) part.bNotMine = true;
    part.vTokens.push_back(kVertex);
    part.vNumbers.insert(part.vNumbers.end(), n, n + 3);
  } else if (key == "facet") {
    while (end < last && IsBlank(*end)) ++end;
    if ((size_t)(last - end) < 6 || std::memcmp(end, "normal", 6) != 0 || !ThreeNumbers(end + 6, last, n))
      part.bNotMine = true;
    part.vTokens.push_back(kFacet);
  } else if (key == "solid") {
    part.vTokens.push_back(kSolid);
  } else if (key == "endsolid") {
    part.vTokens.push_back(kEndSolid);
  } else if (key != "outer" && key != "endloop" && key != "endfacet") {
    part.bNotMine = true;
  }
}

void ParseStlPart(const char* first, const char* last, SStlPart& part) {
  part = SStlPart();
  while (first < last && !part.bNotMine) {
    const char* nl = (const char*)std::memchr(first, '\n', (size_t)(last - first));
    const char* stop = nl ? nl : last;
    ParseStlLine(first, stop, part);
    first = stop + 1;
  }
}

// The tokens in file order: solids of facets of three vertices each.
class CStlTextBuilder {
 public:
  explicit CStlTextBuilder(SWorldMesh& out) : cMesh(out) {}

  bool Merge(const SStlPart& part) {
    if (part.bNotMine) return HandOver();
    const float* numbers = part.vNumbers.data();
    for (uint8_t token : part.vTokens) {
      if (token == kVertex) {
        if (!bInSolid || iFacetCorners < 0 || iFacetCorners == 3) return HandOver();
        cMesh.Corner(numbers, nullptr);
        numbers += 3;
        ++iFacetCorners;
        continue;
      }
      if (iFacetCorners >= 0 && iFacetCorners != 3) return HandOver();
      iFacetCorners = -1;
      if (token == kFacet) {
        if (!bInSolid) return HandOver();
        iFacetCorners = 0;
      } else if (token == kSolid) {
        if (bInSolid) return HandOver();
        bInSolid = true;
        cMesh.StartMesh();
      } else {
        if (!bInSolid) return HandOver();
        bInSolid = false;
      }
    }
    return true;
  }

  // A file may end without endsolid, as the library allows; not inside a facet.
  bool Complete() const { return !bHandOver && (iFacetCorners < 0 || iFacetCorners == 3); }

  bool bHandOver = false;
  CStlMeshBuilder cMesh;

 private:
  bool HandOver() {
    bHandOver = true;
    return false;
  }

  bool bInSolid = false;
  int iFacetCorners = -1;  // the facet's vertices so far; -1 outside a facet
};

int ReadText(const std::string& path, const CModelBytes& bytes, SWorldMesh& out, bool& handOver,
             std::string& error) {
  const unsigned threads = ParseThreads();
  std::vector<SStlPart> parts(threads);
  CStlTextBuilder builder(out);
  std::string why;
  const int read = ParseTextInParts(
      bytes, threads,
      [&](unsigned p, const char* first, const char* last) { ParseStlPart(first, last, parts[p]); },
      [&](unsigned p, uint64_t) { return builder.Merge(parts[p]); }, why);
  if (!read) {
    error = path + ": " + why;
    return 0;
  }
  if (!builder.Complete()) {
    handOver = true;
    return 0;
  }
  out.qwFileVertices = builder.cMesh.qwCorners;
  return 1;
}

bool IsBinaryStl(const CModelBytes& bytes, uint32_t& facets) {
  unsigned char count[4];
  if (bytes.Size() < 84 || bytes.ReadAt(80, count, 4) != 4) return false;
  facets = LoadWord(count);
  return 84 + 50 * (uint64_t)facets == bytes.Size();
}

bool IsTextStl(const CModelBytes& bytes) {
  unsigned char head[512];
  const size_t got = bytes.ReadAt(0, head, sizeof head);
  size_t at = 0;
  while (at < got && (IsBlank((char)head[at]) || head[at] == '\n')) ++at;
  if (at + 5 >= got || std::memcmp(head + at, "solid", 5) != 0) return false;
  if (bytes.Size() < 500) return true;
  for (size_t i = at; i < at + 500 && i < got; ++i)
    if (head[i] > 127) return false;
  return true;
}

}  // namespace

int ReadStl(const std::string& path, const CModelBytes& bytes, SWorldMesh& mesh, bool& handOver,
            std::string& error) {
  handOver = false;
  SWorldMesh out;
  uint32_t facets = 0;
  int read;
  if (IsBinaryStl(bytes, facets)) {
    read = ReadBinary(path, bytes, facets, out, error);
  } else if (IsTextStl(bytes)) {
    read = ReadText(path, bytes, out, handOver, error);
  } else {
    const uint64_t claimed = bytes.Size() >= 84 ? 84 + 50 * (uint64_t)facets : 84;
    error = path + ": cannot read the model: neither text starting with \"solid\" nor a binary STL (" +
            std::to_string(facets) + " facets need " + std::to_string(claimed) + " bytes, the file has " +
            std::to_string(bytes.Size()) + ")";
    return 0;
  }
  if (!read) return 0;
  if (out.vIndices.empty()) {
    error = path + ": the model has no triangles";
    return 0;
  }
  std::string why;
  if (!CheckWorldCounts(out.vVertices.size() / 3, out.vIndices.size() / 3, why)) {
    error = path + ": " + why;
    return 0;
  }
  // The library's one stand-in material, white under the facet colours.
  std::vector<SOwnMaterial> materials(1);
  materials[0].sName = AI_DEFAULT_MATERIAL_NAME;
  std::vector<std::string> notes;
  FindOwnLooks(materials, {{0, out.vIndices.size() / 3}}, path, *NoFiles(), out, notes);
  mesh = std::move(out);
  return 1;
}
