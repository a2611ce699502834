// Materials.bin: parsing it in memory with every count and offset checked,
// and the one encoder the converter and the tests use.
#include "MaterialsFile.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "Config.h"
#include "WorldFile.h"

namespace {

const uint32_t kMagic = 0x54414d56;  // "VMAT" as read little-endian
const uint32_t kVersion = 1;
const uint32_t kKnownFlags = 0x7f;

const char* const kPrefix = "Materials.bin: ";

std::string Num(uint64_t v) { return std::to_string(v); }

// Walks the buffer front to back; every take is checked against what remains.
class CMaterialsReader {
 public:
  CMaterialsReader(const unsigned char* data, size_t size, std::string& error)
      : pData(data), qwSize(size), qwPos(0), sError(error) {}

  uint64_t Offset() const { return qwPos; }

  bool Take(uint64_t bytes, const char* what, const unsigned char*& at) {
    if (bytes > qwSize - qwPos) {
      sError = kPrefix + std::string(what) + " is cut short at byte " + Num(qwPos) + ": it needs " +
               Num(bytes) + " bytes, the file has " + Num(qwSize - qwPos) + " left";
      return false;
    }
    at = pData + qwPos;
    qwPos += bytes;
    return true;
  }

  bool Word(const char* what, uint32_t& value) {
    const unsigned char* at = nullptr;
    if (!Take(4, what, at)) return false;
    value = ReadWorldUint(at);
    return true;
  }

  bool Float(const char* what, float& value) {
    const unsigned char* at = nullptr;
    if (!Take(4, what, at)) return false;
    value = ReadWorldFloat(at);
    return true;
  }

  // A count no larger than `most`, said with its offset when it is.
  bool Count(const char* what, uint64_t most, uint32_t& value) {
    const uint64_t at = qwPos;
    if (!Word(what, value)) return false;
    if (value <= most) return true;
    return Fail(std::string(what) + " at byte " + Num(at) + " is " + Num(value) + ", more than " + Num(most));
  }

  bool Fail(const std::string& why) {
    sError = kPrefix + why;
    return false;
  }

 private:
  const unsigned char* pData;
  uint64_t qwSize;
  uint64_t qwPos;
  std::string& sError;
};

bool Unit(float v) { return v >= 0.0f && v <= 1.0f; }  // false for NaN too

bool ReadMaterial(CMaterialsReader& r, uint32_t index, SMaterial& m) {
  const uint64_t start = r.Offset();
  const std::string which = "material " + Num(index) + " (byte " + Num(start) + ")";
  for (float& c : m.fColour)
    if (!r.Float("a material's colour", c)) return false;
  if (!r.Float("a material's alpha cutoff", m.fAlphaCutoff)) return false;
  for (float c : m.fColour)
    if (!Unit(c)) return r.Fail(which + " has a colour outside 0 to 1");
  if (!Unit(m.fAlphaCutoff)) return r.Fail(which + " has an alpha cutoff outside 0 to 1");
  uint32_t flags = 0, length = 0;
  if (!r.Word("a material's flags", flags)) return false;
  m.iWrapU = (int)(flags & 3);
  m.iWrapV = (int)((flags >> 2) & 3);
  m.iAlphaMode = (int)((flags >> 4) & 3);
  m.bNearest = (flags >> 6) & 1;
  if ((flags & ~kKnownFlags) || m.iWrapU > kWrapMirror || m.iWrapV > kWrapMirror ||
      m.iAlphaMode > kAlphaBlend)
    return r.Fail(which + " has flags " + Num(flags) + " that mean nothing");
  if (!r.Count("a texture name's length", kMaterialNameMax, length)) return false;
  const unsigned char* name = nullptr;
  if (!r.Take((length + 3) / 4 * 4, "a texture name", name)) return false;
  m.sTexture.assign((const char*)name, length);
  if (length > 0 && !IsMaterialTextureName(m.sTexture))
    return r.Fail(which + " names a texture that is not a PNG file beside World.obj");
  return true;
}

bool ReadRuns(CMaterialsReader& r, uint64_t triangles, SMaterials& out) {
  uint32_t count = 0;
  // A run holds at least one triangle.
  if (!r.Count("the run count", triangles, count)) return false;
  const unsigned char* at = nullptr;
  if (!r.Take(8ull * count, "the run section", at)) return false;
  out.vRuns.resize(count);
  uint64_t covered = 0;
  for (uint32_t k = 0; k < count; ++k) {
    SMaterialRun& run = out.vRuns[k];
    run.dwTriangles = ReadWorldUint(at + 8ull * k);
    run.dwMaterial = ReadWorldUint(at + 8ull * k + 4);
    if (run.dwTriangles == 0) return r.Fail("run " + Num(k) + " holds no triangles");
    if (run.dwMaterial >= out.vMaterials.size())
      return r.Fail("run " + Num(k) + " names material " + Num(run.dwMaterial) + ", but there are only " +
                    Num(out.vMaterials.size()));
    covered += run.dwTriangles;
  }
  if (covered != triangles)
    return r.Fail("the runs cover " + Num(covered) + " triangles, but World.obj has " + Num(triangles));
  return true;
}

bool ReadColours(CMaterialsReader& r, uint64_t texVertices, SMaterials& out) {
  const uint64_t at = r.Offset();
  uint32_t count = 0;
  if (!r.Word("the colour count", count)) return false;
  if (count != 0 && count != texVertices)
    return r.Fail("the colour count at byte " + Num(at) + " is " + Num(count) + ", but World.obj has " +
                  Num(texVertices) + " texture vertices");
  const unsigned char* colours = nullptr;
  if (!r.Take(4ull * count, "the colour section", colours)) return false;
  out.vColours.assign(colours, colours + 4ull * count);
  return true;
}

void PutWord(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back((unsigned char)(value >> (8 * k)));
}

void PutFloat(std::vector<unsigned char>& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutWord(bytes, bits);
}

}  // namespace

