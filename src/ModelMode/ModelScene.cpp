// Model mode's scene loading: World.obj's triangles expanded to corners,
// moved onto the ground, smoothly shaded, with the ground added after them.
#include "ModelScene.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/stat.h>

#include "Config.h"
#include "SceneFiles.h"
#include "Figures.h"
#include "LargeArrays.h"
#include "Slices.h"
#include "SmoothNormals.h"
#include "StageTimes.h"
#include "TextObj.h"
#include "WholeFile.h"

namespace {

// The arrays the renderer will own, one entry per corner.
struct SCorners {
  Vector3f* pPositions = nullptr;
  Vector2f* pTexCoords = nullptr;
  Vector3f* pNormals = nullptr;
  GLuint* pIndices = nullptr;
  uint32_t* pColours = nullptr;  // RGBA bytes, when the model has colours of its own
};

void ReleaseCorners(SCorners& c) {
  delete[] c.pColours;
  delete[] c.pPositions;
  delete[] c.pTexCoords;
  delete[] c.pNormals;
  delete[] c.pIndices;
  c = SCorners();
}

bool TakeCorners(uint64_t corners, bool colours, SCorners& c) {
  c.pPositions = new (std::nothrow) Vector3f[corners];
  c.pTexCoords = new (std::nothrow) Vector2f[corners];
  c.pNormals = new (std::nothrow) Vector3f[corners];
  c.pIndices = new (std::nothrow) GLuint[corners];
  if (colours) c.pColours = new (std::nothrow) uint32_t[corners];
  if (c.pPositions && c.pTexCoords && c.pNormals && c.pIndices && (c.pColours || !colours)) {
    AdviseHugePages(c.pPositions, corners * sizeof(Vector3f));
    AdviseHugePages(c.pTexCoords, corners * sizeof(Vector2f));
    AdviseHugePages(c.pNormals, corners * sizeof(Vector3f));
    AdviseHugePages(c.pIndices, corners * sizeof(GLuint));
    AdviseHugePages(c.pColours, colours ? corners * sizeof(uint32_t) : 0);
    return true;
  }
  ReleaseCorners(c);
  return false;
}

const char* const kTextObjLine =
    "is a text Wavefront OBJ model, not a converted scene; vantrel-view MODEL.obj shows it";

// The parser's lines name World.obj; the caller names the file with its folder.
std::string WithoutParserPrefix(const std::string& message) {
  const std::string prefix = "Error: World.obj: ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

bool Finite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A corner's texture coordinates and colour: with the model's looks, its
// texture vertex's; without, the viewer's own for vertex j, (j mod 2,
// j mod 3), where a converted model's one colour lies.
void FillCornerLooks(const SWorldView& world, const SModelLooks* looks, const SCorners& c, uint64_t i,
                     uint32_t j) {
  if (!looks || !looks->bFound) {
    c.pTexCoords[i] = Vector2f((float)(j % 2), (float)(j % 3));
    return;
  }
  if (!looks->bTexCoords) {  // a damaged or empty texture section is not read
    c.pTexCoords[i] = Vector2f(0, 0);
    return;
  }
  const uint32_t t = ReadWorldUint(world.pTTriangles + 4 * i);
  std::memcpy(&c.pTexCoords[i], world.pTVertices + 8 * (uint64_t)t, 8);
  if (c.pColours) std::memcpy(&c.pColours[i], &looks->sMaterials.vColours[4 * (uint64_t)t], 4);
}

// Corners [begin, end) from the file, each with the number of its vertex in
// the file, and their looks; `box` widened to hold them. Returns the first
// corner whose vertex is not at a finite place, or `end`.
uint64_t FillCornerRange(const SWorldView& world, const SModelLooks* looks, const SCorners& c, uint64_t begin,
                         uint64_t end, SBounds& box) {
  for (uint64_t i = begin; i < end; ++i) {
    const uint32_t j = ReadWorldUint(world.pIndices + 4 * i);
    std::memcpy(&c.pPositions[i], world.pVertices + 12 * (uint64_t)j, 12);
    const Vector3f& p = c.pPositions[i];
    if (!Finite(p)) return i;
    box.fMin[0] = std::min(box.fMin[0], p.x);
    box.fMin[1] = std::min(box.fMin[1], p.y);
    box.fMin[2] = std::min(box.fMin[2], p.z);
    box.fMax[0] = std::max(box.fMax[0], p.x);
    box.fMax[1] = std::max(box.fMax[1], p.y);
    box.fMax[2] = std::max(box.fMax[2], p.z);
    FillCornerLooks(world, looks, c, i, j);
    c.pIndices[i] = (GLuint)j;
  }
  return end;
}

// The model's corners from the file, on every core, and their box. A vertex
// that is not at a finite place could not be framed: false, naming the
// first in `error`.
bool FillModelCorners(const SWorldView& world, const SModelLooks* looks, const SCorners& c, SBounds& box,
                      std::string& error) {
  const uint64_t n = 3 * (uint64_t)world.iTriangleCount;
  box = n == 0 ? SBounds{{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}
               : SBounds{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  uint64_t bad = n;
  std::mutex merging;
  InSlices(n, [&](unsigned long begin, unsigned long end) {
    SBounds own{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    const uint64_t stop = FillCornerRange(world, looks, c, begin, end, own);
    std::lock_guard<std::mutex> lock(merging);
    bad = std::min(bad, stop == end ? n : stop);
    for (int k = 0; k < 3; ++k) {
      box.fMin[k] = std::min(box.fMin[k], own.fMin[k]);
      box.fMax[k] = std::max(box.fMax[k], own.fMax[k]);
    }
  });
  if (bad == n) return true;
  const uint32_t j = ReadWorldUint(world.pIndices + 4 * bad);
  error = "vertex " + std::to_string(j) + " (of triangle " + std::to_string(bad / 3) +
          ") is not at a finite place";
  return false;
}

// Two corners of one file vertex are one vertex when all they carry is the same.
bool SameCorner(const SCorners& c, uint32_t a, uint64_t b) {
  return std::memcmp(&c.pNormals[a], &c.pNormals[b], sizeof(Vector3f)) == 0 &&
         std::memcmp(&c.pTexCoords[a], &c.pTexCoords[b], sizeof(Vector2f)) == 0 &&
         (!c.pColours || c.pColours[a] == c.pColours[b]);
}

// Corners of one file vertex with one normal (and one texture coordinate
// and colour) become one vertex, so that the
// driver shades each vertex once instead of once per corner (a closed mesh
// has about six corners a vertex). `c.pIndices` holds each corner's file
// vertex, below `fileVertices`, and gets the shared vertex's number; the
// shared vertices are moved to the front of the arrays, in place (a corner's
// vertex is never after the corner). Returns their count, 0 when memory runs out.
uint64_t ShareVertices(const SCorners& c, uint64_t corners, uint64_t fileVertices) {
  const uint32_t none = UINT32_MAX;
  std::unique_ptr<uint32_t[]> first(new (std::nothrow) uint32_t[fileVertices]);
  std::unique_ptr<uint32_t[]> next(new (std::nothrow) uint32_t[corners]);
  if (!first || !next) return 0;
  std::fill(first.get(), first.get() + fileVertices, none);
  uint64_t count = 0;
  for (uint64_t i = 0; i < corners; ++i) {
    const uint32_t j = c.pIndices[i];
    uint32_t v = first[j];
    while (v != none && !SameCorner(c, v, i)) v = next[v];
    if (v == none) {
      v = (uint32_t)count++;
      c.pPositions[v] = c.pPositions[i];
      c.pTexCoords[v] = c.pTexCoords[i];
      c.pNormals[v] = c.pNormals[i];
      if (c.pColours) c.pColours[v] = c.pColours[i];
      next[v] = first[j];
      first[j] = v;
    }
    c.pIndices[i] = v;
  }
  return count;
}

// The first `count` vertices in arrays of their own size; the larger ones go.
bool ShrinkVertices(SCorners& c, uint64_t count) {
  SCorners small;
  small.pPositions = new (std::nothrow) Vector3f[count];
  small.pTexCoords = new (std::nothrow) Vector2f[count];
  small.pNormals = new (std::nothrow) Vector3f[count];
  if (c.pColours) small.pColours = new (std::nothrow) uint32_t[count];
  if (!small.pPositions || !small.pTexCoords || !small.pNormals || (c.pColours && !small.pColours)) {
    ReleaseCorners(small);
    return false;
  }
  std::memcpy(small.pPositions, c.pPositions, count * sizeof(Vector3f));
  std::memcpy(small.pTexCoords, c.pTexCoords, count * sizeof(Vector2f));
  std::memcpy(small.pNormals, c.pNormals, count * sizeof(Vector3f));
  if (c.pColours) std::memcpy(small.pColours, c.pColours, count * sizeof(uint32_t));
  delete[] c.pColours;
  delete[] c.pPositions;
  delete[] c.pTexCoords;
  delete[] c.pNormals;
  small.pIndices = c.pIndices;
  c = small;
  return true;
}

// Centres the model of box `box` over the origin with its lowest point on the
// ground, on every core; a flat model is lifted a little off it. Returns the
// box as placed.
SBounds PlaceOnGround(Vector3f* p, uint64_t n, SBounds box) {
  const float width = std::max(box.fMax[0] - box.fMin[0], box.fMax[2] - box.fMin[2]);
  const float height = box.fMax[1] - box.fMin[1];
  const float lift = height < kModelFlatRatio * width ? (float)(kModelFlatLift * width) : 0.0f;
  // The middle in double precision: two floats near the largest one overflow
  // when added.
  const Vector3f shift((float)(((double)box.fMin[0] + box.fMax[0]) / 2), box.fMin[1] - lift,
                       (float)(((double)box.fMin[2] + box.fMax[2]) / 2));
  InSlices(n, [&](unsigned long begin, unsigned long end) {
    for (uint64_t i = begin; i < end; ++i) p[i] = p[i] - shift;
  });
  const float* s = &shift.x;
  for (int k = 0; k < 3; ++k) {
    box.fMin[k] -= s[k];
    box.fMax[k] -= s[k];
  }
  return box;
}

bool ExtentFits(const SBounds& b) {
  for (int k = 0; k < 3; ++k)
    if (!((double)b.fMax[k] - (double)b.fMin[k] <= kModelMaxExtent)) return false;
  return true;
}

std::string FormatNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

double RadiusOf(const SBounds& b) {
  const double dx = b.fMax[0] - b.fMin[0], dy = b.fMax[1] - b.fMin[1], dz = b.fMax[2] - b.fMin[2];
  return std::max(std::sqrt(dx * dx + dy * dy + dz * dz) / 2, 1e-6);
}

// Two triangles facing up, `half` each way from the origin, tiled every
// `tile` units, as corners from `at` on, numbered as vertices from `firstVertex`.
void FillGround(const SCorners& c, uint64_t at, uint64_t firstVertex, double half, double tile) {
  const float g = (float)half;
  const Vector3f quad[6] = {{-g, 0, -g}, {-g, 0, g}, {g, 0, g}, {-g, 0, -g}, {g, 0, g}, {g, 0, -g}};
  for (int k = 0; k < 6; ++k) {
    c.pPositions[at + k] = quad[k];
    c.pTexCoords[at + k] = Vector2f((float)(quad[k].x / tile), (float)(quad[k].z / tile));
    c.pNormals[at + k] = Vector3f(0, 1, 0);
    if (c.pColours) c.pColours[at + k] = 0xffffffffu;
    c.pIndices[at + k] = (GLuint)(firstVertex + k);
  }
}

// A slab size that is a round number: 1, 2 or 5 times a power of ten.
double RoundTile(double size) {
  const double decade = std::pow(10.0, std::floor(std::log10(size)));
  const double steps[3] = {1, 2, 5};
  double best = decade;
  for (double s : steps)
    if (s * decade <= size * 1.5) best = s * decade;
  return best;
}

std::vector<Vector3f> FramingPoints(const Vector3f* p, uint64_t n) {
  std::vector<Vector3f> points;
  const uint64_t stride = std::max<uint64_t>(1, n / kModelFramingPoints);
  for (uint64_t i = 0; i < n; i += stride) points.push_back(p[i]);
  return points;
}

// Every object's texture is bound in the light pass too, for its cut-outs.
void AddObject(SGraphicObject& object, GLuint* indices, long count, GLuint texture) {
  object.pIndexArray = indices;
  object.Texture = texture;
  object.iIndexCount = count;
  object.x = object.y = object.z = 0;
  object.dwLightPassTexture = texture;
}

GLuint GreyTexture() {
  const unsigned char grey[3] = {191, 191, 191};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, grey);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  return name;
}

// The next smaller mipmap level of an RGB image `size` texels square: each
// texel the average of the four it covers.
std::vector<unsigned char> HalfSize(const std::vector<unsigned char>& rgb, int size) {
  const int half = size / 2;
  std::vector<unsigned char> out((size_t)half * half * 3);
  for (int y = 0; y < half; ++y)
    for (int x = 0; x < half; ++x)
      for (int k = 0; k < 3; ++k) {
        const auto at = [&](int dx, int dy) {
          return rgb[((size_t)(2 * y + dy) * size + 2 * x + dx) * 3 + k];
        };
        out[((size_t)y * half + x) * 3 + k] =
            (unsigned char)((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
      }
  return out;
}

// Mipmaps and anisotropic filtering: the ground's slabs stay clean where
// they shrink to a few pixels towards the horizon. The levels are made here
// rather than by the driver: llvmpipe took 144 ms for a 1024 x 1024 image,
// this takes a few.
void FilterForDistance(GLuint name) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint size = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (size < 2 || size != height || (size & (size - 1)) != 0) return;
  std::vector<unsigned char> level((size_t)size * size * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  for (int n = 1; size > 1; ++n) {
    level = HalfSize(level, size);
    size /= 2;
    glTexImage2D(GL_TEXTURE_2D, n, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  if (GLEW_EXT_texture_filter_anisotropic) {
    GLfloat most = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(most, kModelMaxAnisotropy));
  }
}

// The renderer keeps the arrays for as long as it draws them: an object per
// run of one material (texture 2 + material), or the model with tex2.bmp,
// then the ground with tex2.bmp, which casts no shadow.
void AddObjects(CCpGl& gl, const SModelGeometry& geometry, const SModelLooks& looks, bool ground) {
  const std::vector<SMaterialRun>& runs = looks.sMaterials.vRuns;
  const size_t modelObjects = looks.bFound ? runs.size() : 1;
  gl.iGraphicObjectCount = (int)modelObjects + (ground ? 1 : 0);
  gl.pGraphicObjectArray = new SGraphicObject[modelObjects + 1];
  if (!looks.bFound) {
    AddObject(gl.pGraphicObjectArray[0], geometry.pIndices, (long)geometry.qwModelCorners, 1);
  } else {
    uint64_t first = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      AddObject(gl.pGraphicObjectArray[k], geometry.pIndices + first, 3 * (long)runs[k].dwTriangles,
                2 + runs[k].dwMaterial);
      first += 3 * (uint64_t)runs[k].dwTriangles;
    }
  }
  AddObject(gl.pGraphicObjectArray[modelObjects], geometry.pIndices + geometry.qwModelCorners, 6, 1);
  gl.pGraphicObjectArray[modelObjects].bCastsShadow = false;
}

}  // namespace

void LoadModelTextures(CCpGl& gl, const std::string& folder) {
  gl.iTextureCount = 2;
  gl.pTextureArray = new GLuint[2];
  gl.pTextureArray[0] = gl.LoadTexture(kShadowMapSize, kShadowMapSize, "");
  const std::string image = folder + "/tex2.bmp";
  gl.pTextureArray[1] = gl.LoadTexture(kTextureSize, kTextureSize, image.c_str());
  if (gl.pTextureArray[1] == 0) gl.pTextureArray[1] = GreyTexture();
  EndStage("ground-texture");
  FilterForDistance(gl.pTextureArray[1]);
}

int BuildModelGeometry(const SWorldView& world, bool ground, SModelScene& scene, SModelGeometry& geometry,
                       std::string& error) {
  return BuildModelGeometry(world, nullptr, ground, scene, geometry, error);
}

int BuildModelGeometry(const SWorldView& world, const SModelLooks* looks, bool ground, SModelScene& scene,
                       SModelGeometry& geometry, std::string& error) {
  const uint64_t modelCorners = 3 * (uint64_t)world.iTriangleCount;
  const uint64_t corners = modelCorners + (ground ? 6 : 0);
  SCorners c;
  const bool colours = looks && looks->bFound && !looks->sMaterials.vColours.empty();
  if (!TakeCorners(corners, colours, c)) {
    error = "not enough memory for " + FormatCount((uint64_t)world.iTriangleCount) + " triangles";
    return 0;
  }
  SBounds box;
  if (!FillModelCorners(world, looks, c, box, error)) {
    ReleaseCorners(c);
    return 0;
  }
  EndStage("corners");
  if (!ExtentFits(box)) {
    ReleaseCorners(c);
    error = "the model is too large to place: it spans more than " + FormatNumber(kModelMaxExtent) + " units";
    return 0;
  }
  scene.sBox = PlaceOnGround(c.pPositions, modelCorners, box);
  scene.fRadius = RadiusOf(scene.sBox);
  scene.lTriangles = world.iTriangleCount;
  EndStage("place");
  if (!SmoothCornerNormals(c.pPositions, modelCorners, c.pIndices, (uint32_t)world.iVertexCount,
                           kModelCreaseDegrees, c.pNormals)) {
    ReleaseCorners(c);
    error = "not enough memory to shade " + FormatCount((uint64_t)world.iTriangleCount) + " triangles";
    return 0;
  }
  EndStage("normals");
  scene.vFramingPoints = FramingPoints(c.pPositions, modelCorners);
  const double half = kModelGroundRadii * scene.fRadius;
  scene.fGroundReach = half * std::sqrt(2.0);
  const uint64_t fileVertices = (uint64_t)world.iVertexCount;
  if (ground)
    FillGround(c, modelCorners, fileVertices, half, RoundTile(kModelGroundTileRadii * scene.fRadius));
  const uint64_t vertices = ShareVertices(c, corners, fileVertices + 6);
  if (vertices == 0 && corners > 0) {
    ReleaseCorners(c);
    error = "not enough memory for " + FormatCount((uint64_t)world.iTriangleCount) + " triangles";
    return 0;
  }
  ShrinkVertices(c, vertices);  // without the room, the larger arrays stay
  EndStage("share");
  geometry = SModelGeometry{c.pPositions, c.pTexCoords, c.pNormals, c.pIndices,
                            vertices,     modelCorners, corners,    (const unsigned char*)c.pColours};
  return 1;
}

void ReleaseModelGeometry(SModelGeometry& geometry) {
  SCorners c;
  c.pPositions = geometry.pPositions;
  c.pTexCoords = geometry.pTexCoords;
  c.pNormals = geometry.pNormals;
  c.pIndices = geometry.pIndices;
  c.pColours = (uint32_t*)geometry.pColours;
  ReleaseCorners(c);
  geometry = SModelGeometry{};
}

int PrepareModelScene(const std::string& folder, bool ground, SModelPrepared& prepared) {
  const std::string path = folder + "/World.obj";
  SWholeFile file;
  SWorldView world{};
  std::string& error = prepared.sError;
  if (!ReadInputFile(path.c_str(), UINT64_MAX, file, error)) {
    const int reason = errno;
    error = path + ": " + (!error.empty() ? error : reason ? std::strerror(reason) : "cannot be opened");
    return 0;
  }
  EndStage("read");
  if (!ParseWorld(file.pBytes.get(), file.qwSize, world, error)) {
    error = LooksLikeTextObj(file.pBytes.get(), file.qwSize) ? path + ": " + kTextObjLine
                                                             : path + ": " + WithoutParserPrefix(error);
    return 0;
  }
  EndStage("check");
  prepared.sLooks = ReadModelLooks(folder, world, &prepared.sLines);
  if (!BuildModelGeometry(world, &prepared.sLooks, ground, prepared.sScene, prepared.sGeometry, error)) {
    error = path + ": " + error;
    return 0;
  }
  return 1;
}

void GiveModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelPrepared& prepared) {
  const SModelGeometry& geometry = prepared.sGeometry;
  if (prepared.sLooks.bFound) {
    LoadMaterialTextures(gl, folder, prepared.sLooks.sMaterials);
    EndStage("material-textures");
  }
  AddObjects(gl, geometry, prepared.sLooks, ground);
  gl.UseVertices(geometry.pPositions, geometry.pTexCoords, geometry.pNormals, (long)geometry.qwVertices);
  if (geometry.pColours) {
    gl.UseVertexColours(geometry.pColours, (long)geometry.qwVertices);
    delete[] geometry.pColours;  // the driver has its copy
  }
  prepared.sGeometry = SModelGeometry{};  // the renderer's now
  EndStage("upload");
}

int LoadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelScene& scene,
                   std::string& error) {
  SModelPrepared prepared;
  const int built = PrepareModelScene(folder, ground, prepared);
  std::fputs(prepared.sLines.c_str(), stderr);
  if (!built) {
    error = prepared.sError;
    return 0;
  }
  GiveModelScene(gl, folder, ground, prepared);
  scene = prepared.sScene;
  return 1;
}

bool ModelFitsBeside(const std::string& folder, uint64_t reserve) {
  struct stat st;
  if (stat((folder + "/World.obj").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // The file, and for each corner (a triangle takes at least 24 of its
  // bytes) the corner arrays and the smoothing's and sharing's own.
  const uint64_t bytes = (uint64_t)st.st_size;
  return AddressSpaceHasRoomFor(reserve + bytes + bytes / 8 * kModelBytesPerCorner);
}
