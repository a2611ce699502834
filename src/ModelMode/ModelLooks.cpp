// A model's own looks: Materials.bin checked against World.obj, and the
// material textures made and uploaded.
#include "ModelLooks.h"

#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Config.h"
#include "WholeFile.h"

namespace {

void Line(const std::string& text) { std::fprintf(stderr, "vantrel: %s\n", text.c_str()); }

// Light grey for every triangle: the model's shape without its looks.
SMaterials GreyLooks(uint64_t triangles) {
  SMaterials grey;
  grey.vMaterials.resize(1);
  for (int k = 0; k < 3; ++k) grey.vMaterials[0].fColour[k] = 0.75f;
  if (triangles > 0) grey.vRuns.push_back(SMaterialRun{(uint32_t)triangles, 0});
  return grey;
}

// With `world`, its texture section is checked too, after the file is read.
int ReadMaterialsAt(const std::string& path, uint64_t triangles, uint64_t texVertices,
                    const SWorldView* world, SMaterials& out, std::string& error) {
  SWholeFile file;
  // Its largest: every material with the longest name, a run per triangle
  // and a colour per texture vertex.
  const uint64_t most =
      16 + (uint64_t)kMaterialsMax * (28 + kMaterialNameMax + 1) + 8 * triangles + 4 * texVertices + 8;
  if (!ReadInputFile(path.c_str(), most, file, error)) {
    error = path + ": " + (!error.empty() ? error : std::strerror(errno));
    return 0;
  }
  if (world && !CheckTextureTriangles(*world, error)) {
    error = path + ": World.obj's texture section does not fit it: " + error;
    return 0;
  }
  if (!ParseMaterials(file.pBytes.get(), file.qwSize, triangles, texVertices, out, error)) {
    error = path.substr(0, path.size() - std::strlen("Materials.bin")) + error;
    return 0;
  }
  return 1;
}

int ReadLooksFile(const std::string& path, const SWorldView& world, SMaterials& out, std::string& error) {
  return ReadMaterialsAt(path, (uint64_t)world.iTriangleCount, world.dwNumTVerts, &world, out, error);
}

// Anything at the name counts: a FIFO or folder there is refused by the read.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// ---- textures ----

struct STexturePlan {
  std::string sPath;
  SWholeFile sFile;
  int iWidth = 0, iHeight = 0;  // as decoded
  int iLevels = 0;              // halvings before upload
};

uint64_t Bytes(int width, int height) { return (uint64_t)width * height * 4 * 4 / 3; }  // with mipmaps

// Reads and checks a texture's header; 0 with one line when it cannot be used.
int PlanTexture(const std::string& path, STexturePlan& plan) {
  std::string error;
  plan.sPath = path;
  if (!ReadInputFile(path.c_str(), kModelTextureFileMax, plan.sFile, error)) {
    Line(path + ": " + (!error.empty() ? error : std::strerror(errno)) + "; its material's colour is used");
    return 0;
  }
  int n = 0;
  const unsigned char* png = plan.sFile.pBytes.get();
  const bool isPng = plan.sFile.qwSize >= 8 && std::memcmp(png, "\x89PNG\r\n\x1a\n", 8) == 0;
  if (!isPng || !stbi_info_from_memory(png, (int)plan.sFile.qwSize, &plan.iWidth, &plan.iHeight, &n) ||
      plan.iWidth < 1 || plan.iHeight < 1 || plan.iWidth > kModelMaxSize || plan.iHeight > kModelMaxSize) {
    Line(path + ": is not a PNG image of at most " + std::to_string(kModelMaxSize) +
         " pixels a side; its material's colour is used");
    plan = STexturePlan();
    return 0;
  }
  return 1;
}

// Each upload counts against the budget; a file uploaded both as colours
// and as data is halved as much as the more halved of the two.
void FitTextures(std::vector<STexturePlan>& plans, const std::vector<size_t>& fileOf, int driverMost) {
  std::vector<STextureSize> sizes;
  std::vector<size_t> planned;
  for (size_t t = 0; t < fileOf.size(); ++t) {
    const STexturePlan& p = plans[fileOf[t]];
    if (p.iWidth == 0) continue;
    sizes.push_back(STextureSize{p.iWidth, p.iHeight});
    planned.push_back(fileOf[t]);
  }
  const std::vector<int> halvings = TextureHalvings(sizes, driverMost, kModelTextureBytesMax);
  for (size_t k = 0; k < planned.size(); ++k)
    plans[planned[k]].iLevels = std::max(plans[planned[k]].iLevels, halvings[k]);
}

// A texture as uploaded: its file, and whether its values are colours
// (base colour, emission: stored as sRGB, decoded to linear values before
// filtering) or data (stored as they are). How a material samples it (wrap,
// filter) is set as it is drawn (ModelSurfaces.cpp), so that one texture
// serves every material naming the file.
struct STextureKey {
  std::string sName;
  bool bColour;

