// The importing child's answer on the wire: every field of the mesh arrives
// as sent, a damaged answer is refused, and the parent's checks catch a mesh
// the child should never have sent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "MeshTransfer.h"

namespace {

// The smallest mesh the checks accept: three vertices as flat x, y, z triples and one triangle
// naming each of them once.
SWorldMesh Triangle() {
  SWorldMesh m;
  m.vVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.vIndices = {0, 1, 2};
  return m;
}

// A strip of `count` triangles over count + 2 vertices, none of zero area.
SWorldMesh Strip(uint32_t count) {
  // For count 1000 this gives 1002 vertices (3006 floats) and 3000 indices, the sizes the tests
  // below name in their errors and offsets.
  SWorldMesh m;
  // y alternates between 0 and 1, so any three consecutive vertices are not on one line and each
  // triangle has area.
  for (uint32_t v = 0; v < count + 2; ++v)
    m.vVertices.insert(m.vVertices.end(), {(float)v, (float)(v % 2), 0});
  // Triangle t uses vertices t, t + 1 and t + 2, so the highest index is count + 1, the last
  // vertex.
  for (uint32_t t = 0; t < count; ++t) m.vIndices.insert(m.vIndices.end(), {t, t + 1, t + 2});
  return m;
}

// The bytes SendImportResult writes for `result`.
std::string Encode(SImportResult result) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_TRUE(SendImportResult(fds[1], result));
  // Closing the write end lets the read loop below stop at end of file once every byte
  // SendImportResult wrote has been read.
  close(fds[1]);
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, (size_t)n);
  close(fds[0]);
  return bytes;
}

EReceive Decode(const std::string& bytes, SImportResult& result, std::string& error) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The whole answer is written, and the write end is closed before receiving, so a cut-short
  // answer reaches end of file instead of waiting out the deadline.
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
  close(fds[1]);
  // The deadline is 10000 past MonotonicMilliseconds(). The result is the receiver's verdict, and
  // error holds its reason when it refuses.
  const EReceive r = ReceiveImportResult(fds[0], MonotonicMilliseconds() + 10000, result, error);
  close(fds[0]);
  return r;
}

TEST(ConvertTransfer, EveryMeshFieldArrivesAsSent) {
  SImportResult sent;
  sent.iOk = 1;
  // The note holds quotes and one path holds a newline, so strings must survive with every byte
  // they carry.
  sent.vNotes = {"refused to open \"x.png\": it lies outside the model's folder"};
  sent.vUsedFiles = {"/models/car.mtl", "/models/paint\nnew.png"};
  sent.sMesh = Triangle();
  sent.sMesh.vTexCoords = {0, 0, 1, 0, 0, 1};
  sent.sMesh.fColour[0] = 0.25f;
  sent.sMesh.fColour[1] = 0.5f;
  sent.sMesh.fColour[2] = 1.0f;
  sent.sMesh.bColourFound = true;
  // 123456789012 does not fit in 32 bits, so this checks that the whole 8-byte count travels.
  sent.sMesh.qwFileVertices = 123456789012ull;
  sent.sMesh.iFileUp = -3;
  sent.sMesh.vNormals = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  sent.sMesh.vTexCoords1 = {0.5f, 0.25f, 2, 3, -1, 4};
  sent.sMesh.vTangents = {1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1};

  SImportResult got;
  std::string error;
  // ASSERT stops the test here, so the field checks below never read a result the receiver
  // refused.
  ASSERT_EQ(Decode(Encode(sent), got, error), kReceived) << error;
  EXPECT_EQ(got.iOk, 1);
  EXPECT_EQ(got.vNotes, sent.vNotes);
  EXPECT_EQ(got.vUsedFiles, sent.vUsedFiles);
  EXPECT_EQ(got.sMesh.vVertices, sent.sMesh.vVertices);
  EXPECT_EQ(got.sMesh.vIndices, sent.sMesh.vIndices);
  EXPECT_EQ(got.sMesh.vTexCoords, sent.sMesh.vTexCoords);
  EXPECT_EQ(got.sMesh.vNormals, sent.sMesh.vNormals);
  EXPECT_EQ(got.sMesh.vTexCoords1, sent.sMesh.vTexCoords1);
  EXPECT_EQ(got.sMesh.vTangents, sent.sMesh.vTangents);
  // Exact equality: colours are expected to arrive with the very float values sent.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(got.sMesh.fColour[k], sent.sMesh.fColour[k]);
  EXPECT_TRUE(got.sMesh.bColourFound);
  EXPECT_EQ(got.sMesh.qwFileVertices, sent.sMesh.qwFileVertices);
  EXPECT_EQ(got.sMesh.iFileUp, sent.sMesh.iFileUp);
}

