// ShadowMap.bin, the light pass's map kept beside Prepared.bin for large
// models, as the viewer uses it: a second showing draws the very picture
// the first drew, taking the map from the file (a map emptied in the file
// shows no shadow); a map that is damaged, made for another light or from
// other files is drawn again and the file made anew; small models and runs
// without --keep-prepared keep none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Config.h"
#include "ModelFixtures.h"
#include "ModelRuns.h"
#include "Picture.h"
#include "TestSupport.h"

namespace {

std::string MapFile(const std::string& folder) { return folder + "/" + kShadowMapFileName; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A sphere of `rings` x `segments` (two triangles each) as a bare World.obj.
void WriteSphereFolder(const std::string& folder, int rings, int segments) {
  mkdir(folder.c_str(), 0755);
  const SMesh sphere = SphereMesh(rings, segments, 1.0);
  const std::vector<unsigned char> bytes = MakeWorld(sphere.vVertices, sphere.vIndices);
  WriteBytes(folder + "/World.obj", std::string(bytes.begin(), bytes.end()));
  unlink((folder + "/" + kPreparedFileName).c_str());
  unlink(MapFile(folder).c_str());
}

// `vantrel --model FOLDER --screenshot` at 160 x 120; the PNG's bytes.
std::string Show(const std::string& folder, bool keep, SPicture* picture = nullptr) {
  const std::string png = folder + "-shot.png";
  unlink(png.c_str());
  std::vector<std::string> args = {"--model", folder, "--size", "160x120", "--screenshot", png};
  if (keep) args.push_back("--keep-prepared");
  const SProgramRun run = RunViewerWithoutDisplay(args);
  EXPECT_EQ(run.iStatus, 0) << run.sErr;
  std::string error;
  if (picture) {
    EXPECT_TRUE(ReadPng(png, *picture, error)) << error;
  }
  return ReadFileBytes(png);
}

double MeanLuminance(const SPicture& p) {
  double sum = 0;
  const long pixels = (long)p.iWidth * p.iHeight;
  for (long i = 0; i < pixels; ++i) sum += Luminance(&p.vRgb[3 * (size_t)i]);
  return sum / (double)pixels;
}

const long kMapBytes = 4L * kShadowMapSize * kShadowMapSize;
const int kRings = 330, kSegments = 320;  // 211,200 triangles: over kModelKeptShadowMapTriangles

TEST(KeptShadowMapTest, SecondShowingDrawsTheSamePictureFromTheKeptMap) {
  ScratchDir scratch;  // the folders it makes go with it, wherever the tests run from
  static_assert(2L * kRings * kSegments >= kModelKeptShadowMapTriangles, "the sphere must be large enough");
  const std::string folder = "kept-map-sphere";
  WriteSphereFolder(folder, kRings, kSegments);
  SPicture drawn, emptied;
  const std::string first = Show(folder, true, &drawn);
  const std::string map = ReadFileBytes(MapFile(folder));
  ASSERT_GT((long)map.size(), kMapBytes) << "no ShadowMap.bin after the first showing";
  EXPECT_EQ(Show(folder, true), first);
  EXPECT_EQ(ReadFileBytes(MapFile(folder)), map) << "a map read was written again";

  // The texels emptied in the file (all read as nothing there): no shadow.
  std::string empty = map;
  std::memset(&empty[map.size() - (size_t)kMapBytes], 0, (size_t)kMapBytes);
  WriteBytes(MapFile(folder), empty);
  Show(folder, true, &emptied);
  EXPECT_GT(MeanLuminance(emptied), MeanLuminance(drawn) + 1.0)
      << "the map in the file is not the one drawn by";
  EXPECT_GT(DifferingPixels(emptied, drawn), 100);
}

struct SMapCase {
  const char* pName;
  std::function<void(const std::string& folder, const std::string& map)> fChange;
};

// Where the light's record lies in the header: after the magic, the
// byte-order word and the key.
const size_t kLightAt = 8 + 8 + 11 * 8;

TEST(KeptShadowMapTest, MapNotMadeForTheseFilesAndThisLightIsDrawnAgain) {
  ScratchDir scratch;  // the folders it makes go with it, wherever the tests run from
  const std::string folder = "kept-map-change";
  WriteSphereFolder(folder, kRings, kSegments);
  const std::string first = Show(folder, true);
  const std::string map = ReadFileBytes(MapFile(folder));
  ASSERT_GT((long)map.size(), kMapBytes);
  const std::vector<SMapCase> cases = {
      {"cut short",
       [](const std::string& f, const std::string& m) { WriteBytes(MapFile(f), m.substr(0, m.size() - 1)); }},
      {"only its header",
       [](const std::string& f, const std::string& m) { WriteBytes(MapFile(f), m.substr(0, 100)); }},
      {"made for a light elsewhere",
       [](const std::string& f, const std::string& m) {
         std::string other = m;
         other[kLightAt] ^= 0x40;  // the light's x
         WriteBytes(MapFile(f), other);
       }},
      {"World.obj written again since",
       [](const std::string& f, const std::string& m) {
         WriteBytes(MapFile(f), m);
         const timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (f + "/World.obj").c_str(), times, 0), 0);
       }},
      {"a FIFO in its place",
       [](const std::string& f, const std::string&) {
         unlink(MapFile(f).c_str());
         ASSERT_EQ(mkfifo(MapFile(f).c_str(), 0600), 0);
       }},
  };
  // Each change is made to a map whose texels are emptied: taken in, it
  // would show no shadow.
  std::string empty = map;
  std::memset(&empty[map.size() - (size_t)kMapBytes], 0, (size_t)kMapBytes);
  for (const SMapCase& test : cases) {
    SCOPED_TRACE(test.pName);
    test.fChange(folder, empty);
    EXPECT_EQ(Show(folder, true), first);
    struct stat st;
    ASSERT_EQ(lstat(MapFile(folder).c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    const std::string again = ReadFileBytes(MapFile(folder));
    ASSERT_EQ(again.size(), map.size()) << "not made anew";
    // The same texels, drawn again (the header names the files as they are now).
    EXPECT_EQ(again.substr(again.size() - (size_t)kMapBytes), map.substr(map.size() - (size_t)kMapBytes));
  }
}

TEST(KeptShadowMapTest, NoneForSmallModelsOrWithoutKeepPrepared) {
  ScratchDir scratch;  // the folders it makes go with it, wherever the tests run from
  WriteSphereFolder("kept-map-small", 40, 40);
  Show("kept-map-small", true);
  EXPECT_EQ(access(("kept-map-small/" + std::string(kPreparedFileName)).c_str(), F_OK), 0);
  EXPECT_NE(access(MapFile("kept-map-small").c_str(), F_OK), 0) << "a map kept for 3200 triangles";
  WriteSphereFolder("kept-map-unasked", kRings, kSegments);
  Show("kept-map-unasked", false);
  EXPECT_NE(access(MapFile("kept-map-unasked").c_str(), F_OK), 0);
  EXPECT_NE(access(("kept-map-unasked/" + std::string(kPreparedFileName)).c_str(), F_OK), 0);
}

}  // namespace
