// Materials.bin: parsing it in memory with every count and offset checked,
// and the one encoder the converter and the tests use.
#include "MaterialsFile.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "ByteOrder.h"
#include "Config.h"
#include "SrgbColour.h"
#include "WorldFile.h"

namespace {

const uint32_t kMagic = 0x54414d56;  // "VMAT" as read little-endian
const uint32_t kVersion = 3;
// Version 1 materials hold a colour, cutoff, flags and one texture name; from version 2 on they
// add the surface fields and every texture slot, plus the normal, second coordinate and tangent
// sections.
const uint32_t kFirstVersion = 1;
const uint32_t kSrgbColoursVersion = 3;
// Flag bits version 1 knows: wrap U, wrap V, alpha mode and nearest.
const uint32_t kKnownFlagsFirst = 0x7f;

const char* const kPrefix = "Materials.bin: ";

std::string Num(uint64_t v) { return std::to_string(v); }

// Walks the buffer front to back; every take is checked against what remains.
class CMaterialsReader {
 public:
  // Messages go into the caller's string, which must outlive the reader.
  CMaterialsReader(const unsigned char* data, size_t size, std::string& error)
      : pData(data), qwSize(size), qwPos(0), sError(error) {}

  uint64_t Offset() const { return qwPos; }

  bool Take(uint64_t bytes, const char* what, const unsigned char*& at) {
    // Compared with what remains rather than qwPos + bytes, so a huge request cannot wrap around;
    // qwPos never passes qwSize.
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
    // Kept before the read, so the message names the byte where the count starts.
    const uint64_t at = qwPos;
    if (!Word(what, value)) return false;
    if (value <= most) return true;
    return Fail(std::string(what) + " at byte " + Num(at) + " is " + Num(value) + ", more than " + Num(most));
  }

