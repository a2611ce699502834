// The World.obj writer: the file is encoded in memory by the viewer's own
// encoder and written with one call, under a temporary name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Convert.h"
#include "WorldFile.h"

namespace {

int Fail(const std::string& path, const char* what, std::string& error) {
  error = path + ": " + what + ": " + std::strerror(errno);
  return 0;
}

int WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += (size_t)n;
  }
  return 1;
}

// New files get the usual permissions (mkstemp makes them private). Should
// this fail, the file is still written, only readable by its owner alone.
void SetUsualMode(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
}

}  // namespace

std::vector<unsigned char> WorldMeshBytes(const SWorldMesh& mesh) {
  // Texture coordinates are per vertex, so the texture triangles are the
  // vertex triangles; without coordinates they stay zero.
  if (mesh.vTexCoords.empty()) return EncodeWorld(mesh.vVertices, mesh.vIndices);
  return EncodeWorld(mesh.vVertices, mesh.vIndices, mesh.vTexCoords, mesh.vIndices);
}

int WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                        std::string& error) {
  std::string temp = path + ".partial-XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return Fail(path, "cannot create the output file", error);
  SetUsualMode(fd);
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    Fail(path, "cannot write the output file", error);
    close(fd);
    unlink(temp.c_str());
    return 0;
  }
  if (close(fd) != 0) {
    Fail(path, "cannot write the output file", error);
    unlink(temp.c_str());
    return 0;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    Fail(path, "cannot replace the output file", error);
    unlink(temp.c_str());
    return 0;
  }
  return 1;
}

int WriteWorldFile(const std::string& path, const SWorldMesh& mesh, std::string& error) {
  if (!CheckWorldCounts(mesh.vVertices.size() / 3, mesh.vIndices.size() / 3, error)) {
    error = path + ": " + error;
    return 0;
  }
  return WriteFileAtomically(path, WorldMeshBytes(mesh), error);
}
