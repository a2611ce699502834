// Numbers in messages: thousands separated, byte counts in binary units, and
// byte sizes read from a command line the one way every program reads them.
#include <gtest/gtest.h>

#include "ByteSize.h"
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
      {1023, "1,023", "1023 bytes"},
      {1024, "1,024", "1 KiB"},
      {1536, "1,536", "1.5 KiB"},
      {123456, "123,456", "120.6 KiB"},
      {1048575, "1,048,575", "1 MiB"},  // rounds up into the next unit, never "1024 KiB"
      {192413696, "192,413,696", "183.5 MiB"},
      {1080000000, "1,080,000,000", "1 GiB"},
      {18446744073709551615ull, "18,446,744,073,709,551,615", "16 EiB"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(FormatCount(c.qwValue), c.count);
    EXPECT_EQ(FormatBytes(c.qwValue), c.bytes) << c.qwValue;
  }
}

TEST(NumberTextTest, ByteSizesAreReadInBinaryUnits) {
  struct SCase {
    const char* text;
    uint64_t qwBytes;
  };
  const SCase sizes[] = {
      {"0", 0},
      {"1000", 1000},
      {"1.9", 1},  // a fraction of a byte is dropped
      {"64K", 65536},
      {"64k", 65536},
      {"500M", 524288000},
      {"500MB", 524288000},
      {"1.5G", 1610612736},
      {"1.5GiB", 1610612736},
      {"1.5gib", 1610612736},
      {"2T", 2199023255552ull},
      {"0.5TiB", 549755813888ull},
      {"18446744073709551615", 18446744073709551615ull},
  };
  for (const SCase& c : sizes) {
    uint64_t bytes = 7;
    EXPECT_TRUE(ParseByteSize(c.text, bytes)) << c.text;
    EXPECT_EQ(bytes, c.qwBytes) << c.text;
  }
  for (const char* text : {"", "M", "G1", "1.", ".5", "1e9", "-1", "+1", " 1", "1 G", "1P", "1X", "1GiBs",
                           "1Gi", "1.5.5G", "18446744073709551616", "16777216T", "0x10"}) {
    uint64_t bytes = 7;
    EXPECT_FALSE(ParseByteSize(text, bytes)) << text;
    EXPECT_EQ(bytes, 7u) << text;
  }
}

}  // namespace