  // Always false, so a check can end with return r.Fail(...).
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

bool Within(float v, float most) { return v >= -most && v <= most; }  // false for NaN too

// A texture's file name, `what` the slot's in the messages.
bool ReadTextureName(CMaterialsReader& r, const std::string& which, std::string& name) {
  uint32_t length = 0;
  // The length is bounded before any bytes are taken for it.
  if (!r.Count("a texture name's length", kMaterialNameMax, length)) return false;
  const unsigned char* text = nullptr;
  // The name is padded to whole words: a 5-byte name takes 8 bytes.
  if (!r.Take((length + 3) / 4 * 4, "a texture name", text)) return false;
  name.assign((const char*)text, length);
  // An empty name leaves the slot without a texture.
  if (length > 0 && !IsMaterialTextureName(name))
    return r.Fail(which + " names a texture that is not a PNG file beside World.obj");
  return true;
}

bool ReadTextureUse(CMaterialsReader& r, const std::string& which, STextureUse& use) {
  uint32_t set = 0;
  if (!r.Word("a texture's coordinate set", set)) return false;
  if (set > 1) return r.Fail(which + " samples a texture with coordinate set " + Num(set) + " (0 or 1)");
  use.iTexCoord = (int)set;
  float values[5];
  for (float& v : values)
    if (!r.Float("a texture transform", v)) return false;
  for (float v : values)
    if (!Within(v, kTextureTransformMax)) return r.Fail(which + " has a texture transform out of range");
  // Order is offset u, v, scale u, v, rotation, as PutMaterial writes them.
  use.fOffset[0] = values[0];
  use.fOffset[1] = values[1];
  use.fScale[0] = values[2];
  use.fScale[1] = values[3];
  use.fRotation = values[4];
  return true;
}

// The physically based fields and the textures after the base colour's
// name, as version 2 holds them.
bool ReadSurface(CMaterialsReader& r, const std::string& which, SMaterial& m) {
  float f[7];
  for (float& v : f)
    if (!r.Float("a material's surface", v)) return false;
  m.fMetallic = f[0];
  m.fRoughness = f[1];
  m.fEmissive[0] = f[2];
  m.fEmissive[1] = f[3];
  m.fEmissive[2] = f[4];
  m.fNormalScale = f[5];
  m.fOcclusionStrength = f[6];
  if (!Unit(m.fMetallic) || !Unit(m.fRoughness))
    return r.Fail(which + " has a metal or roughness outside 0 to 1");
  for (float e : m.fEmissive)
    if (!(e >= 0.0f && e <= kEmissiveMax)) return r.Fail(which + " has an emission out of range");
  if (!Within(m.fNormalScale, kNormalScaleMax)) return r.Fail(which + " has a normal scale out of range");
  if (!Unit(m.fOcclusionStrength)) return r.Fail(which + " has an occlusion strength outside 0 to 1");
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    // The base colour's name goes into sTexture, the other slots' into sTextures.
    std::string& name = slot == kSlotBaseColour ? m.sTexture : m.sTextures[slot];
    if (!ReadTextureName(r, which, name) || !ReadTextureUse(r, which, m.sUses[slot])) return false;
  }
  return true;
}

bool ReadMaterial(CMaterialsReader& r, uint32_t version, uint32_t index, SMaterial& m) {
  const uint64_t start = r.Offset();
  // Built once for every message, e.g. "material 2 (byte 120)".
  const std::string which = "material " + Num(index) + " (byte " + Num(start) + ")";
  for (float& c : m.fColour)
    if (!r.Float("a material's colour", c)) return false;
  if (!r.Float("a material's alpha cutoff", m.fAlphaCutoff)) return false;
  for (float c : m.fColour)
    if (!Unit(c)) return r.Fail(which + " has a colour outside 0 to 1");
  if (!Unit(m.fAlphaCutoff)) return r.Fail(which + " has an alpha cutoff outside 0 to 1");
  uint32_t flags = 0;
  if (!r.Word("a material's flags", flags)) return false;
  // Bits 0-1 wrap U, bits 2-3 wrap V, bits 4-5 alpha mode, bit 6 nearest: flags 0x15 give wrap 1,
  // wrap 1 and alpha mode 1.
  m.iWrapU = (int)(flags & 3);
  m.iWrapV = (int)((flags >> 2) & 3);
  m.iAlphaMode = (int)((flags >> 4) & 3);
  m.bNearest = (flags >> 6) & 1;
  m.bDoubleSided = (flags & kMaterialFlagDoubleSided) != 0;
  m.bNormalGreenDown = (flags & kMaterialFlagNormalGreenDown) != 0;
  const uint32_t known = version == kFirstVersion ? kKnownFlagsFirst : kMaterialFlagsKnown;
  // Catches unknown bits and field values past the largest mode, such as a wrap of 3 if
  // kWrapMirror is 2.
  if ((flags & ~known) || m.iWrapU > kWrapMirror || m.iWrapV > kWrapMirror || m.iAlphaMode > kAlphaBlend)
    return r.Fail(which + " has flags " + Num(flags) + " that mean nothing");
  // A version 1 material ends after its one texture name.
  if (version == kFirstVersion) return ReadTextureName(r, which, m.sTexture);
  return ReadSurface(r, which, m);
}

bool ReadRuns(CMaterialsReader& r, uint64_t triangles, SMaterials& out) {
  uint32_t count = 0;
  // A run holds at least one triangle.
  if (!r.Count("the run count", triangles, count)) return false;
  const unsigned char* at = nullptr;
  // Eight bytes per run, taken before the resize so the vector is never sized from a count the
  // file cannot back; 8ull keeps the product in 64 bits.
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
    // At most 2^32 runs of 32-bit counts cannot overflow 64 bits.
    covered += run.dwTriangles;
  }
  // The runs must cover World.obj's triangles exactly, neither more nor fewer.
  if (covered != triangles)
    return r.Fail("the runs cover " + Num(covered) + " triangles, but World.obj has " + Num(triangles));
  return true;
}

