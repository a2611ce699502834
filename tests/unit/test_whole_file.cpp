// Reading a whole file: a regular file's bytes in one piece; anything else
// refused with one line naming the path and the reason.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// A Unix socket bound at `path`; the socket stays open for the test's life.
int BindSocket(const char* path) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  return s >= 0 && bind(s, (const sockaddr*)&address, sizeof address) == 0 ? s : -1;
}

TEST(WholeFileTest, RefusesWhatIsNoRegularFileWithOneLine) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("folder", 0755), 0);
  // A FIFO with a writer waiting on it, as `cmd > fifo &` leaves it: the type
  // check must refuse it rather than read a stream. The writer may still be
  // waiting after the test (the refusal does not wait for it): it gives up on
  // its own and holds none of the test's output.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(std::system("(timeout 10 sh -c 'printf data > fifo' >/dev/null 2>&1 &)"), 0);
  // With no writer a blocking open would wait for one forever.
  ASSERT_EQ(mkfifo("lonely-fifo", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero-link"), 0);
  const int s = BindSocket("socket");
  ASSERT_GE(s, 0);
  struct SCase {
    const char* name;
    std::string message;
  };
  const SCase cases[] = {
      {"missing", dir.Path() + "/missing: No such file or directory"},
      {"folder", dir.Path() + "/folder: cannot be read: it is not a regular file (a folder)"},
      {"fifo", dir.Path() + "/fifo: cannot be read: it is not a regular file (a FIFO)"},
      {"lonely-fifo", dir.Path() + "/lonely-fifo: cannot be read: it is not a regular file (a FIFO)"},
      {"zero-link", dir.Path() + "/zero-link: cannot be read: it is not a regular file (a character device)"},
      {"socket", dir.Path() + "/socket: cannot be read: it is not a regular file (a socket)"},
      {"/dev/null", "/dev/null: cannot be read: it is not a regular file (a character device)"},
  };
  for (const SCase& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : dir.Path() + "/" + c.name;
    SWholeFile file;
    std::string error;
    EXPECT_EQ(ReadWholeFile(path, file, error), 0) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  close(s);
}

// The limit is checked on the size the file system gives, before any byte is
// read or any buffer taken: a sparse file of 3 GiB costs nothing to refuse.
TEST(WholeFileTest, ReadInputFileRefusesFilesOverItsLimitUnread) {
  ScratchDir dir;
  dir.Write("small", std::string(100, 'a'));
  ASSERT_EQ(std::system("truncate -s 3G sparse"), 0);
  struct SCase {
    const char* name;
    uint64_t qwLimit;
    int iResult;
    std::string error;
  };
  const SCase cases[] = {
      {"small", 100, 1, ""},
      {"small", 99, 0, "it is 100 bytes, more than the limit of 99 bytes"},
      {"sparse", 16u << 20, 0, "it is 3221225472 bytes, more than the limit of 16 MiB"},
      {"missing", 100, 0, ""},  // not opened: the caller says so in its own words
  };
  for (const SCase& c : cases) {
    SWholeFile file;
    std::string error;
    EXPECT_EQ(ReadInputFile(c.name, c.qwLimit, file, error), c.iResult) << c.name << " " << c.qwLimit;
    EXPECT_EQ(error, c.error) << c.name << " " << c.qwLimit;
    if (c.iResult) {
      EXPECT_EQ(file.pBytes[file.qwSize], 0) << "the spare byte ends the text";
    }
  }
}

}  // namespace