// Flags travel as one byte: any value but 0 or 1 is no answer at all. The
// colour flag comes before the file's vertex count (8 bytes), its up axis
// (4) and the looks' five arrays, empty here (an 8-byte count each); the
// positions-once flag is the last byte.
TEST(ConvertTransfer, AFlagThatIsNeitherZeroNorOneIsRefused) {
  SImportResult sent;
  sent.iOk = 1;
  sent.sMesh = Triangle();
  const std::string encoded = Encode(sent);
  // The colour flag sits 54 bytes from the end: 1 + 13 + 5 * 8 covers the positions-once byte,
  // five 8-byte array counts, the 4-byte up axis, the 8-byte vertex count and the flag itself.
  ASSERT_GT(encoded.size(), 54u);
  const struct {
    const char* sName;
    size_t uFromEnd;
    // A pointer to member, so one loop can read back whichever flag a row names through
    // got.sMesh.*pFlag.
    bool SWorldMesh::*pFlag;
  } flags[] = {{"colour found", 1 + 13 + 5 * 8, &SWorldMesh::bColourFound},
               {"positions once", 1, &SWorldMesh::bPositionsOnce}};
  for (const auto& f : flags) {
    std::string bytes = encoded;
    const size_t flag = bytes.size() - f.uFromEnd;
    // Both flags are false in Triangle(), so a zero here confirms the offset lands on a flag byte.
    ASSERT_EQ(bytes[flag], 0) << f.sName;
    // 2 is the smallest byte that is neither 0 nor 1, and 255 the largest. The error must quote
    // the value.
    for (unsigned char value : {2, 255}) {
      bytes[flag] = (char)value;
      SImportResult got;
      std::string error;
      EXPECT_EQ(Decode(bytes, got, error), kReceiveBroken) << f.sName << " " << (int)value;
      EXPECT_NE(error.find("a flag of " + std::to_string(value)), std::string::npos) << error;
    }
    // Setting the byte to 1 must be accepted and set the named field, proving the offset hits that
    // flag and no other.
    bytes[flag] = 1;
    SImportResult got;
    std::string error;
    ASSERT_EQ(Decode(bytes, got, error), kReceived) << f.sName << ": " << error;
    EXPECT_TRUE(got.sMesh.*f.pFlag) << f.sName;
  }
}

TEST(ConvertTransfer, AnAnswerCutShortIsRefused) {
  SImportResult sent;
  sent.iOk = 1;
  sent.sMesh = Triangle();
  const std::string bytes = Encode(sent);
  // Cutting 1 drops the last flag, 9 drops the flag and the last array count whole, and 8 and 20
  // cut inside a count, so cuts both on and off field edges are refused.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 8, bytes.size() - 9, bytes.size() - 20}) {
    SImportResult got;
    std::string error;
    EXPECT_EQ(Decode(bytes.substr(0, cut), got, error), kReceiveBroken) << cut;
    EXPECT_NE(error.find("the answer ends early"), std::string::npos) << error;
  }
}

struct SColourCase {
  const char* sName;
  float fColour[3];
  // Whether CheckMesh should accept the colour.
  bool bSound;
};

TEST(ConvertTransfer, CheckMeshTakesColoursFromZeroToOneOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const SColourCase cases[] = {
      {"black", {0, 0, 0}, true},
      {"white", {1, 1, 1}, true},
      {"the default grey", {0.75f, 0.75f, 0.75f}, true},
      {"negative red", {-0.01f, 0, 0}, false},
      {"green above one", {0, 1.0001f, 0}, false},
      {"blue not a number", {0, 0, nan}, false},
      {"infinite red", {inf, 0, 0}, false},
      {"negative zero", {-0.0f, 0, 0}, true},
  };
  for (const SColourCase& c : cases) {
    SWorldMesh mesh = Triangle();
    for (int k = 0; k < 3; ++k) mesh.fColour[k] = c.fColour[k];
    std::string error;
    // CheckMesh returns 1 for a mesh it takes and 0 with a reason in error.
    EXPECT_EQ(CheckMesh(mesh, error), c.bSound ? 1 : 0) << c.sName;
    if (!c.bSound) {
      EXPECT_NE(error.find("colour"), std::string::npos) << c.sName << ": " << error;
    }
  }
}