bool ReadColours(CMaterialsReader& r, uint64_t texVertices, SMaterials& out) {
  const uint64_t at = r.Offset();
  uint32_t count = 0;
  if (!r.Word("the colour count", count)) return false;
  // Zero means the file has no vertex colours.
  if (count != 0 && count != texVertices)
    return r.Fail("the colour count at byte " + Num(at) + " is " + Num(count) + ", but World.obj has " +
                  Num(texVertices) + " texture vertices");
  const unsigned char* colours = nullptr;
  if (!r.Take(4ull * count, "the colour section", colours)) return false;
  // Four bytes per texture vertex, copied as they lie.
  out.vColours.assign(colours, colours + 4ull * count);
  return true;
}

// A section of `width` floats per texture vertex (none, or one for each),
// every value finite and within `most`.
bool ReadFloats(CMaterialsReader& r, const char* what, uint64_t texVertices, int width, float most,
                std::vector<float>& out) {
  const uint64_t at = r.Offset();
  uint32_t count = 0;
  const std::string counted = std::string("the ") + what + " count";
  if (!r.Word(counted.c_str(), count)) return false;
  if (count != 0 && count != texVertices)
    return r.Fail(counted + " at byte " + Num(at) + " is " + Num(count) + ", but World.obj has " +
                  Num(texVertices) + " texture vertices");
  const unsigned char* values = nullptr;
  const std::string section = std::string("the ") + what + " section";
  // 4ull keeps width times count in 64 bits before the bounds check.
  if (!r.Take(4ull * width * count, section.c_str(), values)) return false;
  out.resize((size_t)width * count);
  for (size_t k = 0; k < out.size(); ++k) {
    out[k] = ReadWorldFloat(values + 4 * k);
    // With a finite `most` this also rejects infinities and NaN; k / width names the vertex, so
    // tangent value 9 is vertex 2's.
    if (!Within(out[k], most))
      return r.Fail(std::string("texture vertex ") + Num(k / width) + "'s " + what +
                    " is not finite or out of range");
  }
  return true;
}

}  // namespace

// Accepts "texture-<digits>.png" with at least one digit: "texture-7.png" is 13 characters, and
// the first non-digit after the dash must be the dot.
bool IsConverterTextureName(const std::string& name) {
  return name.size() > 12 && name.compare(0, 8, "texture-") == 0 &&
         name.find_first_not_of("0123456789", 8) == name.size() - 4 &&
         name.compare(name.size() - 4, 4, ".png") == 0;
}

bool IsMaterialTextureName(const std::string& name) {
  // At least one character before ".png", no leading dot, and only letters, digits, '.', '_' and
  // '-', so no slash can reach another folder.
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
  if (version < kFirstVersion || version > kVersion)
    return r.Fail("is of version " + Num(version) + "; this viewer reads versions 1 to 3");
  if (!r.Count("the material count", kMaterialsMax, count)) return 0;
  // Zero materials is refused, so every run has a material it could name.
  if (count == 0) return r.Fail("holds no materials");
  SMaterials m;
  // A material takes at least 28 bytes: the count cannot ask for more than the file holds.
  if (28ull * count > size)
    return r.Fail("the material count " + Num(count) + " is more than the file holds");
  // Safe to size here: the check above bounds count by the file's size.
  m.vMaterials.resize(count);
  for (uint32_t k = 0; k < count; ++k)
    if (!ReadMaterial(r, version, k, m.vMaterials[k])) return 0;
  if (!ReadRuns(r, triangles, m) || !ReadColours(r, texVertices, m)) return 0;
  // Earlier versions kept the colours linear.
  if (version < kSrgbColoursVersion)
    for (size_t k = 0; k < m.vColours.size(); ++k)
      if (k % 4 != 3) m.vColours[k] = SrgbByteOfLinearByte(m.vColours[k]);
  // A tangent's w is +-1; a normal or tangent of any length is normalised where used.
  if (version >= 2 && (!ReadFloats(r, "normal", texVertices, 3, kModelMaxExtent, m.vNormals) ||
                       !ReadFloats(r, "second coordinate", texVertices, 2, kModelMaxExtent, m.vTexCoords1) ||
                       !ReadFloats(r, "tangent", texVertices, 4, kModelMaxExtent, m.vTangents)))
    return 0;
  // The whole buffer must be used: trailing bytes fail the file.
  if (r.Offset() != size) return r.Fail(Num(size - r.Offset()) + " bytes follow the last section");
  // `out` changes only on success; on any failure it keeps what it held.
  out = std::move(m);
  return 1;
}

