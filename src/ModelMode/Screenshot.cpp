// Screenshots: the back buffer read back and written as a PNG (PngFile.h).
#include "Screenshot.h"

#include <GL/glew.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "FilePaths.h"
#include "PngFile.h"
#include "WholeFile.h"

namespace {

// The picture written whole and on the disk before it takes the name.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes, std::string& error) {
  if (!WriteWhole(fd, bytes.data(), bytes.size())) {
    error = std::strerror(errno);
    return false;
  }
  if (fsync(fd) != 0 && errno != EINVAL) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::vector<unsigned char> ReadPicture(int width, int height) {
  std::vector<unsigned char> rows((size_t)width * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's rows start at the bottom, a PNG's at the top.
  std::vector<unsigned char> picture(rows.size());
  const size_t stride = (size_t)width * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(&picture[(size_t)y * stride], &rows[(size_t)(height - 1 - y) * stride], stride);
  return picture;
}

bool CanWritePicture(const std::string& path, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    error = "it is " + FileKind(st.st_mode) + ", not a file a picture can be written to";
    return false;
  }
  const std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "its folder " + folder + " does not exist";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "its folder " + folder + " cannot be written to: " + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes the picture as a PNG under a new hidden name in `folder`, whole and
// synced, and returns that name; empty, with `error` the reason, when it
// cannot (nothing is left behind then).
std::string WriteTemporaryPicture(const std::string& folder, const std::vector<unsigned char>& rgb, int width,
                                  int height, std::string& error) {
  const std::vector<unsigned char> png = EncodePng(rgb.data(), width, height, 3);
  if (png.empty()) {
    error = "the PNG could not be encoded";
    return "";
  }
  std::string temporary = folder + "/.vantrel-picture-XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) {
    error = std::string("cannot write in its folder: ") + std::strerror(errno);
    return "";
  }
  fchmod(fd, 0644 & ~CurrentUmask());
  const bool written = WriteAll(fd, png, error);
  if (close(fd) != 0 && written) error = std::strerror(errno);
  if (!written || !error.empty()) {
    unlink(temporary.c_str());
    return "";
  }
  return temporary;
}

}  // namespace

int WritePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height,
                 std::string& error) {
  const std::string temporary = WriteTemporaryPicture(FolderOf(path), rgb, width, height, error);
  if (temporary.empty()) return 0;
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(temporary.c_str());
    return 0;
  }
  return 1;
}

std::string WriteNumberedPicture(const std::vector<unsigned char>& rgb, int width, int height,
                                 std::string& error) {
  const std::string temporary = WriteTemporaryPicture(".", rgb, width, height, error);
  if (temporary.empty()) {
    error = "vantrel-N.png: " + error;
    return "";
  }
  // The finished file takes the first free name in one step (a link fails
  // where the name is taken): no one ever sees it half written, and two
  // viewers never take the same name.
  std::string name;
  for (int n = 1; n < 100000 && name.empty(); ++n) {
    const std::string candidate = "vantrel-" + std::to_string(n) + ".png";
    if (link(temporary.c_str(), candidate.c_str()) == 0) {
      name = candidate;
    } else if (errno != EEXIST) {
      error = candidate + ": " + std::strerror(errno);
      break;
    }
  }
  if (name.empty() && error.empty()) error = "vantrel-N.png: every name up to 99999 is taken";
  unlink(temporary.c_str());
  return name;
}
