// The importing process's answer on the wire, and the checks of the mesh it
// carries. The mesh's fields are listed once, in TransferMeshFields, for
// both directions.
#include "MeshTransfer.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "ByteSize.h"
#include "Import.h"
#include "Placement.h"
#include "Slices.h"
#include "WholeFile.h"
#include "Writers.h"

namespace {

// ReceiveImportResult compares this first value against the constant, so bytes from anything but a
// sender here are told apart as "the answer is not one".
const uint32_t kMagic = 0x56434d31;                     // "VCM1"
const uint64_t kMaxArrayElements = 3ull * 0x7fffffffu;  // beyond any World.obj section
// The writer cuts a longer text to this many bytes, and the reader refuses any size above it, so a
// 70000-byte error arrives as its first 65536 bytes.
const uint32_t kMaxTextBytes = 1 << 16;
// Caps both the notes and the files used: SendImportResult and TransferResult drop any beyond it
// before sending, and the reader refuses a count above it.
const uint32_t kMaxNotes = 1000;

// Every field of SWorldMesh, in one order for sending and receiving.
template <class FChannel>
int TransferMeshFields(FChannel& channel, SWorldMesh& mesh) {
  // One template drives CPipeWriter and CPipeReader alike, so both ends walk the fields in the
  // same order; a field added to SWorldMesh must be added here or it never crosses the pipe. The
  // && stops at the first field that fails.
  return channel.Array(mesh.vVertices) && channel.Array(mesh.vIndices) && channel.Array(mesh.vTexCoords) &&
         channel.Array(mesh.vNormals) && channel.Array(mesh.vTexCoords1) && channel.Array(mesh.vTangents) &&
         channel.Value(mesh.fColour) && channel.Flag(mesh.bColourFound) &&
         channel.Value(mesh.qwFileVertices) && channel.Value(mesh.iFileUp) && channel.Array(mesh.vColours) &&
         channel.Array(mesh.vTriangleMaterials) && channel.Array(mesh.vMaterials) &&
         channel.Array(mesh.vTextures) && channel.Array(mesh.vTexturePixels) &&
         channel.Flag(mesh.bPositionsOnce);
}

// What both ends of the pipe do alike: a plain value sent or taken as its
// bytes, through the end's own Bytes.
template <class TEnd>
class CPipeEnd {
 public:
  // The static_cast reaches the derived end's Bytes, so one Value serves both directions; the
  // assertion keeps types that hold pointers, such as std::string, out of a raw byte copy.
  template <class T>
  int Value(T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain data only");
    return static_cast<TEnd*>(this)->Bytes(&value, sizeof value);
  }
};

class CPipeWriter : public CPipeEnd<CPipeWriter> {
 public:
  explicit CPipeWriter(int fd) : iFd(fd) {}

  int Bytes(const void* data, size_t size) { return WriteWhole(iFd, data, size); }

  template <class T>
  int Array(std::vector<T>& values) {
    // An array goes as a 64-bit count and then its elements' raw bytes; an empty vector sends only
    // the count.
    uint64_t count = values.size();
    return Value(count) && Bytes(values.data(), count * sizeof(T));
  }

  int Flag(bool& flag) {
    // A bool goes as exactly 0 or 1, since CPipeReader::Flag refuses any other byte.
    uint8_t byte = flag ? 1 : 0;
    return Value(byte);
  }

  int Text(std::string& text) {
    uint32_t size = (uint32_t)std::min<size_t>(text.size(), kMaxTextBytes);
    return Value(size) && Bytes(text.data(), size);
  }

 private:
  int iFd;
};

class CPipeReader : public CPipeEnd<CPipeReader> {
 public:
  // Keeps references to the caller's error string and callback, which must outlive the reader; in
  // ReceiveImportResult both do.
  CPipeReader(int fd, int64_t deadline, std::string& error, const std::function<void()>& whileWaiting)
      : iFd(fd), qwDeadline(deadline), sError(error), fWhileWaiting(whileWaiting) {}

  // Set only by WaitForData, so ReceiveImportResult can tell a deadline passed from an answer that
  // broke.
  bool bTimedOut = false;

