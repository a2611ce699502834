// Model mode's scene loading: World.obj read and checked, its geometry
// built (ModelGeometry.cpp) or read from Prepared.bin, then handed to the
// renderer with the ground texture and the materials.
#include "ModelScene.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

#include "Config.h"
#include "SceneFiles.h"
#include "ModelSurfaces.h"
#include "PreparedModel.h"
#include "StartTimings.h"
#include "TextObj.h"
#include "WholeFile.h"

// The geometry's indices are handed to OpenGL as they are.
static_assert(std::is_same<GLuint, uint32_t>::value, "an index is a GLuint");

namespace {

const char* const kTextObjLine =
    "is a text Wavefront OBJ model, not a converted scene; vantrel-view MODEL.obj shows it";

// The parser's lines name World.obj; the caller names the file with its folder.
std::string WithoutParserPrefix(const std::string& message) {
  const std::string prefix = "Error: World.obj: ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, grey);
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

// tex2.bmp's colours are sRGB: stored as such (GL_SRGB8), the driver
// decodes them to linear values before it filters, as model mode lights.
// Mipmaps and anisotropic filtering: the ground's slabs stay clean where
// they shrink to a few pixels towards the horizon. The levels are made here
// rather than by the driver: llvmpipe took 144 ms for a 1024 x 1024 image,
// this takes a few.
void FilterForDistance(GLuint name, bool anisotropic) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint size = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<unsigned char> level((size_t)size * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size, height, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  if (size < 2 || size != height || (size & (size - 1)) != 0) return;
  for (int n = 1; size > 1; ++n) {
    level = HalfSize(level, size);
    size /= 2;
    glTexImage2D(GL_TEXTURE_2D, n, GL_SRGB8, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  if (anisotropic && GLEW_EXT_texture_filter_anisotropic) {
    GLfloat most = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(most, kModelMaxAnisotropy));
  }
}

// The renderer keeps the arrays for as long as it draws them: an object per
// run of one material (texture 2 + material), or the model with tex2.bmp,
// then the ground with tex2.bmp, which casts no shadow.
void AddObjects(CCpGl& gl, const SModelGeometry& geometry, const SModelLooks& looks, bool ground,
                bool points) {
  const std::vector<SMaterialRun>& runs = looks.sMaterials.vRuns;
  const size_t modelObjects = looks.bFound && !points ? runs.size() : 1;
  gl.iGraphicObjectCount = (int)modelObjects + (ground ? 1 : 0);
  gl.pGraphicObjectArray = new SGraphicObject[modelObjects + 1];
  if (points) {
    // A cloud's points are drawn with its first material.
    AddObject(gl.pGraphicObjectArray[0], geometry.pIndices, (long)geometry.qwModelCorners,
              looks.bFound ? 2 : 1);
    gl.pGraphicObjectArray[0].dwPrimitive = GL_POINTS;
  } else if (!looks.bFound) {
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

void LoadModelTextures(CCpGl& gl, const std::string& folder, bool anisotropic) {
  gl.iTextureCount = 2;
  gl.pTextureArray = new GLuint[2];
  gl.pTextureArray[0] = gl.LoadTexture(kShadowMapSize, kShadowMapSize, "");
  const std::string image = folder + "/tex2.bmp";
  gl.pTextureArray[1] = gl.LoadTexture(kTextureSize, kTextureSize, image.c_str());
  if (gl.pTextureArray[1] == 0) gl.pTextureArray[1] = GreyTexture();
  EndStep("ground-texture");
  FilterForDistance(gl.pTextureArray[1], anisotropic);
}

namespace {

int BuildModelScene(const std::string& folder, bool ground, SModelPrepared& prepared) {
  const std::string path = folder + "/World.obj";
  SWholeFile file;
  SWorldView world{};
  std::string& error = prepared.sError;
  if (!ReadInputFile(path.c_str(), UINT64_MAX, file, error)) {
    const int reason = errno;
    error = path + ": " + (!error.empty() ? error : reason ? std::strerror(reason) : "cannot be opened");
    return 0;
  }
  EndStep("read");
  if (!ParseWorld(file.pBytes.get(), file.qwSize, world, error)) {
    error = LooksLikeTextObj(file.pBytes.get(), file.qwSize) ? path + ": " + kTextObjLine
                                                             : path + ": " + WithoutParserPrefix(error);
    return 0;
  }
  EndStep("check");
  prepared.qwTexVertices = world.dwNumTVerts;
  prepared.sLooks = ReadModelLooks(folder, world, &prepared.sLines);
  if (!BuildModelGeometry(world, &prepared.sLooks, ground, prepared.sScene, prepared.sGeometry, error)) {
    error = path + ": " + error;
    return 0;
  }
  return 1;
}

}  // namespace

int PrepareModelScene(const std::string& folder, bool ground, bool keepPrepared, SModelPrepared& prepared,
                      bool writeLater) {
  // The key is taken before World.obj is read: a file replaced meanwhile
  // then has another key than the arrays written from it.
  SPreparedKey key;
  const bool keyed = keepPrepared && PreparedKeyOf(folder, ground, key);
  if (keyed && ReadPreparedModel(folder, key, prepared)) {
    prepared.bKeyed = true;
    prepared.sKey = key;
    return 1;
  }
  if (!BuildModelScene(folder, ground, prepared)) return 0;
  // Arrays built beside a refused Materials.bin (its line in sLines) are
  // not kept: the refusal is said again on every showing.
  // A cloud's arrays are not kept: Prepared.bin holds no point size.
  if (keyed && prepared.sScene.fPointSize == 0 && prepared.sLines.empty() &&
      (writeLater || WritePreparedModel(folder, key, prepared))) {
    prepared.bKeyed = true;
    prepared.sKey = key;
    prepared.bUnwritten = writeLater;
  }
  return 1;
}

void UploadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelPrepared& prepared) {
  const SModelGeometry& geometry = prepared.sGeometry;
  std::vector<SMaterialTextures> textures;
  if (prepared.sLooks.bFound) {
    textures = LoadMaterialTextures(gl, folder, prepared.sLooks.sMaterials);
    EndStep("material-textures");
  }
  const bool points = prepared.sScene.fPointSize > 0;
  AddObjects(gl, geometry, prepared.sLooks, ground, points);
  gl.UseVertices(geometry.pPositions, geometry.pTexCoords, geometry.pNormals, (long)geometry.qwVertices);
  if (geometry.pColours) {
    gl.UseVertexColours(geometry.pColours, (long)geometry.qwVertices);
    delete[] geometry.pColours;  // the driver has its copy
  }
  // Called without them too: a model given before may have left them on.
  gl.UseVertexExtras(geometry.pTexCoords1, geometry.pTangents ? geometry.pTangents[0].fXyzw : nullptr,
                     (long)geometry.qwVertices);
  delete[] geometry.pTexCoords1;  // the driver has its copies
  delete[] geometry.pTangents;
  AttachSurfaces(gl, prepared.sLooks, textures, ground, (float)prepared.sScene.fPointSize);
  prepared.sGeometry = SModelGeometry{};  // the renderer's now
  EndStep("upload");
}

int LoadModelScene(CCpGl& gl, const std::string& folder, bool ground, SModelScene& scene,
                   std::string& error) {
  SModelPrepared prepared;
  const int built = PrepareModelScene(folder, ground, false, prepared);
  std::fputs(prepared.sLines.c_str(), stderr);
  if (!built) {
    error = prepared.sError;
    return 0;
  }
  UploadModelScene(gl, folder, ground, prepared);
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
