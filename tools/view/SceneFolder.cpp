// The scene folder: the files the viewer's model mode reads (World.obj,
// tex2.bmp, and the model's looks: Materials.bin and its texture-N.png),
// made from a model by vantrel-convert and kept in a cache while the model
// and options stay the same, or a folder the user made, checked before the
// viewer is shown it. The model is converted in its own coordinates, turned
// so that its up is +y and its front +z (the converter chooses the up axis
// unless --up names it): the viewer centres and frames it, lights it and
// adds the ground.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "OutputFile.h"
#include "TextObj.h"
#include "View.h"
#include "WholeFile.h"
#include "WorldFile.h"

const char* const kSceneFiles[2] = {"World.obj", "tex2.bmp"};

namespace {

const char* const kStampFile = ".vantrel-view";
// Part of every scene's key: scenes made for another layout (placed on a
// fixed stage, with the ground and the shaders in the folder) are not reused.
const char* const kSceneLayout = "model mode with looks";
const char* const kMaterialsFile = "Materials.bin";

// The converter's texture files: texture-N.png.
bool IsTextureName(const std::string& name) {
  return name.size() > 12 && name.compare(0, 8, "texture-") == 0 &&
         name.find_first_not_of("0123456789", 8) == name.size() - 4 &&
         name.compare(name.size() - 4, 4, ".png") == 0;
}

std::vector<std::string> TextureNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d))
    if (IsTextureName(e->d_name)) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// Reads a regular file whole; a FIFO or device in its place is refused
// without blocking.
int ReadFile(const std::string& path, std::string& text) {
  SWholeFile file;
  std::string ignored;
  if (!ReadWholeFile(path, file, ignored)) return 0;
  text.assign((const char*)file.pBytes.get(), file.qwSize);
  return 1;
}

int WriteFile(const std::string& dir, const std::string& name, const std::string& text, std::string& error) {
  return WriteOwnFile(dir, name, std::vector<unsigned char>(text.begin(), text.end()), error);
}

// Removes what stands at each of the cache's names unless it is a folder:
// the converter then makes new files and never writes through a symbolic
// link or into a FIFO planted there.
void ClearSceneNames(const std::string& dir) {
  std::vector<std::string> names = TextureNames(dir);
  names.insert(names.end(), std::begin(kSceneFiles), std::end(kSceneFiles));
  names.push_back(kStampFile);
  names.push_back(kMaterialsFile);
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
  }
}

int MakeFolders(const std::string& path, std::string& error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = part + ": cannot make the folder: " + std::strerror(errno);
      return 0;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + ": is not a folder";
    return 0;
  }
  return 1;
}

// A regular file we can read: FIFOs, devices and folders are refused.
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

// Parsed where it was read: a world file of a million triangles is 60 MB.
int CheckWorld(const std::string& path, std::string& error) {
  SWholeFile file;
  std::string ignored;
  if (!ReadWholeFile(path, file, ignored)) {
    error = path + ": cannot be read";
    return 0;
  }
  const unsigned char* data = file.pBytes.get();
  SWorldView w;
  std::string why;
  if (ParseWorld(data, file.qwSize, w, why)) return 1;
  if (LooksLikeTextObj(data, file.qwSize))
    error = path +
            ": is a text Wavefront OBJ model, not the viewer's binary world file; run vantrel-view on the "
            "model itself, or convert it with vantrel-convert";
  else
    error = path + ": refused: " + (why.compare(0, 7, "Error: ") == 0 ? why.substr(7) : why);
  return 0;
}

int CheckBmp(const std::string& path, std::string& error) {
  char head[2] = {0, 0};
  FILE* f = std::fopen(path.c_str(), "rb");
  const bool ok = f && std::fread(head, 1, 2, f) == 2 && head[0] == 'B' && head[1] == 'M';
  if (f) std::fclose(f);
  if (!ok) error = path + ": is not a BMP image";
  return ok;
}

