// Keeping the shadow map between frames and culling clusters change no pixel
// and no line of output: the renderer draws a path of camera and light moves
// both ways, its fast way and the full redraw of every triangle every frame,
// and the two must agree frame by frame.
#include "PassTestSupport.h"

#include <functional>

using namespace passtest;

namespace {

struct SFrame {
  std::vector<unsigned char> sWindow;
  std::vector<unsigned char> sMap;
  std::string sOutput;
  GLuint dwPrimitives;  // triangles both passes handed to the rasteriser
};

SFrame DrawFrame(TestGl& gl) {
  SFrame frame;
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  frame.sOutput = CaptureOutput([&] { gl.Draw(); });
  glEndQuery(GL_PRIMITIVES_GENERATED);
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &frame.dwPrimitives);
  glDeleteQueries(1, &query);
  frame.sWindow = ReadWindowPixels();
  int width = 0, height = 0;
  frame.sMap = ReadTexture(gl.pTextureArray[0], &width, &height);
  return frame;
}

size_t DifferentBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

using Step = std::function<void(TestGl&)>;

struct SStep {
  const char* name;
  Step apply;
};

// From the start pose over the sample scene: still frames, the camera
// turned to a quarter of the scene, flown, tilted and turned round, the
// light moved, turned away from part of the scene and lowered, the light
// map switched on and off.
const std::vector<SStep>& Path() {
  static const std::vector<SStep> path = {
      {"first frame", [](TestGl&) {}},
      {"nothing moves", [](TestGl&) {}},
      {"camera turned left", [](TestGl& gl) { gl.AddToAngles(0, -30); }},
      {"camera flown forward",
       [](TestGl& gl) { gl.AddToPos(Vector3f(gl.dx * 60.0f, gl.dy * 60.0f, gl.dz * 60.0f)); }},
      {"light moved along +x", [](TestGl& gl) { gl.AddToLightPos(5, 0, 0); }},
      {"nothing moves again", [](TestGl&) {}},
      {"light tilted", [](TestGl& gl) { gl.AddToLightAngle(0.3f, 0); }},
      {"light map on", [](TestGl& gl) { gl.lmap = 1; }},
      {"light map off, camera tilted down",
       [](TestGl& gl) {
         gl.lmap = 0;
         gl.AddToAngles(40, 0);
       }},
      {"camera turned round", [](TestGl& gl) { gl.AddToAngles(0, 180); }},
      {"light turned away from part of the scene", [](TestGl& gl) { gl.AddToLightAngle(0, 50); }},
      {"still, turned away", [](TestGl&) {}},
      {"light lowered and moved", [](TestGl& gl) { gl.AddToLightPos(-40, -150, 60); }},
      {"camera back over the scene", [](TestGl& gl) { gl.AddToAngles(-30, -170); }},
      {"nothing moves at the end", [](TestGl&) {}},
  };
  return path;
}

struct SPose {
  Vector3f sPos;
  float ax, ay, dx, dy, dz;
  GLint lmap;
  SLightObject sLight;
};

SPose PoseOf(const TestGl& gl) {
  return {gl.sPos, gl.ax, gl.ay, gl.dx, gl.dy, gl.dz, gl.lmap, gl.pLightObjectArray[0]};
}

void SetPose(TestGl& gl, const SPose& p) {
  gl.sPos = p.sPos;
  gl.ax = p.ax;
  gl.ay = p.ay;
  gl.dx = p.dx;
  gl.dy = p.dy;
  gl.dz = p.dz;
  gl.lmap = p.lmap;
  gl.pLightObjectArray[0] = p.sLight;
}

std::vector<SFrame> DrawPath(TestGl& gl) {
  std::vector<SFrame> frames;
  for (const SStep& step : Path()) {
    step.apply(gl);
    frames.push_back(DrawFrame(gl));
  }
  return frames;
}

