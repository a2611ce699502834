// The one check that an output is none of a program's inputs (vantrel-view,
// vantrel-thumbnail, the viewer's --screenshot, vantrel-convert).
#include "InputsKept.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Config.h"
#include "FilePaths.h"
#include "MaterialsFile.h"

namespace {

// `path` with its folders resolved (links followed); its own name kept when
// it is not there yet.
std::string ResolvedPath(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return real;
  const std::string name = NameOf(path);
  if (!realpath(FolderOf(path).c_str(), real)) return path;
  const std::string resolved = real;
  return resolved + (resolved.back() == '/' ? "" : "/") + name;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Whether Materials.bin holds `name` as a texture's name: its length as a
// 4-byte little-endian word, then its bytes. Read a piece at a time, so a
// large file is never held.
bool MaterialsNameTexture(const std::string& materials, const std::string& name) {
  std::string wanted(4, '\0');
  for (int i = 0; i < 4; ++i) wanted[i] = (char)((name.size() >> (8 * i)) & 0xff);
  wanted += name;
  const int fd = open(materials.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string held;
  char piece[1 << 16];
  bool found = false;
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got <= 0) break;
    held.append(piece, (size_t)got);
    if ((found = held.find(wanted) != std::string::npos)) break;
    if (held.size() > wanted.size()) held.erase(0, held.size() - wanted.size());
  }
  close(fd);
  return found;
}

}  // namespace

int CheckOutputIsNoInput(const std::string& output, const std::vector<SNamedFile>& inputs,
                         std::string& error) {
  for (const SNamedFile& input : inputs)
    if (!input.sPath.empty() && SameFile(output, input.sPath)) {
      error = output + ": is " + input.sWhat + " (" + input.sPath + ") itself";
      return 0;
    }
  return 1;
}

std::vector<SNamedFile> SceneFolderInputs(const std::string& dir, const std::string& output) {
  std::vector<SNamedFile> inputs;
  for (const char* name : {"World.obj", "tex2.bmp", "Materials.bin", kPreparedFileName, kShadowMapFileName})
    inputs.push_back({Join(dir, name), std::string("the scene's ") + name});
  // A texture of the scene: a PNG of its folder that Materials.bin names.
  DIR* folder = opendir(dir.c_str());
  while (dirent* entry = folder ? readdir(folder) : nullptr) {
    const std::string texture = Join(dir, entry->d_name);
    if (IsMaterialTextureName(entry->d_name) && SameFile(output, texture) &&
        MaterialsNameTexture(Join(dir, "Materials.bin"), entry->d_name))
      inputs.push_back({texture, "a texture of the scene"});
  }
  if (folder) closedir(folder);
  return inputs;
}
