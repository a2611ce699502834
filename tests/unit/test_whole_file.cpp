// Reading a whole file: a regular file's bytes in one piece; anything else
// refused with one line naming the path and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "TestSupport.h"
#include "WholeFile.h"

namespace {

TEST(WholeFileTest, ReadsARegularFileWhole) {
  ScratchDir dir;
  const std::string text("bytes\0and more", 14);
  dir.Write("file", text);
  dir.Write("empty", std::string());
  SWholeFile file;
  std::string error;
  ASSERT_EQ(ReadWholeFile(dir.Path() + "/file", file, error), 1) << error;
  ASSERT_EQ(file.qwSize, text.size());
  EXPECT_EQ(std::memcmp(file.pBytes.get(), text.data(), text.size()), 0);

  SWholeFile empty;
  ASSERT_EQ(ReadWholeFile(dir.Path() + "/empty", empty, error), 1) << error;
  EXPECT_EQ(empty.qwSize, 0u);
  EXPECT_NE(empty.pBytes, nullptr);
}

TEST(WholeFileTest, RefusesWhatIsNoRegularFileWithOneLine) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("folder", 0755), 0);
  // A FIFO with a writer waiting on it, as `cmd > fifo &` leaves it: opening
  // it succeeds, and the size check must refuse it rather than read a stream.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(std::system("(printf data > fifo 2>/dev/null &)"), 0);
  struct SCase {
    const char* name;
    std::string message;
  };
  const SCase cases[] = {
      {"missing", dir.Path() + "/missing: No such file or directory"},
      {"folder", dir.Path() + "/folder: cannot be read: it is not a regular file"},
      {"fifo", dir.Path() + "/fifo: cannot be read: it is not a regular file"},
      {"/dev/null", "/dev/null: cannot be read: it is not a regular file"},
  };
  for (const SCase& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : dir.Path() + "/" + c.name;
    SWholeFile file;
    std::string error;
    EXPECT_EQ(ReadWholeFile(path, file, error), 0) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

}  // namespace