bool IsMaterialTextureName(const std::string& name) {
  if (name.size() < 5 || name.size() > kMaterialNameMax || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-')) return false;
  return name.compare(name.size() - 4, 4, ".png") == 0;
}

int ParseMaterials(const unsigned char* data, size_t size, uint64_t triangles, uint64_t texVertices,
                   SMaterials& out, std::string& error) {
  CMaterialsReader r(data, size, error);
  uint32_t magic = 0, version = 0, count = 0;
  if (!r.Word("the file's mark", magic)) return 0;
  if (magic != kMagic) return r.Fail("is not a materials file (it does not start with VMAT)");
  if (!r.Word("the version", version)) return 0;
  if (version != kVersion) return r.Fail("is of version " + Num(version) + "; this viewer reads version 1");
  if (!r.Count("the material count", kMaterialsMax, count)) return 0;
  if (count == 0) return r.Fail("holds no materials");
  SMaterials m;
  // A material takes at least 28 bytes: the count cannot ask for more than the file holds.
  if (28ull * count > size)
    return r.Fail("the material count " + Num(count) + " is more than the file holds");
  m.vMaterials.resize(count);
  for (uint32_t k = 0; k < count; ++k)
    if (!ReadMaterial(r, k, m.vMaterials[k])) return 0;
  if (!ReadRuns(r, triangles, m) || !ReadColours(r, texVertices, m)) return 0;
  if (r.Offset() != size) return r.Fail(Num(size - r.Offset()) + " bytes follow the last section");
  out = std::move(m);
  return 1;
}

std::vector<unsigned char> EncodeMaterials(const SMaterials& materials) {
  std::vector<unsigned char> bytes;
  PutWord(bytes, kMagic);
  PutWord(bytes, kVersion);
  PutWord(bytes, (uint32_t)materials.vMaterials.size());
  for (const SMaterial& m : materials.vMaterials) {
    for (float c : m.fColour) PutFloat(bytes, c);
    PutFloat(bytes, m.fAlphaCutoff);
    PutWord(bytes, (uint32_t)(m.iWrapU | (m.iWrapV << 2) | (m.iAlphaMode << 4) | (m.bNearest ? 64 : 0)));
    PutWord(bytes, (uint32_t)m.sTexture.size());
    bytes.insert(bytes.end(), m.sTexture.begin(), m.sTexture.end());
    while (bytes.size() % 4) bytes.push_back(0);
  }
  PutWord(bytes, (uint32_t)materials.vRuns.size());
  for (const SMaterialRun& run : materials.vRuns) {
    PutWord(bytes, run.dwTriangles);
    PutWord(bytes, run.dwMaterial);
  }
  PutWord(bytes, (uint32_t)(materials.vColours.size() / 4));
  bytes.insert(bytes.end(), materials.vColours.begin(), materials.vColours.end());
  return bytes;
}