namespace {

// Zero padding to a word boundary, which matches the reader only because everything before the
// name is whole words.
void PutName(std::vector<unsigned char>& bytes, const std::string& name) {
  AppendU32(bytes, (uint32_t)name.size());
  bytes.insert(bytes.end(), name.begin(), name.end());
  while (bytes.size() % 4) bytes.push_back(0);
}

void PutMaterial(std::vector<unsigned char>& bytes, const SMaterial& m) {
  for (float c : m.fColour) AppendF32(bytes, c);
  AppendF32(bytes, m.fAlphaCutoff);
  // The same bit layout ReadMaterial unpacks.
  AppendU32(bytes, (uint32_t)(m.iWrapU | (m.iWrapV << 2) | (m.iAlphaMode << 4) |
                              (m.bNearest ? kMaterialFlagNearest : 0)) |
                       (m.bDoubleSided ? kMaterialFlagDoubleSided : 0) |
                       (m.bNormalGreenDown ? kMaterialFlagNormalGreenDown : 0));
  // Same order as ReadSurface reads them.
  for (float v : {m.fMetallic, m.fRoughness, m.fEmissive[0], m.fEmissive[1], m.fEmissive[2], m.fNormalScale,
                  m.fOcclusionStrength})
    AppendF32(bytes, v);
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    const STextureUse& use = m.sUses[slot];
    PutName(bytes, m.TextureOf(slot));
    AppendU32(bytes, (uint32_t)use.iTexCoord);
    for (float v : {use.fOffset[0], use.fOffset[1], use.fScale[0], use.fScale[1], use.fRotation})
      AppendF32(bytes, v);
  }
}

// Writes a count of vertices, not of floats: nine normal floats give 3.
void PutFloats(std::vector<unsigned char>& bytes, const std::vector<float>& values, size_t width) {
  AppendU32(bytes, (uint32_t)(values.size() / width));
  for (float v : values) AppendF32(bytes, v);
}

}  // namespace

// Always writes the version 3 layout, so colours are stored as sRGB bytes; files read from older
// versions were converted on reading.
std::vector<unsigned char> EncodeMaterials(const SMaterials& materials) {
  std::vector<unsigned char> bytes;
  AppendU32(bytes, kMagic);
  AppendU32(bytes, kVersion);
  AppendU32(bytes, (uint32_t)materials.vMaterials.size());
  for (const SMaterial& m : materials.vMaterials) PutMaterial(bytes, m);
  AppendU32(bytes, (uint32_t)materials.vRuns.size());
  for (const SMaterialRun& run : materials.vRuns) {
    AppendU32(bytes, run.dwTriangles);
    AppendU32(bytes, run.dwMaterial);
  }
  // Colours are counted per vertex, four bytes each.
  AppendU32(bytes, (uint32_t)(materials.vColours.size() / 4));
  bytes.insert(bytes.end(), materials.vColours.begin(), materials.vColours.end());
  PutFloats(bytes, materials.vNormals, 3);
  PutFloats(bytes, materials.vTexCoords1, 2);
  PutFloats(bytes, materials.vTangents, 4);
  return bytes;
}
