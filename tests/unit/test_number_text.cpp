// Numbers in messages: thousands separated, byte counts in round units.
#include <gtest/gtest.h>

#include "NumberText.h"

namespace {

TEST(NumberTextTest, CountsAndByteSizes) {
  struct SCase {
    uint64_t qwValue;
    const char* count;
    const char* bytes;
  };
  const SCase cases[] = {
      {0, "0", "0 bytes"},
      {999, "999", "999 bytes"},
      {1000, "1,000", "1.0 kB"},
      {123456, "123,456", "123.5 kB"},
      {999999, "999,999", "1.0 MB"},  // rounds up into the next unit, never "1000.0 kB"
      {1080000000, "1,080,000,000", "1.1 GB"},
      {18446744073709551615ull, "18,446,744,073,709,551,615", "18.4 EB"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(FormatCount(c.qwValue), c.count);
    EXPECT_EQ(FormatBytes(c.qwValue), c.bytes) << c.qwValue;
  }
}

}  // namespace
