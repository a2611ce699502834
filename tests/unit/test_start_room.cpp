// Whether the scene's files are read beside the window's start-up: always
// without an address-space limit, and under one only when the files, the
// expanded scene and the start-up's reserve fit on top of what is mapped.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Config.h"
#include "ScenePreload.h"
#include "TestSupport.h"

namespace {

uint64_t MappedNow() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm) {
    EXPECT_EQ(std::fscanf(statm, "%llu", &pages), 1);
    std::fclose(statm);
  }
  return pages * (uint64_t)sysconf(_SC_PAGESIZE);
}

uint64_t Reserve() {
  return kStartUpReserveBytes + kStartUpReservePerCoreBytes * (uint64_t)sysconf(_SC_NPROCESSORS_ONLN);
}

// Sets the soft address-space limit for one check, and puts it back.
class CSoftLimit {
 public:
  explicit CSoftLimit(rlim_t limit) {
    EXPECT_EQ(getrlimit(RLIMIT_AS, &sBefore), 0);
    struct rlimit lowered = sBefore;
    lowered.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  }
  ~CSoftLimit() { setrlimit(RLIMIT_AS, &sBefore); }

 private:
  struct rlimit sBefore;
};

// A World.obj that claims `triangles` triangles over no vertices: its
// expansion is what the check weighs, whether or not the parse accepts it.
std::vector<unsigned char> ClaimedWorld(uint32_t triangles) {
  std::vector<unsigned char> bytes;
  AppendU32(bytes, 0);
  AppendU32(bytes, triangles);
  return bytes;
}

// Index plus per-corner arrays (positions, texture coordinates, normals).
uint64_t ExpandedBytes(uint64_t triangles) { return 3 * triangles * (4 + 12 + 8 + 12); }

const uint64_t kMiB = 1ull << 20;
// What is mapped moves a little between the test's reading and the check's.
const uint64_t kSlack = 16 * kMiB;

struct SRoomCase {
  const char* name;
  uint32_t dwTriangles;  // claimed by World.obj; 0: the sample scene's files
  int64_t qwRoom;        // the limit's room above mapped + reserve + files, bytes
  bool fits;
};

class StartRoom : public testing::TestWithParam<SRoomCase> {};

TEST_P(StartRoom, WeighsTheFilesAndTheExpansionAgainstTheLimit) {
  ScratchDir dir;
  uint64_t files;
  if (GetParam().dwTriangles == 0) {
    dir.CopyData("World.obj");
    dir.CopyData("tex2.bmp");
    // The sample scene's expansion, from its own header.
    const std::string world = dir.Read("World.obj");
    uint32_t vertices, triangles;
    std::memcpy(&vertices, world.data(), 4);
    std::memcpy(&triangles, world.data() + 4 + 12 * (uint64_t)vertices, 4);
    files = world.size() + dir.Read("tex2.bmp").size() + ExpandedBytes(triangles);
  } else {
    dir.Write("World.obj", ClaimedWorld(GetParam().dwTriangles));
    files = 8 + ExpandedBytes(GetParam().dwTriangles);
  }
  const uint64_t limit = MappedNow() + Reserve() + files + GetParam().qwRoom;
  bool fits;
  {
    CSoftLimit lowered((rlim_t)limit);
    fits = SceneFilesFitBesideStartUp();
  }
  EXPECT_EQ(fits, GetParam().fits) << "limit " << limit / kMiB << " MiB";
}

const SRoomCase kRoomCases[] = {
    {"sample_scene_with_room", 0, (int64_t)kSlack, true},
    {"sample_scene_without_room", 0, -(int64_t)kSlack, false},
    // 50 million triangles expand to 5.4 GB from an 8-byte file.
    {"claimed_scene_with_room", 50000000, (int64_t)kSlack, true},
    {"claimed_scene_without_room", 50000000, -(int64_t)kSlack, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartRoom, testing::ValuesIn(kRoomCases),
                         [](const testing::TestParamInfo<SRoomCase>& info) { return info.param.name; });

TEST(StartRoomWithoutLimit, AlwaysFits) {
  ScratchDir dir;
  dir.Write("World.obj", ClaimedWorld(700000000));
  CSoftLimit none(RLIM_INFINITY);
  EXPECT_TRUE(SceneFilesFitBesideStartUp());
}

// Files that are no regular file are refused unread, so they take no room,
// and the check neither opens nor waits on them.
TEST(StartRoomOddFiles, CountNothingAndNeverBlock) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo("World.obj", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "tex2.bmp"), 0);
  const uint64_t limit = MappedNow() + Reserve() + kSlack;
  CSoftLimit lowered((rlim_t)limit);
  EXPECT_TRUE(SceneFilesFitBesideStartUp());
}

TEST(StartRoomOddFiles, MissingFilesTakeNoRoom) {
  ScratchDir dir;
  const uint64_t limit = MappedNow() + Reserve() + kSlack;
  CSoftLimit lowered((rlim_t)limit);
  EXPECT_TRUE(SceneFilesFitBesideStartUp());
}

}  // namespace
