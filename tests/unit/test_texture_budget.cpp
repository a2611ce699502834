// The texture memory a model may take: textures wider than the driver's
// limit are halved until they fit it, then the largest first until all fit
// the total (4/3 of their RGBA bytes, with mipmaps).
#include <gtest/gtest.h>

#include <vector>

#include "ModelLooks.h"

namespace {

const uint64_t kMiB = 1 << 20;

TEST(TextureBudgetTest, HalvesWhatTheDriverOrTheTotalCannotTake) {
  struct SCase {
    const char* sName;
    std::vector<STextureSize> vSizes;
    int iDriverMost;
    uint64_t qwBudget;
    std::vector<int> vHalvings;
  } cases[] = {
      {"all fit", {{1024, 1024}, {512, 256}}, 4096, 512 * kMiB, {0, 0}},
      {"wider than the driver", {{8192, 1024}, {300, 200}}, 4096, 512 * kMiB, {1, 0}},
      {"far taller than the driver", {{16, 16384}}, 2048, 512 * kMiB, {3}},
      // 4096^2 takes 85.3 MiB with mipmaps, 2048^2 21.3 MiB: the largest goes first.
      {"over the total", {{2048, 2048}, {4096, 4096}}, 16384, 64 * kMiB, {0, 1}},
      {"both over the total", {{4096, 4096}, {4096, 4096}}, 16384, 64 * kMiB, {1, 1}},
      {"a budget of nothing stops at a texel", {{4, 2}}, 16384, 0, {1}},
      {"no textures", {}, 16384, 0, {}},
  };
  for (const SCase& t : cases) {
    SCOPED_TRACE(t.sName);
    EXPECT_EQ(TextureHalvings(t.vSizes, t.iDriverMost, t.qwBudget), t.vHalvings);
  }
}

}  // namespace
