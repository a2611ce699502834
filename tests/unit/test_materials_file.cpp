// Materials.bin's parser: what the encoder writes is read back whole, and a
// damaged file is refused with one line saying what is wrong and where.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"

namespace {

// Two materials (a masked, clamped, metallic texture with a normal map on
// the second coordinates; a plain double-sided colour), three runs over five
// triangles, colours, normals, second coordinates and tangents for four
// texture vertices.
SMaterials Sample() {
  // Sample gives kTriangles and kTexVertices their values: its runs cover 2 + 1 + 2 = 5 triangles,
  // and each per-vertex array holds exactly four texture vertices' worth of values. Changing any
  // count here moves the byte offsets used by the damage cases below.
  SMaterials m;
  m.vMaterials.resize(2);
  m.vMaterials[0].sTexture = "texture-0.png";
  m.vMaterials[0].iWrapU = kWrapClamp;
  m.vMaterials[0].iWrapV = kWrapMirror;
  m.vMaterials[0].iAlphaMode = kAlphaMask;
  m.vMaterials[0].fAlphaCutoff = 0.25f;
  m.vMaterials[1].fColour[0] = 0.5f;
  m.vMaterials[0].fMetallic = 1;
  m.vMaterials[0].fRoughness = 0.25f;
  m.vMaterials[0].fEmissive[2] = 12;
  m.vMaterials[0].sTextures[kSlotNormal] = "texture-1.png";
  m.vMaterials[0].sUses[kSlotNormal].iTexCoord = 1;
  m.vMaterials[0].sUses[kSlotNormal].fScale[1] = 4;
  m.vMaterials[0].sUses[kSlotNormal].fRotation = 1.5f;
  m.vMaterials[0].fNormalScale = -0.5f;
  m.vMaterials[0].bNormalGreenDown = true;
  m.vMaterials[1].fColour[0] = 0.5f;
  m.vMaterials[1].bNearest = true;
  m.vMaterials[1].bDoubleSided = true;
  m.vMaterials[1].fOcclusionStrength = 0.5f;
  // Each run is {triangle count, material index}. The damage cases rewrite both words, at 432 and
  // 436, so the first word is the count.
  m.vRuns = {{2, 0}, {1, 1}, {2, 0}};
  // 16 colour bytes are four RGBA texture vertices, 12 normals are four xyz, 8 second coordinates
  // are four uv pairs, and 16 tangents are four sets of four components.
  m.vColours.assign(16, 200);
  m.vNormals.assign(12, 0.5f);
  m.vTexCoords1.assign(8, -3.0f);
  m.vTangents.assign(16, 1.0f);
  return m;
}

// ParseMaterials checks the file against these counts as World.obj gives them. A mismatch is
// refused, as in "cover 4 triangles, but World.obj has 5".
const uint64_t kTriangles = 5, kTexVertices = 4;

TEST(MaterialsFileTest, ReadsBackWhatItWrites) {
  const std::vector<unsigned char> bytes = EncodeMaterials(Sample());
  SMaterials m;
  std::string error;
  // On failure the parser fills `error`, so it is streamed into the assertion message.
  ASSERT_TRUE(ParseMaterials(bytes.data(), bytes.size(), kTriangles, kTexVertices, m, error)) << error;
  ASSERT_EQ(m.vMaterials.size(), 2u);
  EXPECT_EQ(m.vMaterials[0].sTexture, "texture-0.png");
  EXPECT_EQ(m.vMaterials[0].iWrapU, kWrapClamp);
  EXPECT_EQ(m.vMaterials[0].iWrapV, kWrapMirror);
  EXPECT_EQ(m.vMaterials[0].iAlphaMode, kAlphaMask);
  EXPECT_EQ(m.vMaterials[0].fAlphaCutoff, 0.25f);
  EXPECT_FALSE(m.vMaterials[0].bNearest);
  EXPECT_EQ(m.vMaterials[1].fColour[0], 0.5f);
  EXPECT_TRUE(m.vMaterials[1].sTexture.empty());
  EXPECT_TRUE(m.vMaterials[1].bNearest);
  EXPECT_EQ(m.vMaterials[0].fMetallic, 1.0f);
  EXPECT_EQ(m.vMaterials[0].fRoughness, 0.25f);
  EXPECT_EQ(m.vMaterials[0].fEmissive[2], 12.0f);
  EXPECT_EQ(m.vMaterials[0].fNormalScale, -0.5f);
  EXPECT_EQ(m.vMaterials[0].TextureOf(kSlotNormal), "texture-1.png");
  EXPECT_EQ(m.vMaterials[0].sUses[kSlotNormal].iTexCoord, 1);
  EXPECT_EQ(m.vMaterials[0].sUses[kSlotNormal].fScale[1], 4.0f);
  EXPECT_EQ(m.vMaterials[0].sUses[kSlotNormal].fRotation, 1.5f);
  EXPECT_TRUE(m.vMaterials[0].bNormalGreenDown);
  EXPECT_FALSE(m.vMaterials[0].bDoubleSided);
  EXPECT_TRUE(m.vMaterials[1].bDoubleSided);
  EXPECT_EQ(m.vMaterials[1].fOcclusionStrength, 0.5f);
  EXPECT_TRUE(m.vMaterials[1].TextureOf(kSlotEmissive).empty());
  ASSERT_EQ(m.vRuns.size(), 3u);
  EXPECT_EQ(m.vRuns[1].dwMaterial, 1u);
  // Sample() builds the same values on every call, so a fresh call serves as the expected arrays.
  EXPECT_EQ(m.vColours, Sample().vColours);
  EXPECT_EQ(m.vNormals, Sample().vNormals);
  EXPECT_EQ(m.vTexCoords1, Sample().vTexCoords1);
  EXPECT_EQ(m.vTangents, Sample().vTangents);
}

// A file written before the surface fields (version 1: colour, cutoff,
// flags and one texture name per material; colours last) still reads, the
// new fields at their defaults.
TEST(MaterialsFileTest, ReadsTheFirstVersion) {
  std::vector<unsigned char> b;
  // Writes each 32-bit word least significant byte first, so the file is laid out the same
  // whatever the host's byte order.
  auto word = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back((unsigned char)(v >> (8 * k)));
  };
  // A float is written as the word of its bit pattern, not as a converted integer.
  auto real = [&word](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    word(bits);
  };
  // These three words make a 12-byte header: the magic word, version 1 and one material.
  word(0x54414d56);
  word(1);
  word(1);
  // Material 0's colour is RGBA at bytes 12 to 27, its cutoff at 28 and its flags word at 32.
  for (float c : {0.25f, 0.5f, 1.0f, 1.0f}) real(c);
  real(0.5f);
  word(1 << 4);  // mask
  // The name's length is 5, and its bytes are padded with zeros to 8 so that the next word stays
  // on a four-byte boundary.
  word(5);
  for (char c : std::string("a.png\0\0\0", 8)) b.push_back((unsigned char)c);
  // There is one run of 5 triangles using material 0, which matches the 5 passed to
  // ParseMaterials.
  word(1);
  word(5);
  word(0);
  // The colour count is 0, so 0 texture vertices are passed below, and version 1 carries no
  // normals or further sections.
  word(0);  // no colours, and nothing after them
  SMaterials m;
  std::string error;
  ASSERT_TRUE(ParseMaterials(b.data(), b.size(), 5, 0, m, error)) << error;
  ASSERT_EQ(m.vMaterials.size(), 1u);
  EXPECT_EQ(m.vMaterials[0].sTexture, "a.png");
  EXPECT_EQ(m.vMaterials[0].fColour[1], 0.5f);
  EXPECT_EQ(m.vMaterials[0].iAlphaMode, kAlphaMask);
  EXPECT_EQ(m.vMaterials[0].fMetallic, SMaterial().fMetallic);
  EXPECT_EQ(m.vMaterials[0].fRoughness, SMaterial().fRoughness);
  EXPECT_TRUE(m.vNormals.empty());
  // Version 1 knows no double-sided flag.
  b[32] = 0x80;
  // b[32] is the low byte of the flags word. Writing 0x80 there turns the word from 16 (mask) into
  // 128, and the message gives the whole word in decimal.
  EXPECT_FALSE(ParseMaterials(b.data(), b.size(), 5, 0, m, error));
  EXPECT_NE(error.find("flags 128"), std::string::npos) << error;
}

