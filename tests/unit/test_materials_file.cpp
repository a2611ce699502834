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

// Two materials (a masked, clamped texture; a plain colour), three runs over
// five triangles, colours for four texture vertices.
SMaterials Sample() {
  SMaterials m;
  m.vMaterials.resize(2);
  m.vMaterials[0].sTexture = "texture-0.png";
  m.vMaterials[0].iWrapU = kWrapClamp;
  m.vMaterials[0].iWrapV = kWrapMirror;
  m.vMaterials[0].iAlphaMode = kAlphaMask;
  m.vMaterials[0].fAlphaCutoff = 0.25f;
  m.vMaterials[1].fColour[0] = 0.5f;
  m.vMaterials[1].bNearest = true;
  m.vRuns = {{2, 0}, {1, 1}, {2, 0}};
  m.vColours.assign(16, 200);
  return m;
}

const uint64_t kTriangles = 5, kTexVertices = 4;

TEST(MaterialsFileTest, ReadsBackWhatItWrites) {
  const std::vector<unsigned char> bytes = EncodeMaterials(Sample());
  SMaterials m;
  std::string error;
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
  ASSERT_EQ(m.vRuns.size(), 3u);
  EXPECT_EQ(m.vRuns[1].dwMaterial, 1u);
  EXPECT_EQ(m.vColours, Sample().vColours);
}

void PutWord(std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Offsets in Sample()'s encoding: header 12, material 0 at 12 (7 words and
// "texture-0.png" padded to 16), material 1 at 56, runs' count at 84.
TEST(MaterialsFileTest, RefusesDamagedFilesWithOneLine) {
  struct SCase {
    const char* sName;
    std::function<void(std::vector<unsigned char>&)> fDamage;
    const char* sSays;
  } cases[] = {
      {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, "cut short at byte 0"},
      {"another file", [](std::vector<unsigned char>& b) { b[0] = 'B'; }, "not a materials file"},
      {"a later version", [](std::vector<unsigned char>& b) { PutWord(b, 4, 2); }, "version 2"},
      {"no materials", [](std::vector<unsigned char>& b) { PutWord(b, 8, 0); }, "no materials"},
      {"more materials than the limit",
       [](std::vector<unsigned char>& b) { PutWord(b, 8, kMaterialsMax + 1); }, "more than"},
      {"more materials than the bytes", [](std::vector<unsigned char>& b) { PutWord(b, 8, 1000); },
       "more than the file holds"},
      {"a colour above 1",
       [](std::vector<unsigned char>& b) {
         float two = 2;
         std::memcpy(&b[12], &two, 4);
       },
       "material 0 (byte 12) has a colour outside 0 to 1"},
      {"a NaN cutoff", [](std::vector<unsigned char>& b) { PutWord(b, 28, 0x7fc00000); }, "alpha cutoff"},
      {"unknown flags", [](std::vector<unsigned char>& b) { PutWord(b, 32, 0x80); }, "flags 128"},
      {"a wrap that is none", [](std::vector<unsigned char>& b) { PutWord(b, 32, 3); }, "flags 3"},
      {"a name too long", [](std::vector<unsigned char>& b) { PutWord(b, 36, kMaterialNameMax + 1); },
       "name's length"},
      {"a path for a name", [](std::vector<unsigned char>& b) { std::memcpy(&b[40], "../x-0.png", 10); },
       "not a PNG file beside World.obj"},
      {"a run naming a missing material", [](std::vector<unsigned char>& b) { PutWord(b, 92, 7); },
       "names material 7"},
      {"an empty run", [](std::vector<unsigned char>& b) { PutWord(b, 88, 0); }, "holds no triangles"},
      {"runs short of the triangles", [](std::vector<unsigned char>& b) { PutWord(b, 88, 1); },
       "cover 4 triangles, but World.obj has 5"},
      {"colours for other vertices", [](std::vector<unsigned char>& b) { PutWord(b, 112, 3); },
       "has 4 texture vertices"},
      {"cut in the colours", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }, "colour section"},
      {"bytes after the end", [](std::vector<unsigned char>& b) { b.push_back(0); }, "1 bytes follow"},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    std::vector<unsigned char> bytes = EncodeMaterials(Sample());
    t.fDamage(bytes);
    SMaterials m;
    std::string error;
    EXPECT_FALSE(ParseMaterials(bytes.data(), bytes.size(), kTriangles, kTexVertices, m, error));
    EXPECT_EQ(error.rfind("Materials.bin: ", 0), 0u) << error;
    EXPECT_NE(error.find(t.sSays), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