// The file's up axis is 1, 2 or 3 with a sign, or 0 for none; a broken
// importing process could send anything.
TEST(ConvertTransfer, CheckMeshTakesAnUpAxisOfXYOrZOnly) {
  const std::pair<int32_t, bool> cases[] = {{0, true},  {1, true},  {-2, true},  {3, true},
                                            {-3, true}, {4, false}, {-4, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    SWorldMesh mesh = Triangle();
    mesh.iFileUp = c.first;
    std::string error;
    EXPECT_EQ(CheckMesh(mesh, error), c.second ? 1 : 0) << c.first;
    if (!c.second) {
      EXPECT_NE(error.find("up axis"), std::string::npos) << error;
    }
  }
}

// The indices are checked on every core: the error names the first one
// that names no vertex, wherever the others lie.
TEST(ConvertTransfer, CheckMeshNamesTheFirstIndexBeyondTheVertices) {
  const struct {
    const char* sName;
    // Positions in vIndices, each given the value 5000 + position so the error shows which one was
    // reported.
    std::vector<size_t> vBad;  // indices made too large
    size_t qwFirst;
  } cases[] = {
      {"the first", {0}, 0},
      {"the last", {2999}, 2999},
      {"one in each half", {2100, 700}, 700},
      {"three", {2998, 1501, 1500}, 1500},
  };
  for (const auto& c : cases) {
    SWorldMesh mesh = Strip(1000);
    // 5000 + at is always at least 5000, well beyond the 1002 vertices, so each changed index
    // names no vertex.
    for (size_t at : c.vBad) mesh.vIndices[at] = (uint32_t)(5000 + at);
    std::string error;
    EXPECT_EQ(CheckMesh(mesh, error), 0) << c.sName;
    // The first bad position decides. For {2100, 700}, position 700 wins: triangle 700 / 3 = 233,
    // vertex 5700 of 1002.
    EXPECT_EQ(error, "triangle " + std::to_string(c.qwFirst / 3) + " names vertex " +
                         std::to_string(5000 + c.qwFirst) + " of 1002")
        << c.sName;
  }
}

// A coordinate that is no number is found wherever it lies.
TEST(ConvertTransfer, CheckMeshRefusesACoordinateThatIsNoNumberAnywhere) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 0 is the first coordinate, 1501 one in the middle and 3005 the last of the strip's 3006.
  for (const size_t at : {(size_t)0, (size_t)1501, (size_t)3005})
    for (const float value : {nan, inf, -inf}) {
      SWorldMesh mesh = Strip(1000);
      std::string error;
      // The undamaged strip must pass first, so a refusal below can only come from the one changed
      // value.
      ASSERT_EQ(CheckMesh(mesh, error), 1) << error;
      mesh.vVertices[at] = value;
      EXPECT_EQ(CheckMesh(mesh, error), 0) << at << " " << value;
      EXPECT_EQ(error, "the model has vertex coordinates that are not finite numbers");
    }
}

// The file's normals, second coordinates and tangents a child hands back:
// one per vertex or none, every value a finite number.
TEST(ConvertTransfer, CheckMeshTakesSurfacesOfFiniteNumbersOnePerVertex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* sName;
    std::vector<float> SWorldMesh::*pField;
    size_t uWidth;
    const char* pWhat;
  } fields[] = {{"normals", &SWorldMesh::vNormals, 3, "normals"},
                {"second coordinates", &SWorldMesh::vTexCoords1, 2, "second texture coordinates"},
                {"tangents", &SWorldMesh::vTangents, 4, "tangents"}};
  for (const auto& f : fields) {
    // One value group per vertex: for normals, 3 * 1002 = 3006 floats, so "one too few" leaves
    // 3003, reported as 1001 normals.
    const size_t count = f.uWidth * 1002;
    const struct {
      const char* sName;
      std::function<void(std::vector<float>&)> fDamage;
      bool bSound;
      std::string sError;
    } cases[] = {
        {"none", [](std::vector<float>& v) { v.clear(); }, true, ""},
        {"one per vertex", [](std::vector<float>&) {}, true, ""},
        {"one too few", [&](std::vector<float>& v) { v.resize(count - f.uWidth); }, false,
         std::string("there are 1001 ") + f.pWhat + " for 1002 vertices"},
        {"one too many", [&](std::vector<float>& v) { v.resize(count + f.uWidth, 0.5f); }, false,
         std::string("there are 1003 ") + f.pWhat + " for 1002 vertices"},
        {"not a number in the middle", [&](std::vector<float>& v) { v[count / 2 + 1] = nan; }, false,
         std::string("the model has ") + f.pWhat + " that are not finite numbers"},
        {"infinite at the end", [&](std::vector<float>& v) { v[count - 1] = -inf; }, false,
         std::string("the model has ") + f.pWhat + " that are not finite numbers"},
    };
    for (const auto& c : cases) {
      SWorldMesh mesh = Strip(1000);
      // Every value starts at a finite 0.5, so each case's one change is the only fault.
      mesh.*f.pField = std::vector<float>(count, 0.5f);
      c.fDamage(mesh.*f.pField);
      std::string error;
      EXPECT_EQ(CheckMesh(mesh, error), c.bSound ? 1 : 0) << f.sName << ", " << c.sName;
      if (!c.bSound) {
        EXPECT_EQ(error, c.sError) << f.sName << ", " << c.sName;
      }
    }
  }
}

