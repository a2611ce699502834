// Reading the scene folder's path from the descriptor its maker writes it on.
#include "FolderLine.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

int ReadFolderLine(int fd, std::string& folder) {
  std::string path;
  char c = 1;
  for (;;) {
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\0' || path.size() >= PATH_MAX) break;
    path += c;
  }
  close(fd);
  if (c != '\0' || path.empty()) return 0;
  folder = path;
  return 1;
}
