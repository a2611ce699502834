// The requests of --screenshot-list and their answers (PictureRequests.h).
#include "PictureRequests.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "WholeFile.h"

namespace {

// One field up to its NUL byte; 0 when the descriptor ends first or the
// field is longer than a path can be.
int ReadField(int fd, std::string& field) {
  field.clear();
  for (;;) {
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return 0;
    if (c == '\0') return 1;
    if (field.size() >= PATH_MAX) return 0;
    field += c;
  }
}

}  // namespace

int ReadPictureRequest(int fd, SPictureRequest& request) {
  std::string keep;
  if (!ReadField(fd, request.sFolder) || !ReadField(fd, request.sPicture) || !ReadField(fd, keep)) return 0;
  if (request.sFolder.empty() || request.sPicture.empty() || (keep != "keep" && keep != "read")) return 0;
  request.bKeepPrepared = keep == "keep";
  return 1;
}

int AnswerPictureRequest(int fd, const std::string& error) {
  std::string line = error.empty() ? "saved" : error;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  return WriteWhole(fd, line.data(), line.size());
}
