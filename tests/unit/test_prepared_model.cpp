// Prepared.bin, the model's drawn arrays kept beside its World.obj: read
// back exactly as they were built, and never used when it is damaged, not a
// regular file, or made from other files than the folder holds now; the
// arrays are then built from World.obj and the file made again.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"
#include "ModelFixtures.h"
#include "ModelRuns.h"
#include "ModelScene.h"
#include "TestSupport.h"
#include "WorldFile.h"

namespace {

// The only way the tests name a folder's Prepared.bin, so every case refers to the same file the
// code under test writes.
std::string Prepared(const std::string& folder) { return folder + "/" + kPreparedFileName; }

// One call's success flag and what it built. The destructor releases the geometry, so the arrays
// stay readable only while the run lives; compared runs are kept in the same scope for that
// reason.
struct SPreparedRun {
  int iOk = 0;
  SModelPrepared sPrepared;
  ~SPreparedRun() { ReleaseModelGeometry(sPrepared.sGeometry); }
};

// keep false builds from World.obj and leaves no Prepared.bin behind. keep true reads the file
// when it is usable, and otherwise builds and writes it.
void Prepare(const std::string& folder, bool ground, bool keep, SPreparedRun& run) {
  run.iOk = PrepareModelScene(folder, ground, keep, run.sPrepared);
}

template <typename T>
bool SameArray(const T* a, const T* b, uint64_t count) {
  // Two arrays match when both are missing, or both are present with equal bytes; one missing and
  // one present is a mismatch. count is in elements of T, so colours pass four per vertex. memcmp
  // compares bytes, so a NaN matches a NaN with the same bits.
  return (a == nullptr) == (b == nullptr) && (!a || std::memcmp(a, b, count * sizeof(T)) == 0);
}

// Everything model mode draws and frames by.
void ExpectSame(const SModelPrepared& got, const SModelPrepared& want) {
  const SModelGeometry &g = got.sGeometry, &w = want.sGeometry;
  // The counts are asserted before any array is compared: with unequal counts, SameArray would
  // read past the end of the shorter array.
  ASSERT_EQ(g.qwVertices, w.qwVertices);
  ASSERT_EQ(g.qwModelCorners, w.qwModelCorners);
  ASSERT_EQ(g.qwCorners, w.qwCorners);
  EXPECT_TRUE(SameArray(g.pPositions, w.pPositions, g.qwVertices));
  EXPECT_TRUE(SameArray(g.pTexCoords, w.pTexCoords, g.qwVertices));
  EXPECT_TRUE(SameArray(g.pNormals, w.pNormals, g.qwVertices));
  EXPECT_TRUE(SameArray(g.pColours, w.pColours, 4 * g.qwVertices));
  EXPECT_TRUE(SameArray(g.pTexCoords1, w.pTexCoords1, g.qwVertices));
  EXPECT_TRUE(SameArray(g.pTangents, w.pTangents, g.qwVertices));
  EXPECT_TRUE(SameArray(g.pIndices, w.pIndices, g.qwCorners));
  const SModelScene &s = got.sScene, &t = want.sScene;
  EXPECT_EQ(std::memcmp(&s.sBox, &t.sBox, sizeof s.sBox), 0);
  EXPECT_EQ(s.fRadius, t.fRadius);
  EXPECT_EQ(s.fGroundReach, t.fGroundReach);
  EXPECT_EQ(s.lTriangles, t.lTriangles);
  ASSERT_EQ(s.vFramingPoints.size(), t.vFramingPoints.size());
  EXPECT_TRUE(SameArray(s.vFramingPoints.data(), t.vFramingPoints.data(), s.vFramingPoints.size()));
  EXPECT_EQ(got.sLooks.bFound, want.sLooks.bFound);
  EXPECT_EQ(got.sLooks.bTexCoords, want.sLooks.bTexCoords);
  // Looks are compared only by how many runs and materials there are, not by what they hold.
  EXPECT_EQ(got.sLooks.sMaterials.vRuns.size(), want.sLooks.sMaterials.vRuns.size());
  EXPECT_EQ(got.sLooks.sMaterials.vMaterials.size(), want.sLooks.sMaterials.vMaterials.size());
}

// Where the first position lies in Prepared.bin: after the header and the
// framing points, the arrays filling the rest of the file.
long FirstPositionAt(const std::string& file, const SModelPrepared& p) {
  const SModelGeometry& g = p.sGeometry;
  // Bytes per vertex are 12 for a position, 8 for texture coordinates and 12 for a normal, plus 4,
  // 8 and 16 when colours, second coordinates or tangents exist; each index is 4. For example, 100
  // vertices, 300 corners, 10 framing points and no optional arrays give 120 + 3200 + 1200 = 4520.
  const uint64_t arrays =
      12 * p.sScene.vFramingPoints.size() +
      g.qwVertices * (12 + 8 + 12 + (g.pColours ? 4 : 0) + (g.pTexCoords1 ? 8 : 0) + (g.pTangents ? 16 : 0)) +
      4 * g.qwCorners;
  const long size = (long)ReadFileBytes(file).size();
  // Steps back from the end over all the arrays, then forward over the framing points. A 5000-byte
  // file with the arrays above puts the first position at 5000 - 4520 + 120 = 600.
  return size - (long)arrays + 12 * (long)p.sScene.vFramingPoints.size();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // trunc makes a shorter content leave no old tail behind; the temporary stream is flushed and
  // closed at the end of the statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites count bytes at offset at and keeps the file's size. The assert stops a patch that
// would run past the end; it returns from Patch only, and the test then fails.
void Patch(const std::string& path, long at, const void* bytes, size_t count) {
  std::string all = ReadFileBytes(path);
  ASSERT_LE(at + (long)count, (long)all.size());
  std::memcpy(&all[(size_t)at], bytes, count);
  WriteBytes(path, all);
}

// Folders of three kinds: a bare World.obj, and converted models with
// their looks, one with vertex colours.
struct SFolderKind {
  const char* pId;  // a part of the folder's name
  const char* pName;
  // Builds the folder named by its argument, returning false when the fixture could not be made or
  // converted.
  std::function<bool(const std::string& folder)> fMake;
};

bool WriteWorldFolder(const std::string& folder) {
  SMesh sphere = SphereMesh(10, 16, 1.0);
  // The result is ignored, so a folder left by an earlier loop is reused and its World.obj
  // overwritten.
  mkdir(folder.c_str(), 0755);
  const std::vector<unsigned char> bytes = MakeWorld(sphere.vVertices, sphere.vIndices);
  WriteBytes(folder + "/World.obj", std::string(bytes.begin(), bytes.end()));
  return true;
}

bool ConvertFixture(const std::string& folder) {
  SMesh car;
  std::string error;
  // The OBJ is written beside the folder, under the folder's name plus "-car.obj", and the
  // converter fills the folder from it.
  if (!FixtureMesh("car", car) || !WriteFixtureObj(car, folder + "-car.obj", error)) return false;
  return ConvertWithLooks(folder + "-car.obj", folder).iStatus == 0;
}

// A cube whose corners each have a colour of their own.
bool ConvertColouredCube(const std::string& folder) {
  std::string obj;
  // Corner k takes x, y and z from its bits 0, 1 and 2. For example, k = 5 lies at (1, 0, 1) with
  // colour 0.9, 0.5, 0.8.
  for (int k = 0; k < 8; ++k)
    obj += "v " + std::to_string(k & 1) + " " + std::to_string((k >> 1) & 1) + " " + std::to_string(k >> 2) +
           " " + std::to_string((k & 1) * 0.8 + 0.1) + " 0.5 " + std::to_string((k >> 2) * 0.6 + 0.2) + "\n";
  // Six quads with OBJ's 1-based indices; the first, 1 3 4 2, joins corners 0, 2, 3 and 1, the
  // side at z = 0.
  obj += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  WriteBytes(folder + "-cube.obj", obj);
  return ConvertWithLooks(folder + "-cube.obj", folder).iStatus == 0;
}

// A sphere with second texture coordinates and a normal texture, whose
// tangents are made from its texture coordinates.
bool WriteSurfaceFolder(const std::string& folder) {
  const SMesh sphere = SphereMesh(10, 16, 1.0);
  mkdir(folder.c_str(), 0755);
  std::vector<float> texCoords;
  // Each vertex's first texture coordinates are its own x and y.
  for (size_t j = 0; j < sphere.vVertices.size() / 3; ++j)
    texCoords.insert(texCoords.end(), {sphere.vVertices[3 * j], sphere.vVertices[3 * j + 1]});
  const std::vector<unsigned char> world =
      EncodeWorld(sphere.vVertices, sphere.vIndices, texCoords, sphere.vIndices);
  WriteBytes(folder + "/World.obj", std::string(world.begin(), world.end()));
  SMaterials looks;
  looks.vMaterials.resize(1);
  looks.vMaterials[0].sTextures[kSlotNormal] = "bumps.png";
  // One run over all the sphere's triangles.
  looks.vRuns = {{(uint32_t)(sphere.vIndices.size() / 3), 0}};
  // The second coordinates are 1 minus the first, so the two sets differ at every vertex.
  for (size_t k = 0; k < texCoords.size(); ++k) looks.vTexCoords1.push_back(1 - texCoords[k]);
  const std::vector<unsigned char> materials = EncodeMaterials(looks);
  WriteBytes(folder + "/Materials.bin", std::string(materials.begin(), materials.end()));
  return true;
}

std::vector<SFolderKind> FolderKinds() {
  return {{"bare", "a bare World.obj", WriteWorldFolder},
          {"looks", "a converted model with its looks", ConvertFixture},
          {"colours", "a converted model with vertex colours", ConvertColouredCube},
          {"surface", "second texture coordinates and tangents", WriteSurfaceFolder}};
}

TEST(PreparedModelTest, ArraysComeBackAsBuilt) {
  ScratchDir scratch;  // the folders it makes go with it, wherever the tests run from
  for (const SFolderKind& kind : FolderKinds()) {
    for (bool ground : {true, false}) {
      SCOPED_TRACE(std::string(kind.pName) + (ground ? ", with the ground" : ", without the ground"));
      // Each kind and ground setting gets a folder of its own, for example
      // "prepared-same-looks-no-ground".
      const std::string folder = std::string("prepared-same-") + kind.pId + (ground ? "" : "-no-ground");
      ASSERT_TRUE(kind.fMake(folder));
      // Removes any file from an earlier run, so the first call must build from World.obj.
      unlink(Prepared(folder).c_str());
      SPreparedRun built, kept, read;
      Prepare(folder, ground, false, built);
      ASSERT_EQ(built.iOk, 1) << built.sPrepared.sError;
      EXPECT_NE(access(Prepared(folder).c_str(), F_OK), 0) << "written without being asked";
      if (std::string(kind.pId) == "colours") {
        ASSERT_TRUE(built.sPrepared.sGeometry.pColours) << "the fixture lost its colours";
      }
      if (std::string(kind.pId) == "surface") {
        ASSERT_TRUE(built.sPrepared.sGeometry.pTexCoords1 && built.sPrepared.sGeometry.pTangents);
      }

      // With no file present, this call builds, writes Prepared.bin, and must still return exactly
      // what was built.
      Prepare(folder, ground, true, kept);
      ASSERT_EQ(kept.iOk, 1);
      ExpectSame(kept.sPrepared, built.sPrepared);
      ASSERT_EQ(access(Prepared(folder).c_str(), R_OK), 0);

      // A place changed in the file shows in what is read: it is read, not built again.
      const float moved[3] = {123.0f, 4.5f, -6.0f};
      // Had this call rebuilt from World.obj, position 0 would still be the sphere's or model's
      // own, not the patched values.
      Patch(Prepared(folder), FirstPositionAt(Prepared(folder), built.sPrepared), moved, sizeof moved);
      Prepare(folder, ground, true, read);
      ASSERT_EQ(read.iOk, 1);
      EXPECT_EQ(read.sPrepared.sGeometry.pPositions[0].x, 123.0f);
      EXPECT_EQ(read.sPrepared.sGeometry.pPositions[0].z, -6.0f);
      EXPECT_EQ(read.sPrepared.sGeometry.qwCorners, built.sPrepared.sGeometry.qwCorners);
    }
  }
}

// What happens to the folder before the second showing.
struct SDamageCase {
  const char* pName;
  std::function<void(const std::string& folder, const SModelPrepared& built)> fDamage;
  // False only where a folder holds the name; lstat afterwards still finds a directory there.
  bool bRewritten;  // a whole Prepared.bin is there again afterwards
};

void CutTo(const std::string& path, long size) { ASSERT_EQ(truncate(path.c_str(), size), 0); }

long FileSize(const std::string& path) {
  struct stat st;
  // -1 when stat fails.
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

std::vector<SDamageCase> DamageCases() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {
      {"the file cut short by a byte",
       [](const std::string& f, const SModelPrepared&) { CutTo(Prepared(f), FileSize(Prepared(f)) - 1); },
       true},
      {"a byte more at its end",
       [](const std::string& f, const SModelPrepared&) {
         WriteBytes(Prepared(f), ReadFileBytes(Prepared(f)) + "x");
       },
       true},
      {"only part of the header", [](const std::string& f, const SModelPrepared&) { CutTo(Prepared(f), 50); },
       true},
      {"an empty file", [](const std::string& f, const SModelPrepared&) { CutTo(Prepared(f), 0); }, true},
      {"another kind of file",
       [](const std::string& f, const SModelPrepared&) { Patch(Prepared(f), 0, "PLY", 3); }, true},
      {"a file of the layout before, whose normals were made otherwise",
       [](const std::string& f, const SModelPrepared& built) {
         // The position and texture-coordinate arrays are skipped, 12 + 8 bytes a vertex, to reach
         // the first normal. The new normal (0.6, 0.8, 0) has length 1, so only the lowered layout
         // number gives grounds to reject the file.
         const char before = (char)(ReadFileBytes(Prepared(f))[7] - 1);  // the layout number
         Patch(Prepared(f), 7, &before, 1);
         const float leaning[3] = {0.6f, 0.8f, 0.0f};
         const long normals =
             FirstPositionAt(Prepared(f), built) + (12 + 8) * (long)built.sGeometry.qwVertices;
         Patch(Prepared(f), normals, leaning, sizeof leaning);
       },
       true},
      {"the last index past the vertices",
       [](const std::string& f, const SModelPrepared&) {
         // Indices end the file, so its last four bytes are the last index.
         const uint32_t past = 0xfffffff0u;
         Patch(Prepared(f), FileSize(Prepared(f)) - 4, &past, 4);
       },
       true},
      {"a place that is not a number",
       [nan](const std::string& f, const SModelPrepared& built) {
         Patch(Prepared(f), FirstPositionAt(Prepared(f), built), &nan, 4);
       },
       true},
      {"another model's World.obj in its place, without looks",
       [](const std::string& f, const SModelPrepared& built) {
         // The new World.obj is written under another name and renamed over the old one, so the
         // folder never holds a partial file.
         unlink((f + "/Materials.bin").c_str());
         const SMesh other = SphereMesh(7, 9, 3.0);
         const std::vector<unsigned char> bytes = MakeWorld(other.vVertices, other.vIndices);
         WriteBytes(f + "/World.obj.new", std::string(bytes.begin(), bytes.end()));
         ASSERT_EQ(rename((f + "/World.obj.new").c_str(), (f + "/World.obj").c_str()), 0);
         // The corner counts must differ, so that a stale file read back would fail ExpectSame.
         ASSERT_NE(built.sGeometry.qwCorners, other.vIndices.size() + 6);
       },
       true},
      {"Materials.bin taken away",
       [](const std::string& f, const SModelPrepared&) { unlink((f + "/Materials.bin").c_str()); }, true},
      {"World.obj written again since, the same bytes at a newer time",
       [](const std::string& f, const SModelPrepared&) {
         // UTIME_OMIT keeps the access time; only the modification time changes, and World.obj's
         // bytes stay the same.
         const timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (f + "/World.obj").c_str(), times, 0), 0);
       },
       true},
      {"a FIFO in its place (never opened for reading)",
       [](const std::string& f, const SModelPrepared&) {
         // Opening a FIFO for reading blocks while no writer has it open, so the file's kind must
         // be checked before it is opened.
         unlink(Prepared(f).c_str());
         ASSERT_EQ(mkfifo(Prepared(f).c_str(), 0600), 0);
       },
       true},
      {"a link to another folder's file",
       [](const std::string& f, const SModelPrepared&) {
         ASSERT_EQ(rename(Prepared(f).c_str(), (f + "-elsewhere.bin").c_str()), 0);
         // The link is relative to the folder, so "../" leads back to the moved file beside the
         // folder.
         ASSERT_EQ(symlink(("../" + f + "-elsewhere.bin").c_str(), Prepared(f).c_str()), 0);
       },
       true},
      {"a folder in its place (the new file cannot replace it)",
       [](const std::string& f, const SModelPrepared&) {
         unlink(Prepared(f).c_str());
         // Renaming a file onto a directory fails, so no new Prepared.bin can take this name.
         ASSERT_EQ(mkdir(Prepared(f).c_str(), 0700), 0);
       },
       false},
  };
}