// A child's material must be one Materials.bin takes: every field within
// its range, its textures among those sent.
TEST(ConvertTransfer, CheckMeshTakesMaterialsMaterialsBinTakesOnly) {
  // Static so the captureless lambdas below can read it.
  static const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* sName;
    std::function<void(SMeshMaterial&)> fChange;
    bool bSound;
  } cases[] = {
      {"as it comes", [](SMeshMaterial&) {}, true},
      {"every field at its edge",
       [](SMeshMaterial& m) {
         m.dwFlags = kMaterialFlagsKnown & ~(3u << 4 | 15u);  // double-sided, green down, nearest
         m.fMetallic = 1;
         m.fRoughness = 0;
         m.fEmissive[1] = kEmissiveMax;
         // The negative limit is accepted too, so the normal scale may run from -kNormalScaleMax
         // up to its limit.
         m.fNormalScale = -kNormalScaleMax;
         m.fOcclusionStrength = 0;
         m.iTextures[kSlotOcclusion] = 0;
         // The second coordinate set is taken though Triangle() carries no second coordinates.
         m.sUses[kSlotNormal].iTexCoord = 1;
         m.sUses[kSlotNormal].fRotation = -kTextureTransformMax;
       },
       true},
      {"an unknown flag", [](SMeshMaterial& m) { m.dwFlags = 512; }, false},
      {"a fourth alpha mode", [](SMeshMaterial& m) { m.dwFlags = 3u << 4; }, false},
      {"metal above one", [](SMeshMaterial& m) { m.fMetallic = 1.01f; }, false},
      {"negative roughness", [](SMeshMaterial& m) { m.fRoughness = -0.01f; }, false},
      {"emission not a number", [](SMeshMaterial& m) { m.fEmissive[0] = nan; }, false},
      {"emission beyond its most", [](SMeshMaterial& m) { m.fEmissive[2] = 2 * kEmissiveMax; }, false},
      {"negative emission", [](SMeshMaterial& m) { m.fEmissive[1] = -1; }, false},
      {"normal scale beyond its most", [](SMeshMaterial& m) { m.fNormalScale = 2 * kNormalScaleMax; }, false},
      {"occlusion above one", [](SMeshMaterial& m) { m.fOcclusionStrength = 2; }, false},
      {"a texture not sent", [](SMeshMaterial& m) { m.iTextures[kSlotEmissive] = 1; }, false},
      {"a texture below -1", [](SMeshMaterial& m) { m.iTextures[kSlotNormal] = -2; }, false},
      {"a third coordinate set", [](SMeshMaterial& m) { m.sUses[kSlotMetalRough].iTexCoord = 2; }, false},
      {"a transform not a number", [](SMeshMaterial& m) { m.sUses[kSlotBaseColour].fScale[1] = nan; }, false},
  };
  for (const auto& c : cases) {
    SWorldMesh mesh = Triangle();
    // One 1 by 1 texture with four pixel bytes, so texture index 0 is the only one sent and 1 is
    // not.
    mesh.vTextures = {SMeshTexture{1, 1, 0}};
    mesh.vTexturePixels = {255, 255, 255, 255};
    SMeshMaterial m;
    // The material starts with its base colour on texture 0, a valid index, so each case changes
    // exactly one thing.
    m.iTextures[kSlotBaseColour] = 0;
    c.fChange(m);
    mesh.vMaterials = {m};
    std::string error;
    EXPECT_EQ(CheckMesh(mesh, error), c.bSound ? 1 : 0) << c.sName;
    if (!c.bSound) {
      // Every material fault gets this one message, so the test does not show which field failed.
      EXPECT_EQ(error, "a material's colour, cutoff, flags, surface or textures are out of range") << c.sName;
    }
  }
}

}  // namespace
