// Model mode's scene in a real OpenGL context: every material's object is
// culled by its own clusters, and materials that make the same texture share
// one texture object.
#include "CpGl.h"  // glew.h must come before the other OpenGL headers
#include "GlWindow.h"
#include "KeepAlive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Config.h"
#include "MaterialsFile.h"
#include "ModelFraming.h"
#include "ModelLooks.h"
#include "ModelScene.h"
#include "ModelShaders.h"
#include "Screenshot.h"
#include "WorldFile.h"

namespace {

// Triangles handed to the rasteriser by one Draw.
GLuint DrawnTriangles(CCpGl& gl) {
  GLuint query = 0, count = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  CaptureOutput([&] { gl.Draw(); });
  glEndQuery(GL_PRIMITIVES_GENERATED);
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
  glDeleteQueries(1, &query);
  return count;
}

// A flat strip along x of `columns` columns of two triangles by `rows`, each
// column's triangles one after another, so that a run of triangles in file
// order covers a narrow band of x. Appends to `vertices` and `indices`.
void AddStrip(float x0, int columns, int rows, std::vector<float>& vertices, std::vector<uint32_t>& indices) {
  const float step = 0.25f;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const uint32_t first = (uint32_t)(vertices.size() / 3);
      const float x = x0 + c * step, z = r * step;
      vertices.insert(vertices.end(), {x, 0, z, x + step, 0, z, x + step, 0, z + step, x, 0, z + step});
      indices.insert(indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
    }
}

class ModelSceneGlTest : public testing::Test {
 protected:
  void SetUp() override { OpenGlWindow(); }
  ScratchDir dir;
};

// The model in `dir` loaded into a renderer of its own, with its programs;
// null (the failure reported) when it does not load.
CCpGl* LoadModel(const ScratchDir& dir, bool ground, SModelScene& scene) {
  CCpGl* gl = new CCpGl(kSetUpOnly);
  KeepUntilExit(gl);
  CaptureOutput([&] { LoadModelTextures(*gl, dir.Path()); });
  std::string error;
  if (!LoadModelScene(*gl, dir.Path(), ground, scene, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  if (!gl->BuildPrograms(kModelVertexShader, kModelDepthShader, kModelSceneShader)) {
    ADD_FAILURE() << "the model programs did not build";
    return nullptr;
  }
  return gl;
}

// The camera at `orbit` and the light where a model's view starts it.
void AimCameraAndLight(CCpGl& gl, const SModelScene& scene, const SOrbit& orbit) {
  const Vector3f d = ViewDirection(orbit.fPitch, orbit.fYaw);
  gl.ax = orbit.fPitch;
  gl.ay = orbit.fYaw;
  gl.dx = d.x;
  gl.dy = d.y;
  gl.dz = d.z;
  gl.sPos = OrbitEye(orbit);
  gl.sView =
      PerspectiveView(640, 480, kModelFieldOfViewDegrees, orbit.fDistance, scene.fRadius, scene.fRadius);
  gl.iLightCount = 1;
  gl.pLightObjectArray = new SLightObject[1]{
      FitLight(scene.sBox, StartLightPosition(scene.sBox, (float)kModelViewYawDegrees), kShadowMapSize)};
  KeepUntilExit(gl.pLightObjectArray);
}

// The light's map after one frame of the model in `dir`, with or without
// the ground.
std::vector<unsigned char> ShadowMapOf(const ScratchDir& dir, bool ground) {
  SModelScene scene;
  CCpGl* gl = LoadModel(dir, ground, scene);
  if (!gl) return {};
  AimCameraAndLight(*gl, scene, SOrbit{Vector3f(0, 0, 0), 30, 20, (float)(4 * scene.fRadius)});
  CaptureOutput([&] { gl->Draw(); });
  return ReadTexture(gl->pTextureArray[0], nullptr, nullptr);
}

// Two materials side by side, each its own object of several clusters; the
// camera close over the first one's far end, the second wholly out of view.
// Culled, the scene pass draws the same picture from fewer triangles, and
// none of the second material's.
TEST_F(ModelSceneGlTest, EveryMaterialIsCulledByItsOwnClusters) {
  const int columns = 40, rows = 16;  // 1280 triangles a material: three clusters
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  AddStrip(0, columns, rows, vertices, indices);
  AddStrip(columns * 0.25f, columns, rows, vertices, indices);
  const uint32_t perMaterial = 2 * columns * rows;
  const std::vector<float> texCoords(vertices.size() / 3 * 2, 0.0f);
  dir.Write("World.obj", EncodeWorld(vertices, indices, texCoords, indices));
  SMaterials looks;
  looks.vMaterials.resize(2);
  looks.vMaterials[1].fColour[0] = 0.5f;
  looks.vRuns = {{perMaterial, 0}, {perMaterial, 1}};
  dir.Write("Materials.bin", EncodeMaterials(looks));

  SModelScene scene;
  CCpGl* gl = LoadModel(dir, false, scene);
  ASSERT_NE(gl, nullptr);
  ASSERT_EQ(gl->iGraphicObjectCount, 2);

  // The model is centred: the first material spans x from -10 to 0.
  AimCameraAndLight(*gl, scene, SOrbit{Vector3f(-8.5f, 0, 2), 60, 0, 2.5f});

  DrawnTriangles(*gl);  // the shadow map, kept for the frames below
  const GLuint culled = DrawnTriangles(*gl);
  const std::vector<unsigned char> culledPicture = ReadWindowPixels();
  gl->bCullClusters = false;
  const GLuint whole = DrawnTriangles(*gl);
  EXPECT_EQ(whole, 2 * perMaterial) << "the scene pass alone draws, everything";
  EXPECT_TRUE(ReadWindowPixels() == culledPicture);
  EXPECT_GT(culled, 0u);
  EXPECT_LT(culled, perMaterial) << "the first material's far clusters and all of the second are left out";
}

// Each case: materials (the texture each names, its red), and which of them
// share one texture object.
TEST_F(ModelSceneGlTest, MaterialsThatMakeOneTextureShareIt) {
  std::vector<unsigned char> rgb(8 * 4 * 3, 200);
  for (size_t k = 0; k < rgb.size(); k += 5) rgb[k] = 30;
  for (const char* name : {"texture-0.png", "texture-1.png"}) {
    std::string error;
    ASSERT_TRUE(WritePicture(dir.Path() + "/" + name, rgb, 8, 4, error)) << error;
  }
  struct SCase {
    const char* name;
    std::vector<std::pair<std::string, float>> vMaterials;
    std::vector<int> vSameAs;  // for each material, the first one whose texture it has
    size_t iTextures;
  };
  const SCase cases[] = {
      {"one image, one colour",
       {{"texture-0.png", 1}, {"texture-0.png", 1}, {"texture-0.png", 1}},
       {0, 0, 0},
       1},
      {"two images", {{"texture-0.png", 1}, {"texture-1.png", 1}, {"texture-0.png", 1}}, {0, 1, 0}, 2},
      // The colour is the shader's: one texture however the colours differ.
      {"one image in two colours", {{"texture-0.png", 1}, {"texture-0.png", 0.5f}}, {0, 0}, 1},
      {"colours alone: one white texel", {{"", 1}, {"", 1}, {"", 0.5f}}, {0, 0, 0}, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SMaterials materials;
    for (const auto& m : c.vMaterials) {
      SMaterial material;
      material.sTexture = m.first;
      material.fColour[0] = m.second;
      materials.vMaterials.push_back(material);
    }
    CCpGl* gl = new CCpGl(kSetUpOnly);
    KeepUntilExit(gl);
    CaptureOutput([&] { LoadModelTextures(*gl, dir.Path()); });
    LoadMaterialTextures(*gl, dir.Path(), materials);
    ASSERT_EQ(gl->iTextureCount, 2 + materials.vMaterials.size());
    std::set<GLuint> names;
    for (size_t k = 0; k < materials.vMaterials.size(); ++k) {
      const GLuint name = gl->pTextureArray[2 + k];
      ASSERT_TRUE(glIsTexture(name));
      EXPECT_EQ(name, gl->pTextureArray[2 + c.vSameAs[k]]) << "material " << k;
      names.insert(name);
      int width = 0, height = 0;
      ReadTexture(name, &width, &height);
      EXPECT_EQ(width, materials.vMaterials[k].sTexture.empty() ? 1 : 8) << "material " << k;
    }
    EXPECT_EQ(names.size(), c.iTextures);
  }
}

// The ground receives the model's shadow but casts none: nothing lies below
// it. The light's map holds the model alone, texel for texel, whether the
// ground is there or not, and the rest of the map stays clear.
TEST_F(ModelSceneGlTest, TheGroundLeavesTheLightsMapToTheModel) {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  AddStrip(0, 8, 8, vertices, indices);
  const std::vector<float> texCoords(vertices.size() / 3 * 2, 0.0f);
  dir.Write("World.obj", EncodeWorld(vertices, indices, texCoords, indices));

  const std::vector<unsigned char> alone = ShadowMapOf(dir, false);
  const std::vector<unsigned char> onGround = ShadowMapOf(dir, true);
  size_t filled = 0;
  for (size_t k = 0; k < alone.size(); k += 4)
    if (alone[k] || alone[k + 1] || alone[k + 2] || alone[k + 3]) ++filled;
  EXPECT_GT(filled, 0u) << "the model is in the map";
  EXPECT_LT(filled, alone.size() / 4) << "the model leaves some of the map clear";
  EXPECT_TRUE(onGround == alone) << "the ground changed the light's map";
}

// What unit `unit`'s texture coordinate array holds, read back from its
// buffer: `size` floats per vertex for `vertices` vertices; empty when the
// array is off.
std::vector<float> CoordinatesOfUnit(int unit, int size, long vertices) {
  glClientActiveTexture(GL_TEXTURE0 + unit);
  const bool on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
  GLint buffer = 0, got = 0;
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &buffer);
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &got);
  glClientActiveTexture(GL_TEXTURE0);
  if (!on || buffer == 0) return {};
  EXPECT_EQ(got, size);
  std::vector<float> values((size_t)(size * vertices));
  glBindBuffer(GL_ARRAY_BUFFER, (GLuint)buffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(values.size() * sizeof(float)), values.data());
  return values;
}

// The second texture coordinates reach texture unit 1's coordinates and
// the tangents unit 2's, vertex for vertex, where the model has them; a
// model without them leaves both arrays off.
TEST_F(ModelSceneGlTest, SecondCoordinatesAndTangentsReachUnitsOneAndTwo) {
  for (bool extras : {true, false}) {
    SCOPED_TRACE(extras ? "with second coordinates and a normal texture" : "without");
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    AddStrip(0, 4, 2, vertices, indices);
    std::vector<float> texCoords;
    for (size_t j = 0; j < vertices.size() / 3; ++j)
      texCoords.insert(texCoords.end(), {vertices[3 * j], vertices[3 * j + 2]});
    dir.Write("World.obj", EncodeWorld(vertices, indices, texCoords, indices));
    SMaterials looks;
    looks.vMaterials.resize(1);
    looks.vRuns = {{(uint32_t)(indices.size() / 3), 0}};
    if (extras) {
      looks.vMaterials[0].sTextures[kSlotNormal] = "bumps.png";
      for (size_t k = 0; k < texCoords.size(); ++k) looks.vTexCoords1.push_back(0.5f * texCoords[k] + 3);
    }
    dir.Write("Materials.bin", EncodeMaterials(looks));
    SModelPrepared prepared;
    ASSERT_EQ(PrepareModelScene(dir.Path(), true, false, prepared), 1) << prepared.sError;
    const SModelGeometry g = prepared.sGeometry;
    ASSERT_EQ(g.pTexCoords1 != nullptr, extras);
    const std::vector<Vector2f> wantCoords(g.pTexCoords1, g.pTexCoords1 + (extras ? g.qwVertices : 0));
    const std::vector<STangent> wantTangents(g.pTangents, g.pTangents + (extras ? g.qwVertices : 0));
    CCpGl* gl = new CCpGl(kSetUpOnly);
    KeepUntilExit(gl);
    CaptureOutput([&] {
      LoadModelTextures(*gl, dir.Path());
      UploadModelScene(*gl, dir.Path(), true, prepared);
    });
    const std::vector<float> coords = CoordinatesOfUnit(1, 2, (long)g.qwVertices);
    const std::vector<float> tangents = CoordinatesOfUnit(2, 4, (long)g.qwVertices);
    if (!extras) {
      EXPECT_TRUE(coords.empty() && tangents.empty());
      continue;
    }
    ASSERT_EQ(coords.size(), 2 * wantCoords.size());
    ASSERT_EQ(tangents.size(), 4 * wantTangents.size());
    EXPECT_EQ(std::memcmp(coords.data(), wantCoords.data(), coords.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(tangents.data(), wantTangents.data(), tangents.size() * sizeof(float)), 0);
  }
}

}  // namespace