  // Reads until `size` bytes have arrived, checking the deadline before each read; a short read
  // advances and goes on. A read of 0 means the writing end closed, as when the child died
  // mid-answer.
  int Bytes(void* data, size_t size) {
    char* at = (char*)data;
    while (size > 0) {
      if (!WaitForData()) return 0;
      const ssize_t n = read(iFd, at, size);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Broken(n == 0 ? "the answer ends early" : std::strerror(errno));
      at += n;
      size -= (size_t)n;
    }
    return 1;
  }

  template <class T>
  int Array(std::vector<T>& values) {
    uint64_t count;
    if (!Value(count)) return 0;
    // The count is checked before any allocation, so a broken count cannot ask for an absurd
    // buffer, and a resize that still fails becomes a message instead of an exception.
    if (count > kMaxArrayElements)
      return Broken("a count of " + std::to_string(count) + " is beyond any model's");
    try {
      values.resize((size_t)count);
    } catch (const std::bad_alloc&) {
      return Broken("not enough memory to take " + std::to_string(count) + " values (" +
                    FormatBytes(count * sizeof(T)) + ")");
    }
    return Bytes(values.data(), count * sizeof(T));
  }

  // A bool travels as one byte, 0 or 1; any other is no bool.
  int Flag(bool& flag) {
    uint8_t byte;
    if (!Value(byte)) return 0;
    if (byte > 1) return Broken("a flag of " + std::to_string(byte));
    flag = byte == 1;
    return 1;
  }

  int Text(std::string& text) {
    uint32_t size;
    if (!Value(size)) return 0;
    if (size > kMaxTextBytes) return Broken("a message of " + std::to_string(size) + " bytes");
    text.resize(size);
    return Bytes(&text[0], size);
  }

  // Keeps the first reason only, so the general lines ReceiveImportResult adds afterwards never
  // hide a specific one; returns 0 so callers can return it directly.
  int Broken(const std::string& why) {
    if (sError.empty()) sError = why;
    return 0;
  }

 private:
  // Polls in slices of kConvertProgressPollMs when there is a callback, which runs after each
  // quiet slice, or of a second otherwise, never past the deadline. A hang-up also counts as
  // ready, and the read then reports the early end.
  int WaitForData() {
    for (;;) {
      const int64_t left = qwDeadline - MonotonicMilliseconds();
      if (left <= 0) {
        bTimedOut = true;
        return Broken("out of time");
      }
      struct pollfd p = {iFd, POLLIN, 0};
      const int64_t wait = fWhileWaiting ? kConvertProgressPollMs : 1000;
      const int n = poll(&p, 1, (int)std::min<int64_t>(left, wait));
      if (n > 0) return 1;
      if (n == 0 && fWhileWaiting) fWhileWaiting();
      if (n < 0 && errno != EINTR) return Broken(std::strerror(errno));
    }
  }