class FrameReuseTest : public testing::Test {
 protected:
  void SampleScene() {
    for (const char* name : {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"})
      dir.CopyData(name);
    gl = MakeRenderer();
    ASSERT_TRUE(gl);
    ASSERT_EQ(gl->iGraphicObjectCount, 1);
    ASSERT_GT(gl->vClusters.size(), 4u) << "the sample scene makes several clusters";
  }

  ScratchDir dir;
  KeptPtr<TestGl> gl;
};

TEST_F(FrameReuseTest, KeptMapAndCullingDrawWhatTheFullRedrawDraws) {
  SampleScene();
  const SPose start = PoseOf(*gl);
  std::vector<SFrame> fast = DrawPath(*gl);
  SetPose(*gl, start);
  gl->bKeepShadowMap = false;
  gl->bCullClusters = false;
  std::vector<SFrame> full = DrawPath(*gl);

  const std::vector<SStep>& path = Path();
  int fewer = 0;
  for (size_t k = 0; k < path.size(); ++k) {
    SCOPED_TRACE(path[k].name);
    EXPECT_EQ(DifferentBytes(fast[k].sWindow, full[k].sWindow), 0u);
    EXPECT_EQ(DifferentBytes(fast[k].sMap, full[k].sMap), 0u);
    EXPECT_EQ(fast[k].sOutput, full[k].sOutput);
    EXPECT_LE(fast[k].dwPrimitives, full[k].dwPrimitives);
    if (fast[k].dwPrimitives < full[k].dwPrimitives) ++fewer;
  }
  // The comparison is worth something only if the fast way left work out.
  EXPECT_GE(fewer, (int)path.size() / 2);
  // The map differs between poses of the light, so a kept stale map would show.
  EXPECT_NE(DifferentBytes(full[3].sMap, full[4].sMap), 0u);
  EXPECT_NE(DifferentBytes(full[9].sMap, full[10].sMap), 0u);
}

// A copy of the first object, a little to the right of it.
void AddObjectBeside(CCpGl& gl) {
  SGraphicObject* objects = new SGraphicObject[2];
  objects[0] = objects[1] = gl.pGraphicObjectArray[0];
  objects[1].x += 0.1f;
  KeepUntilExit(gl.pGraphicObjectArray);
  gl.pGraphicObjectArray = objects;
  gl.iGraphicObjectCount = 2;
}

// The quads fixture: the light-pass shader paints what it draws; the scene
// shader lacks the per-pass uniforms, so every light pass reports them.
class MapKeptTest : public testing::Test {
 protected:
  void SetUp() override {
    gl = MakeScene(dir, {Square({0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0.2)});
    ASSERT_TRUE(gl);
    SetLights(*gl, {MakeLight({0, 0, 0}, 0, 0)});
  }

  // Paints the whole map one colour that no draw makes.
  void MarkMap() {
    std::vector<unsigned char> marker((size_t)kShadowMapSize * kShadowMapSize * 4, 7);
    glBindTexture(GL_TEXTURE_2D, gl->pTextureArray[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kShadowMapSize, kShadowMapSize, GL_RGBA, GL_UNSIGNED_BYTE,
                    marker.data());
  }

  bool MapStillMarked() {
    int width = 0, height = 0;
    std::vector<unsigned char> texels = ReadTexture(gl->pTextureArray[0], &width, &height);
    return std::all_of(texels.begin(), texels.end(), [](unsigned char c) { return c == 7; });
  }

  // A frame with an OpenGL error pending, which the first uniform reports.
  std::string DrawWithPendingError() {
    glEnable(0xFFFF);
    return CaptureOutput([&] { gl->Draw(); });
  }

  ScratchDir dir;
  KeptPtr<TestGl> gl;
};

TEST_F(MapKeptTest, MapIsDrawnAgainOnlyWhenWhatItShowsChanges) {
  struct SCase {
    const char* name;
    Step change;
    bool redrawn;
  };
  const SCase cases[] = {
      {"nothing", [](TestGl&) {}, false},
      {"camera moved", [](TestGl& gl) { gl.AddToPos(Vector3f(1, 2, 3)); }, false},
      {"camera turned", [](TestGl& gl) { gl.AddToAngles(10, 20); }, false},
      {"light map switched", [](TestGl& gl) { gl.lmap = 1 - gl.lmap; }, false},
      {"object's texture changed", [](TestGl& gl) { gl.pGraphicObjectArray[0].Texture = 0; }, false},
      {"light moved", [](TestGl& gl) { gl.AddToLightPos(0, 0, 0.01f); }, true},
      {"light turned", [](TestGl& gl) { gl.AddToLightAngle(0, 0.3f); }, true},
      {"light's frustum widened", [](TestGl& gl) { gl.pLightObjectArray[0].width = 0.3f; }, true},
      {"light's far plane moved", [](TestGl& gl) { gl.pLightObjectArray[0].far = 500; }, true},
      {"light's viewport changed", [](TestGl& gl) { gl.pLightObjectArray[0].resWidth = 512; }, true},
      {"second light added",
       [](TestGl& gl) {
         SetLights(gl, {gl.pLightObjectArray[0], MakeLight({0, 0, 0}, 0, 0)});
       },
       true},
      {"object moved", [](TestGl& gl) { gl.pGraphicObjectArray[0].z = -0.5f; }, true},
      {"object drawn from fewer indices", [](TestGl& gl) { gl.pGraphicObjectArray[0].iIndexCount = 6; },
       true},
      {"second object added", [](TestGl& gl) { AddObjectBeside(gl); }, true},
      {"programs built again", [](TestGl& gl) { CaptureOutput([&] { gl.LoadShaders(); }); }, true},
      {"keeping switched off", [](TestGl& gl) { gl.bKeepShadowMap = false; }, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOutput([&] { gl->Draw(); });  // whatever the last case left, drawn
    MarkMap();
    c.change(*gl);
    std::string output = DrawWithPendingError();
    EXPECT_EQ(!MapStillMarked(), c.redrawn);
    // Kept or drawn, the pass says the same as a full redraw: every look-up
    // and the pending error, reported by the first uniform.
    bool keep = gl->bKeepShadowMap;
    gl->bKeepShadowMap = false;
    std::string full = DrawWithPendingError();
    gl->bKeepShadowMap = keep;
    EXPECT_EQ(output, full);
    EXPECT_EQ(output.find("caaa ERROR!!!!!!!\nModelView: invalid enumerant\ndaaa ERROR!!!!!!!\n"), 0u);
  }
}

TEST_F(MapKeptTest, PassLeavesTheSameStateWhetherItDrawsOrNot) {
  struct SState {
    GLint framebuffer, program, viewport[4], matrixMode, activeUnit, texture;
    GLfloat modelView[16], projection[16];
    bool operator==(const SState& o) const {
      return framebuffer == o.framebuffer && program == o.program && matrixMode == o.matrixMode &&
             activeUnit == o.activeUnit && texture == o.texture &&
             std::equal(viewport, viewport + 4, o.viewport) &&
             std::equal(modelView, modelView + 16, o.modelView) &&
             std::equal(projection, projection + 16, o.projection);
    }
  };
  auto passState = [&] {
    CaptureOutput([&] { gl->RenderLights(); });
    SState s;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &s.framebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    return s;
  };
  gl->pGraphicObjectArray[0].x = 0.25f;
  SState drawn = passState();
  MarkMap();
  SState kept = passState();
  ASSERT_TRUE(MapStillMarked()) << "the second pass drew";
  EXPECT_TRUE(kept == drawn);
  EXPECT_EQ(kept.framebuffer, 0);
}

}  // namespace
