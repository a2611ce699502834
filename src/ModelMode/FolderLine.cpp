// Reading the scene folder's path from the descriptor its maker writes it on.
#include "FolderLine.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

int ReadFolderLine(int fd, std::string& folder) {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\n' || line.size() >= PATH_MAX) break;
    line += c;
  }
  close(fd);
  if (c != '\n' || line.empty()) return 0;
  folder = line;
  return 1;
}