// Both helpers overwrite four bytes in place at offset `at`, leaving the buffer's length and every
// other byte as encoded.
void PutWord(std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutFloatAt(std::vector<unsigned char>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// Vertex colours are kept sRGB-encoded from version 3 on; the linear ones
// of earlier files are read encoded (alpha as it is); no version 0.
TEST(MaterialsFileTest, EarlierVersionsColoursAreReadEncoded) {
  SMaterials sample = Sample();
  // The colours are chosen to show the conversion. Linear 128, 1, 10 and 50 are read as 188, 13,
  // 56 and 122, while 0 and 255 and the alpha values 128 and 200 stay as they are.
  sample.vColours = {0, 128, 255, 128, 1, 10, 50, 200, 0, 0, 0, 0, 255, 255, 255, 255};
  std::vector<unsigned char> bytes = EncodeMaterials(sample);
  struct SCase {
    uint32_t dwVersion;
    std::vector<unsigned char> vColours;  // as read; empty: refused
  } cases[] = {
      {3, sample.vColours},
      {2, {0, 188, 255, 128, 13, 56, 122, 200, 0, 0, 0, 0, 255, 255, 255, 255}},
      {0, {}},
  };
  for (const SCase& c : cases) {
    // Only the version word at byte 4 is rewritten in the one buffer. Versions 2 and 3 parse the
    // same bytes, so any difference in the result comes from how colours are taken.
    PutWord(bytes, 4, c.dwVersion);
    SMaterials m;
    std::string error;
    const int read = ParseMaterials(bytes.data(), bytes.size(), kTriangles, kTexVertices, m, error);
    // An empty expected list marks a version that must be refused, as version 0 is.
    EXPECT_EQ(read, c.vColours.empty() ? 0 : 1) << "version " << c.dwVersion << ": " << error;
    if (read) {
      EXPECT_EQ(m.vColours, c.vColours) << "version " << c.dwVersion;
    } else {
      EXPECT_NE(error.find("reads versions 1 to 3"), std::string::npos) << error;
    }
  }
}

// Offsets in Sample()'s encoding: header 12; material 0 at 12 (colour,
// cutoff, flags at 32, surface at 36: metal, roughness, emission from 44,
// normal scale 56, occlusion 60; then five textures, the first's name
// length at 64, "texture-0.png" padded to 16, its set at 84 and transform
// at 88, the others from 108: 28 bytes each, the normal map's 44 with its
// name); material 1 at 236; runs' count at 428, runs from 432; colours'
// count at 456; normals' at 476; second coordinates' at 528; tangents' at
// 564, ending at 632.
TEST(MaterialsFileTest, RefusesDamagedFilesWithOneLine) {
  // Each case damages a fresh encoding of Sample() and names a fragment that the single error line
  // must contain.
  struct SCase {
    const char* sName;
    std::function<void(std::vector<unsigned char>&)> fDamage;
    const char* sSays;
  } cases[] = {
      {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, "cut short at byte 0"},
      {"another file", [](std::vector<unsigned char>& b) { b[0] = 'B'; }, "not a materials file"},
      {"a later version", [](std::vector<unsigned char>& b) { PutWord(b, 4, 4); }, "version 4"},
      {"no materials", [](std::vector<unsigned char>& b) { PutWord(b, 8, 0); }, "no materials"},
      {"more materials than the limit",
       [](std::vector<unsigned char>& b) { PutWord(b, 8, kMaterialsMax + 1); }, "more than"},
      {"more materials than the bytes", [](std::vector<unsigned char>& b) { PutWord(b, 8, 1000); },
       "more than the file holds"},
      {"a colour above 1",
       [](std::vector<unsigned char>& b) {
         // Byte 12 is material 0's red channel, the first float after the 12-byte header.
         float two = 2;
         std::memcpy(&b[12], &two, 4);
       },
       "material 0 (byte 12) has a colour outside 0 to 1"},
      {"a NaN cutoff", [](std::vector<unsigned char>& b) { PutWord(b, 28, 0x7fc00000); }, "alpha cutoff"},
      {"unknown flags", [](std::vector<unsigned char>& b) { PutWord(b, 32, 0x200); }, "flags 512"},
      {"a wrap that is none", [](std::vector<unsigned char>& b) { PutWord(b, 32, 3); }, "flags 3"},
      {"a name too long", [](std::vector<unsigned char>& b) { PutWord(b, 64, kMaterialNameMax + 1); },
       "name's length"},
      {"a path for a name", [](std::vector<unsigned char>& b) { std::memcpy(&b[68], "../x-0.png", 10); },
       "not a PNG file beside World.obj"},
      {"a run naming a missing material", [](std::vector<unsigned char>& b) { PutWord(b, 436, 7); },
       "names material 7"},
      {"an empty run", [](std::vector<unsigned char>& b) { PutWord(b, 432, 0); }, "holds no triangles"},
      {"runs short of the triangles", [](std::vector<unsigned char>& b) { PutWord(b, 432, 1); },
       "cover 4 triangles, but World.obj has 5"},
      {"colours for other vertices", [](std::vector<unsigned char>& b) { PutWord(b, 456, 3); },
       "has 4 texture vertices"},
      {"cut in the colours", [](std::vector<unsigned char>& b) { b.resize(466); }, "colour section"},
      {"a metal above 1", [](std::vector<unsigned char>& b) { PutFloatAt(b, 36, 1.5f); },
       "metal or roughness"},
      {"a NaN roughness", [](std::vector<unsigned char>& b) { PutWord(b, 40, 0x7fc00000); },
       "metal or roughness"},
      {"a negative emission", [](std::vector<unsigned char>& b) { PutFloatAt(b, 48, -1); }, "emission"},
      {"an emission beyond its bound",
       [](std::vector<unsigned char>& b) { PutFloatAt(b, 52, kEmissiveMax * 2); }, "emission"},
      {"an infinite normal scale", [](std::vector<unsigned char>& b) { PutWord(b, 56, 0x7f800000); },
       "normal scale"},
      {"an occlusion above 1", [](std::vector<unsigned char>& b) { PutFloatAt(b, 60, 2); }, "occlusion"},
      {"a third coordinate set", [](std::vector<unsigned char>& b) { PutWord(b, 84, 2); },
       "coordinate set 2"},
      {"a NaN texture offset", [](std::vector<unsigned char>& b) { PutWord(b, 88, 0x7fc00000); },
       "texture transform"},
      {"a second texture's name too long", [](std::vector<unsigned char>& b) { PutWord(b, 108, 1000); },
       "name's length"},
      {"normals for other vertices", [](std::vector<unsigned char>& b) { PutWord(b, 476, 2); },
       "normal count at byte 476 is 2"},
      {"an infinite normal", [](std::vector<unsigned char>& b) { PutWord(b, 484, 0xff800000); },
       "texture vertex 0's normal"},
      {"a NaN second coordinate", [](std::vector<unsigned char>& b) { PutWord(b, 556, 0x7fc00000); },
       "texture vertex 3's second coordinate"},
      {"cut in the tangents", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); },
       "tangent section"},
      {"bytes after the end", [](std::vector<unsigned char>& b) { b.push_back(0); }, "1 bytes follow"},
  };
  // Every case starts from a fresh encoding, so the damage done by one case never carries into the
  // next.
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    // The offsets the cases write to are the Sample() layout listed above. For example, 466 is 456
    // + 4 + 6, which cuts the file six bytes into the 16 colour bytes.
    std::vector<unsigned char> bytes = EncodeMaterials(Sample());
    t.fDamage(bytes);
    SMaterials m;
    std::string error;
    // The counts stay at 5 and 4, so each refusal comes from the damage and not from a mismatch
    // with World.obj. For example, a first run cut from 2 to 1 triangles leaves 4 covered of 5.
    EXPECT_FALSE(ParseMaterials(bytes.data(), bytes.size(), kTriangles, kTexVertices, m, error));
    // rfind with a start of 0 only matches at the front, so this requires the message to begin
    // with the file's name.
    EXPECT_EQ(error.rfind("Materials.bin: ", 0), 0u) << error;
    EXPECT_NE(error.find(t.sSays), std::string::npos) << error;
    // The message must fit on one line, with no newline anywhere in it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