  int iFd;
  int64_t qwDeadline;
  std::string& sError;
  const std::function<void()>& fWhileWaiting;
};

// The answer's layout: magic, ok flag, error, notes, the files used, then
// the mesh if ok.
template <class FChannel>
int TransferResult(FChannel& channel, SImportResult& r, uint32_t& magic, uint32_t& noteCount) {
  // `magic` and `noteCount` are taken by reference so that after a failure ReceiveImportResult can
  // see which of them arrived wrong.
  if (!channel.Value(magic) || magic != kMagic) return 0;
  if (!channel.Value(r.iOk) || !channel.Text(r.sError) || !channel.Value(noteCount)) return 0;
  if (noteCount > kMaxNotes) return 0;
  r.vNotes.resize(noteCount);
  for (std::string& note : r.vNotes)
    if (!channel.Text(note)) return 0;
  // On the sending side this clamps the list and drops any files beyond kMaxNotes; on the
  // receiving side the value read replaces it.
  uint32_t usedCount = (uint32_t)std::min<size_t>(r.vUsedFiles.size(), kMaxNotes);
  if (!channel.Value(usedCount) || usedCount > kMaxNotes) return 0;
  r.vUsedFiles.resize(usedCount);
  for (std::string& used : r.vUsedFiles)
    if (!channel.Text(used)) return 0;
  // A failed import sends no mesh, so the answer ends after the files used.
  return !r.iOk || TransferMeshFields(channel, r.sMesh);
}

// On every core: a big model's arrays are checked as they arrive.
bool Finite(const std::vector<float>& values) {
  // The slices run on several threads, so the flag is atomic; each slice collects its own result
  // and writes the flag only when it finds a non-finite value. An empty array is finite.
  std::atomic<bool> finite{true};
  InSlices(values.size(), [&](unsigned long first, unsigned long end) {
    bool all = true;
    for (size_t i = first; i < end; ++i) all &= std::isfinite(values[i]);
    if (!all) finite = false;
  });
  return finite;
}

// Both comparisons fail for NaN, so NaN is out of range here and in Within.
bool Unit(float v) { return v >= 0 && v <= 1; }
bool Within(float v, float most) { return v >= -most && v <= most; }

// What Materials.bin takes (MaterialsFile.cpp's checks), and textures
// among those sent.
bool SoundMaterial(const SMeshMaterial& m, size_t textures) {
  // Bits 0–1 hold the U wrap, bits 2–3 the V wrap and bits 4–5 the alpha mode; any bit outside
  // kMaterialFlagsKnown fails. For example, 0x11 gives wrapU 1, wrapV 0, alpha 1.
  const uint32_t wrapU = m.dwFlags & 3, wrapV = (m.dwFlags >> 2) & 3, alpha = (m.dwFlags >> 4) & 3;
  bool sound = Unit(m.fAlphaCutoff) && (m.dwFlags & ~kMaterialFlagsKnown) == 0 && wrapU <= kWrapMirror &&
               wrapV <= kWrapMirror && alpha <= kAlphaBlend && Unit(m.fMetallic) && Unit(m.fRoughness) &&
               Within(m.fNormalScale, kNormalScaleMax) && Unit(m.fOcclusionStrength);
  for (float c : m.fColour) sound = sound && Unit(c);
  for (float e : m.fEmissive) sound = sound && e >= 0 && e <= kEmissiveMax;
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    const STextureUse& u = m.sUses[slot];
    // A texture index may be -1 or any index below the number of textures sent.
    sound = sound && m.iTextures[slot] >= -1 && m.iTextures[slot] < (int64_t)textures &&
            (u.iTexCoord == 0 || u.iTexCoord == 1);
    for (float v : {u.fOffset[0], u.fOffset[1], u.fScale[0], u.fScale[1], u.fRotation})
      sound = sound && Within(v, kTextureTransformMax);
  }
  return sound;
}

}  // namespace

// The monotonic clock keeps a change to the wall clock from moving a deadline; 5 s and 250000000
// ns give 5250.
int64_t MonotonicMilliseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Clamps the notes in `result` itself, so the count sent matches the notes that follow.
int SendImportResult(int fd, SImportResult& result) {
  CPipeWriter writer(fd);
  uint32_t magic = kMagic;
  uint32_t noteCount = (uint32_t)std::min<size_t>(result.vNotes.size(), kMaxNotes);
  result.vNotes.resize(noteCount);
  return TransferResult(writer, result, magic, noteCount);
}

// Returns kReceiveTimedOut only when the deadline passed; any other failure returns
// kReceiveBroken, with `error` holding the first reason found.
EReceive ReceiveImportResult(int fd, int64_t deadline, SImportResult& result, std::string& error,
                             const std::function<void()>& whileWaiting) {
  CPipeReader reader(fd, deadline, error, whileWaiting);
  uint32_t magic = 0, noteCount = 0;
  if (TransferResult(reader, result, magic, noteCount)) return kReceived;
  if (reader.bTimedOut) return kReceiveTimedOut;
  if (magic != kMagic) reader.Broken("the answer is not one");
  reader.Broken(noteCount > kMaxNotes ? "too many notes" : "the answer is malformed");
  return kReceiveBroken;
}

