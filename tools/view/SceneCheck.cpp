// The checks of a scene folder before the viewer is shown it: its files
// there, regular and right at their start (World.obj's counts against its
// size, tex2.bmp a BMP), and the looks' files found by name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MaterialsFile.h"
#include "SceneParts.h"
#include "TextObj.h"

namespace {

// The bytes of World.obj and tex2.bmp looked at before the viewer reads them.
const size_t kHeadBytes = 4096;

int ReadAt(int fd, uint64_t offset, void* bytes, size_t size) {
  return pread(fd, bytes, size, (off_t)offset) == (ssize_t)size;
}

int32_t Int32(const unsigned char* p) {
  return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}

// The counts the header gives, as far as the file holds them.
struct SHeaderCounts {
  int iRead = 0;  // how many of the three counts the file holds
  int64_t lCount[3] = {0, 0, 0};
};

std::string DescribeCounts(const SHeaderCounts& c) {
  static const char* const kNames[3] = {"vertices", "triangles", "texture vertices"};
  std::string text;
  for (int i = 0; i < c.iRead; ++i)
    text += (i == 0             ? "the "
             : i + 1 == c.iRead ? " and "
                                : ", ") +
            std::to_string(c.lCount[i]) + " " + kNames[i];
  return text.empty() ? "a header" : text + " its header gives";
}

// World.obj's counts checked against its size, reading only the three
// counts (and the first bytes, to tell a text OBJ): the viewer checks the
// rest as it reads the file, which it does anyway.
int CheckWorldHeader(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return 0;
  }
  unsigned char head[kHeadBytes];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  const uint64_t size = (uint64_t)st.st_size;
  // Each count follows the section the counts before it size: V at 0, T
  // after V vertices, M after 3T indices; then M texture vertices and T
  // texture triangles.
  SHeaderCounts c;
  uint64_t at = 0;
  static const uint64_t kBytesPer[3] = {12, 12, 8};
  for (int i = 0; i < 3; ++i) {
    unsigned char count[4];
    if (!ReadAt(fd, at, count, 4)) break;
    c.lCount[i] = i == 2 ? (int64_t)(uint32_t)Int32(count) : (int64_t)Int32(count);
    c.iRead = i + 1;
    if (c.lCount[i] < 0) break;
    at += 4 + kBytesPer[i] * (uint64_t)c.lCount[i];
  }
  close(fd);
  if (got > 0 && LooksLikeTextObj(head, (size_t)got)) {
    error = path +
            ": is a text Wavefront OBJ model, not the viewer's binary world file; run vantrel-view on the "
            "model itself, or convert it with vantrel-convert";
    return 0;
  }
  for (int i = 0; i < c.iRead; ++i)
    if (c.lCount[i] < 0) {
      error = path + ": refused: its " + (i == 0 ? "vertex" : "triangle") + " count is " +
              std::to_string(c.lCount[i]);
      return 0;
    }
  if (c.iRead < 3 || at + 12 * (uint64_t)c.lCount[1] > size) {
    error = path + ": refused: it is " + std::to_string(size) + " bytes, too short for " + DescribeCounts(c);
    return 0;
  }
  return 1;
}

int CheckBmp(const std::string& path, std::string& error) {
  char head[2] = {0, 0};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool ok = fd >= 0 && pread(fd, head, 2, 0) == 2 && head[0] == 'B' && head[1] == 'M';
  if (fd >= 0) close(fd);
  if (!ok) error = path + ": is not a BMP image";
  return ok;
}

}  // namespace

std::vector<std::string> LooksNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (IsConverterTextureName(e->d_name) || std::string(e->d_name) == kMaterialsFile)
      names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

int CheckRegular(const std::string& path, struct stat& st, std::string& error) {
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file");
    return 0;
  }
  if (access(path.c_str(), R_OK) != 0) {
    error = path + ": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

int CheckSceneFiles(const std::string& dir, bool ownOnly, std::string& error) {
  for (const char* name : kSceneFiles) {
    const std::string path = Join(dir, name);
    struct stat st;
    if (ownOnly && (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
      error = path + ": is not the user's own regular file";
      return 0;
    }
    if (!CheckRegular(path, st, error)) return 0;
    if (st.st_size == 0) {
      error = path + ": is empty";
      return 0;
    }
    if (std::string(name) == "World.obj" && !CheckWorldHeader(path, error)) return 0;
    if (std::string(name) == "tex2.bmp" && !CheckBmp(path, error)) return 0;
  }
  // The looks are optional (a folder made before them, or with --flat);
  // model mode reads and checks them, and goes on without what it refuses.
  const std::string materials = Join(dir, kMaterialsFile);
  struct stat st;
  if (lstat(materials.c_str(), &st) != 0) return 1;
  if (ownOnly && (!S_ISREG(st.st_mode) || st.st_uid != getuid())) {
    error = materials + ": is not the user's own regular file";
    return 0;
  }
  return CheckRegular(materials, st, error);
}

int CheckSceneFolder(const std::string& dir, std::string& error) {
  return CheckSceneFiles(dir, false, error);
}