// Each damage: the second showing gives what building from World.obj
// gives, and (where it can) leaves a whole Prepared.bin for the next.
TEST(PreparedModelTest, DamagedOrStaleFileIsBuiltAgain) {
  ScratchDir scratch;  // the folders it makes go with it, wherever the tests run from
  for (const SFolderKind& kind : FolderKinds()) {
    for (const SDamageCase& test : DamageCases()) {
      SCOPED_TRACE(std::string(kind.pName) + ": " + test.pName);
      // One folder per kind serves every damage case, so each case first clears what the last one
      // left.
      const std::string folder = std::string("prepared-damage-") + kind.pId;
      // Removes a directory left by the previous case; the unlink after fMake removes a file, FIFO
      // or link.
      rmdir(Prepared(folder).c_str());
      ASSERT_TRUE(kind.fMake(folder));
      unlink(Prepared(folder).c_str());
      {
        SPreparedRun first;
        Prepare(folder, true, true, first);
        ASSERT_EQ(first.iOk, 1) << first.sPrepared.sError;
        test.fDamage(folder, first.sPrepared);
      }
      SPreparedRun reference, again, third;
      // keep false never reads the damaged file, so this is what building from World.obj gives.
      Prepare(folder, true, false, reference);
      ASSERT_EQ(reference.iOk, 1) << reference.sPrepared.sError;
      Prepare(folder, true, true, again);
      ASSERT_EQ(again.iOk, 1) << again.sPrepared.sError;
      ExpectSame(again.sPrepared, reference.sPrepared);

      struct stat st;
      // lstat, not stat, so a link is seen as a link and not as its target.
      ASSERT_EQ(lstat(Prepared(folder).c_str(), &st), 0);
      EXPECT_EQ(S_ISREG(st.st_mode), test.bRewritten) << "mode " << std::oct << st.st_mode;
      if (test.bRewritten) {
        // The rewritten file must read back the same as the reference.
        Prepare(folder, true, true, third);
        ASSERT_EQ(third.iOk, 1);
        ExpectSame(third.sPrepared, reference.sPrepared);
      }
      // No temporary file is left beside it.
      DIR* dir = opendir(folder.c_str());
      ASSERT_TRUE(dir);
      while (dirent* e = readdir(dir))
        EXPECT_NE(std::string(e->d_name).rfind(".Prepared", 0), 0u) << e->d_name;
      closedir(dir);
    }
  }
}

}  // namespace