// The counts are checked before the indices, so the later steps index only within the arrays.
int CheckMesh(const SWorldMesh& mesh, std::string& error) {
  const size_t vertexCount = mesh.vVertices.size() / 3;
  if (mesh.vVertices.size() % 3 || mesh.vIndices.size() % 3) {
    error = "the vertex or index count is not a multiple of 3";
    return 0;
  }
  if (!mesh.vTexCoords.empty() && mesh.vTexCoords.size() != 2 * vertexCount) {
    error = "there are " + std::to_string(mesh.vTexCoords.size() / 2) + " texture vertices for " +
            std::to_string(vertexCount) + " vertices";
    return 0;
  }
  if (!CheckWorldCounts(vertexCount, mesh.vIndices.size() / 3, error)) return 0;
  const std::vector<uint32_t>& indices = mesh.vIndices;
  // FirstInSlices gives the lowest failing index, or the size when there is none; a bad index at 7
  // names triangle 2.
  const size_t bad = FirstInSlices(indices.size(), [&](size_t i) { return indices[i] >= vertexCount; });
  if (bad < indices.size()) {
    error = "triangle " + std::to_string(bad / 3) + " names vertex " + std::to_string(indices[bad]) + " of " +
            std::to_string(vertexCount);
    return 0;
  }
  if (!Finite(mesh.vVertices)) {
    error = "the model has vertex coordinates that are not finite numbers";
    return 0;
  }
  SAxis ignored;
  // An up axis of 0 is accepted without lookup.
  if (mesh.iFileUp != 0 && !FileUpAxis(mesh.iFileUp, ignored)) {
    error = "the file's up axis " + std::to_string(mesh.iFileUp) + " is none of x, y and z";
    return 0;
  }
  for (float c : mesh.fColour)
    if (!(c >= 0.0f && c <= 1.0f)) {
      error = "the model's colour is not three numbers from 0 to 1";
      return 0;
    }
  return CheckLooks(mesh, error);
}

int CheckLooks(const SWorldMesh& mesh, std::string& error) {
  const uint64_t vertices = mesh.vVertices.size() / 3, triangles = mesh.vIndices.size() / 3;
  if (!mesh.vColours.empty() && mesh.vColours.size() != 4 * vertices) {
    error = "there are " + std::to_string(mesh.vColours.size() / 4) + " vertex colours for " +
            std::to_string(vertices) + " vertices";
    return 0;
  }
  if (!mesh.vTriangleMaterials.empty() && mesh.vTriangleMaterials.size() != triangles) {
    error = "there are " + std::to_string(mesh.vTriangleMaterials.size()) + " triangle materials for " +
            std::to_string(triangles) + " triangles";
    return 0;
  }
  // When any triangle names a material, vMaterials must be non-empty, since every index must be
  // below its size.
  for (uint32_t m : mesh.vTriangleMaterials)
    if (m >= mesh.vMaterials.size()) {
      error =
          "a triangle names material " + std::to_string(m) + " of " + std::to_string(mesh.vMaterials.size());
      return 0;
    }
  for (const SMeshMaterial& m : mesh.vMaterials)
    if (!SoundMaterial(m, mesh.vTextures.size())) {
      error = "a material's colour, cutoff, flags, surface or textures are out of range";
      return 0;
    }
  // Each optional per-vertex array with its width: an empty one passes both the count check and
  // Finite.
  const struct {
    const std::vector<float>& vValues;
    size_t uWidth;
    const char* pWhat;
  } surfaces[] = {{mesh.vNormals, 3, "normals"},
                  {mesh.vTexCoords1, 2, "second texture coordinates"},
                  {mesh.vTangents, 4, "tangents"}};
  for (const auto& s : surfaces) {
    if (!s.vValues.empty() && s.vValues.size() != s.uWidth * vertices) {
      error = "there are " + std::to_string(s.vValues.size() / s.uWidth) + " " + s.pWhat + " for " +
              std::to_string(vertices) + " vertices";
      return 0;
    }
    if (!Finite(s.vValues)) {
      error = std::string("the model has ") + s.pWhat + " that are not finite numbers";
      return 0;
    }
  }
  // The offset is checked first so the subtraction cannot wrap, and 4ull makes the
  // four-bytes-per-pixel product 64-bit; a 2 x 2 texture at offset 10 needs at least 26 bytes of
  // pixels.
  for (const SMeshTexture& t : mesh.vTextures)
    if (t.dwWidth == 0 || t.dwHeight == 0 || t.dwWidth > (uint32_t)kMaxImageSide ||
        t.dwHeight > (uint32_t)kMaxImageSide || t.qwOffset > mesh.vTexturePixels.size() ||
        4ull * t.dwWidth * t.dwHeight > mesh.vTexturePixels.size() - t.qwOffset) {
      error = "a texture of " + std::to_string(t.dwWidth) + " x " + std::to_string(t.dwHeight) +
              " does not lie inside the pixels sent";
      return 0;
    }
  return 1;
}
