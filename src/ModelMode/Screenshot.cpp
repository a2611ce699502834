// Screenshots: the back buffer read back and written as a PNG, compressed
// with zlib at its fastest.
#include "Screenshot.h"

#include <GL/glew.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "FilePaths.h"
#include "WholeFile.h"

namespace {

void AppendU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((unsigned char)(v >> shift));
}

// One chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  AppendU32(out, (uint32_t)data.size());
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendU32(out, (uint32_t)crc32(0, out.data() + start, (uInt)(out.size() - start)));
}

// An 8-bit RGB PNG of rows from the top, each row unfiltered, deflated at
// zlib's fastest level: 60 ms for a 640 x 480 picture where the general
// encoder (every filter tried on every row, its own deflate) took 350-430
// ms, and the file is smaller (a picture is mostly sky and ground). Empty
// when memory runs out.
std::vector<unsigned char> EncodePng(const std::vector<unsigned char>& rgb, int width, int height) {
  const size_t stride = (size_t)width * 3;
  std::vector<unsigned char> rows((stride + 1) * (size_t)height);
  for (int y = 0; y < height; ++y) {
    rows[(stride + 1) * y] = 0;  // filter: none
    std::memcpy(&rows[(stride + 1) * y + 1], &rgb[stride * y], stride);
  }
  uLongf size = compressBound((uLong)rows.size());
  std::vector<unsigned char> deflated(size);
  if (compress2(deflated.data(), &size, rows.data(), (uLong)rows.size(), Z_BEST_SPEED) != Z_OK) return {};
  deflated.resize(size);
  std::vector<unsigned char> header;
  AppendU32(header, (uint32_t)width);
  AppendU32(header, (uint32_t)height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", deflated);
  AppendChunk(png, "IEND", {});
  return png;
}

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
  const std::vector<unsigned char> png = EncodePng(rgb, width, height);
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
