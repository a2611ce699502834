// Output names that say what the file is: the viewer's formats under a name
// that says another one (model.glb) would mislead whoever opens them later.
#include <strings.h>

#include "FilePaths.h"
#include "Writers.h"

namespace {

// 0 unless the file's name ends in `extension` or has none.
int CheckOutputName(const std::string& path, const char* extension, const std::string& what,
                    const std::string& usual, std::string& error) {
  const std::string name = NameOf(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || strcasecmp(name.c_str() + dot, extension) == 0) return 1;
  error = path + ": the output is " + what + ", not \"" + name.substr(dot) + "\"; name it " + usual +
          " (or any name ending in " + extension + ")";
  return 0;
}

}  // namespace

int CheckWorldFileName(const std::string& path, std::string& error) {
  return CheckOutputName(path, ".obj", "the viewer's own World.obj format", "World.obj", error);
}

int CheckTextureFileName(const std::string& path, std::string& error) {
  return CheckOutputName(path, ".bmp", "the viewer's 24-bit BMP texture", "tex2.bmp", error);
}