std::string Absolute(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

// Identifies a file's version: its path, size and modification time.
std::string FileKey(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path;
  return Absolute(path) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string SceneKey(const SInstall& install, const SViewOptions& o) {
  std::string key = std::string(kViewVersion) + " " + kSceneLayout + "\n" + FileKey(o.sInput) + "\nup " +
                    o.sUp + " front " + o.sFront + "\n";
  if (!o.sTexture.empty()) key += "texture " + FileKey(o.sTexture) + "\n";
  if (o.bFlat) key += "flat\n";
  key += "converter " + FileKey(install.sConverter) + "\n";
  return key;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", (unsigned long long)v);
  return text;
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string CacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vantrel";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : "/tmp") + "/.cache/vantrel";
}

std::vector<std::string> ConvertArguments(const SViewOptions& o, const std::string& dir) {
  std::vector<std::string> args;
  if (!o.sUp.empty()) args.insert(args.end(), {"--up", o.sUp});
  if (!o.sFront.empty()) args.insert(args.end(), {"--front", o.sFront});
  args.insert(args.end(), {o.bFlat ? "--flat" : "--materials", dir + "/tex2.bmp"});
  args.insert(args.end(), {o.sInput, dir + "/World.obj"});
  return args;
}

int MakeScene(const SInstall& install, const SViewOptions& o, const std::string& dir, std::string& error) {
  ClearSceneNames(dir);
  std::fprintf(stderr, "%s: converting %s into %s\n", kViewProgram, o.sInput.c_str(), dir.c_str());
  const int status = RunProgram(install.sConverter, ConvertArguments(o, dir));
  if (status != 0) {
    error = o.sInput + ": the conversion failed (vantrel-convert said why above)";
    return 0;
  }
  if (!o.sTexture.empty() &&
      RunProgram(install.sConverter, {"--texture", o.sTexture, dir + "/tex2.bmp"}) != 0) {
    error = o.sTexture + ": the texture conversion failed (vantrel-convert said why above)";
    return 0;
  }
  return 1;
}

// World.obj as it was when its scene was last checked whole. A cached scene
// whose World.obj still has that place, size and time is not read again
// (60 MB at a million triangles): the viewer checks it as it loads it.
std::string WorldStamp(const std::string& dir) { return "world " + FileKey(dir + "/World.obj") + "\n"; }

int CheckSceneFiles(const std::string& dir, bool wholeWorld, std::string& error) {
  for (const char* name : kSceneFiles) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (!CheckRegular(path, st, error)) return 0;
    if (wholeWorld && std::string(name) == "World.obj" && !CheckWorld(path, error)) return 0;
    if (std::string(name) == "tex2.bmp" && !CheckBmp(path, error)) return 0;
    if (st.st_size == 0) {
      error = path + ": is empty";
      return 0;
    }
  }
  // The looks are optional (a folder made before them, or with --flat);
  // model mode reads and checks them, and goes on without the parts it refuses.
  struct stat st;
  const std::string materials = dir + "/" + kMaterialsFile;
  if (lstat(materials.c_str(), &st) == 0 && !CheckRegular(materials, st, error)) return 0;
  return 1;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv = {(char*)program.c_str()};
    for (const std::string& a : args) argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "%s: %s: cannot run: %s\n", kViewProgram, program.c_str(), std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int CheckSceneFolder(const std::string& dir, std::string& error) { return CheckSceneFiles(dir, true, error); }

int PrepareScene(const SInstall& install, const SViewOptions& o, std::string& dir, std::string& error) {
  struct stat st;
  if (!CheckRegular(o.sInput, st, error)) return 0;
  if (!o.sTexture.empty() && !CheckRegular(o.sTexture, st, error)) return 0;
  const std::string key = SceneKey(install, o);
  dir = o.sKeepDir.empty() ? CacheFolder() + "/" + Hex(Fnv1a(key)) : o.sKeepDir;
  if (!MakeFolders(dir, error)) return 0;
  std::string stamp, ignored;
  if (ReadFile(dir + "/" + kStampFile, stamp) && stamp == key + WorldStamp(dir) &&
      CheckSceneFiles(dir, false, ignored)) {
    std::fprintf(stderr, "%s: using the scene made before in %s\n", kViewProgram, dir.c_str());
    return 1;
  }
  if (!MakeScene(install, o, dir, error)) return 0;
  if (!CheckSceneFolder(dir, error)) return 0;
  return WriteFile(dir, kStampFile, key + WorldStamp(dir), error);
}