  bool operator==(const STextureKey& o) const { return sName == o.sName && bColour == o.bColour; }
};

STextureKey KeyOf(const SMaterial& m, int slot) {
  return STextureKey{m.TextureOf(slot), slot == kSlotBaseColour || slot == kSlotEmissive};
}

// Rows are turned: OpenGL's start at the bottom (v = 0), a PNG's at the top.
GLuint Upload(bool colour, const std::vector<unsigned char>& rgba, int width, int height) {
  std::vector<unsigned char> rows(rgba.size());
  const size_t row = (size_t)width * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(&rows[(size_t)y * row], &rgba[(size_t)(height - 1 - y) * row], row);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, colour ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rows.data());
  const bool mipmaps = (width > 1 || height > 1) && glGenerateMipmapEXT;
  if (mipmaps) glGenerateMipmapEXT(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  return name;
}

// One white texel: the base colour of a material without a texture, so
// that its colour alone shows.
GLuint WhiteTexture() {
  const std::vector<unsigned char> white = {255, 255, 255, 255};
  return Upload(true, white, 1, 1);
}

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// Decodes a planned texture and scales it as planned; empty when it cannot be.
std::vector<unsigned char> Decode(STexturePlan& plan, int& width, int& height, int driverMost) {
  int n = 0;
  unsigned char* rgba =
      stbi_load_from_memory(plan.sFile.pBytes.get(), (int)plan.sFile.qwSize, &width, &height, &n, 4);
  plan.sFile = SWholeFile();
  if (!rgba) {
    Line(plan.sPath + ": cannot be decoded (" + stbi_failure_reason() + "); its material's colour is used");
    return {};
  }
  std::vector<unsigned char> pixels(rgba, rgba + (size_t)width * height * 4);
  stbi_image_free(rgba);
  if (plan.iLevels == 0) return pixels;
  const std::string before = Size(width, height);
  for (int k = 0; k < plan.iLevels && (width > 1 || height > 1); ++k)
    pixels = HalveImage(pixels, width, height);
  const bool driver = plan.iWidth > driverMost || plan.iHeight > driverMost;
  Line(plan.sPath + ": " + before + " scaled down to " + Size(width, height) +
       (driver ? " (the driver takes at most " + std::to_string(driverMost) + " a side)"
               : " (the model's textures may take " + std::to_string(kModelTextureBytesMax >> 20) +
                     " MB together)"));
  return pixels;
}

}  // namespace

std::vector<int> TextureHalvings(const std::vector<STextureSize>& sizes, int driverMost, uint64_t budget) {
  std::vector<int> levels(sizes.size(), 0);
  const auto bytes = [&](size_t k) {
    return Bytes(sizes[k].iWidth >> levels[k], sizes[k].iHeight >> levels[k]);
  };
  for (size_t k = 0; k < sizes.size(); ++k)
    while ((sizes[k].iWidth >> levels[k]) > driverMost || (sizes[k].iHeight >> levels[k]) > driverMost)
      ++levels[k];
  for (;;) {
    uint64_t total = 0;
    size_t largest = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
      total += bytes(k);
      if (bytes(k) > bytes(largest)) largest = k;
    }
    if (total <= budget || sizes.empty() || (sizes[largest].iWidth >> levels[largest]) <= 1 ||
        (sizes[largest].iHeight >> levels[largest]) <= 1)
      return levels;
    ++levels[largest];
  }
}

int ReadMaterialsFile(const std::string& folder, uint64_t triangles, uint64_t texVertices, SMaterials& out,
                      std::string& error) {
  return ReadMaterialsAt(folder + "/Materials.bin", triangles, texVertices, nullptr, out, error);
}

SModelLooks ReadModelLooks(const std::string& folder, const SWorldView& world, std::string* lines) {
  SModelLooks looks;
  const std::string path = folder + "/Materials.bin";
  if (!Exists(path)) return looks;
  looks.bFound = true;
  std::string error;
  const bool read = ReadLooksFile(path, world, looks.sMaterials, error);
  // Without texture vertices every corner samples its texture at (0, 0).
  looks.bTexCoords = read && world.dwNumTVerts > 0;
  if (!read) {
    const std::string line = error + "; the model is shown in light grey";
    if (lines)
      *lines += "vantrel: " + line + "\n";
    else
      Line(line);
    looks.sMaterials = GreyLooks((uint64_t)world.iTriangleCount);
  }
  return looks;
}

std::vector<unsigned char> HalveImage(const std::vector<unsigned char>& rgba, int& width, int& height) {
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  const int dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
  std::vector<unsigned char> out((size_t)w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) {
        const auto at = [&](int ox, int oy) {
          return (int)rgba[((size_t)(2 * y + oy) * width + 2 * x + ox) * 4 + k];
        };
        out[((size_t)y * w + x) * 4 + k] =
            (unsigned char)((at(0, 0) + at(dx, 0) + at(0, dy) + at(dx, dy) + 2) / 4);
      }
  width = w;
  height = h;
  return out;
}

std::vector<SMaterialTextures> LoadMaterialTextures(CCpGl& gl, const std::string& folder,
                                                    const SMaterials& materials) {
  const size_t count = materials.vMaterials.size();
  GLuint* names = new GLuint[2 + count];
  std::copy(gl.pTextureArray, gl.pTextureArray + gl.iTextureCount, names);
  delete[] gl.pTextureArray;
  gl.pTextureArray = names;
  gl.iTextureCount = (GLuint)(2 + count);

  GLint driverMost = 1024;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMost);
  // Each file read and decoded once, however many slots of however many
  // materials name it (a model's parts often name one atlas in materials of
  // their own), and uploaded once as colours and once as data at most:
  // `keys` holds the uploads in the order first met, `uses` each slot's,
  // `files` the files and `fileOf` each upload's.
  std::vector<STextureKey> keys;
  std::vector<std::vector<int>> uses(count, std::vector<int>(kTextureSlots, -1));
  for (size_t k = 0; k < count; ++k)
    for (int slot = 0; slot < kTextureSlots; ++slot) {
      const SMaterial& m = materials.vMaterials[k];
      if (m.TextureOf(slot).empty()) continue;
      const STextureKey key = KeyOf(m, slot);
      const size_t at = (size_t)(std::find(keys.begin(), keys.end(), key) - keys.begin());
      if (at == keys.size()) keys.push_back(key);
      uses[k][slot] = (int)at;
    }
  std::vector<std::string> files;
  std::vector<size_t> fileOf;
  for (const STextureKey& key : keys) {
    fileOf.push_back((size_t)(std::find(files.begin(), files.end(), key.sName) - files.begin()));
    if (fileOf.back() == files.size()) files.push_back(key.sName);
  }
  std::vector<STexturePlan> plans(files.size());
  for (size_t f = 0; f < files.size(); ++f) PlanTexture(folder + "/" + files[f], plans[f]);
  FitTextures(plans, fileOf, driverMost);
  std::vector<GLuint> uploaded(keys.size(), 0);
  for (size_t f = 0; f < files.size(); ++f) {
    if (plans[f].iWidth == 0) continue;
    int width = 0, height = 0;
    const std::vector<unsigned char> rgba = Decode(plans[f], width, height, driverMost);
    if (rgba.empty()) continue;
    for (size_t t = 0; t < keys.size(); ++t)
      if (fileOf[t] == f) uploaded[t] = Upload(keys[t].bColour, rgba, width, height);
  }
  GLuint white = 0;
  std::vector<SMaterialTextures> textures(count);
  for (size_t k = 0; k < count; ++k) {
    for (int slot = 0; slot < kTextureSlots; ++slot)
      textures[k].dwSlots[slot] = uses[k][slot] < 0 ? 0 : uploaded[(size_t)uses[k][slot]];
    GLuint base = textures[k].dwSlots[kSlotBaseColour];
    if (base == 0) base = white ? white : (white = WhiteTexture());
    names[2 + k] = base;
  }
  return textures;
}
