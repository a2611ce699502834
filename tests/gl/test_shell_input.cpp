// Input through SDL's real event queue: events pushed with SDL_PushEvent,
// then one CheckInput per frame, as the frame loop calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "CpGl.h"
#include "CpSDL.h"
#include "KeepAlive.h"
#include "TestSupport.h"

namespace {

// TestApp re-exposes CheckInput, the held-key table and the running flag through
// using-declarations, so a test can run exactly one input pass and then look at what it left
// behind.
class TestApp : public CCpSDL {
 public:
  // Constructing the application opens the window and builds the renderer from the files in the
  // working folder, so SetUp must write the scene before this runs.
  TestApp() : CCpSDL("Vantrel", "") {}
  using CCpSDL::CheckInput;
  using CCpSDL::events;
  using CCpSDL::running;
};

// The event is zeroed first, so every field the test does not set (scancode, modifiers, unicode)
// is 0. The key state follows the type: a down event is pressed and an up event is released.
SDL_Event Key(Uint8 type, SDLKey sym) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  return e;
}
SDL_Event Down(SDLKey sym) { return Key(SDL_KEYDOWN, sym); }
SDL_Event Up(SDLKey sym) { return Key(SDL_KEYUP, sym); }

// Only the relative movement is set; the absolute position and the button state stay 0, so the
// turn the tests expect comes from xrel and yrel alone.
SDL_Event Motion(Sint16 xrel, Sint16 yrel) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return e;
}

SDL_Event Quit() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_QUIT;
  return e;
}

// The default light that loading a scene creates.
const float kLightAx = kLightPitch, kLightAy = kLightYaw;

// The application object in a folder with a one-triangle scene, so a light
// exists; the events SDL queues while opening the window are drained first.
class ShellInputTest : public testing::Test {
 protected:
  // The scene needs a light because several key bindings move pLightObjectArray[0]. The first
  // Frame drains the events SDL queued while the window opened. The asserts prove that draining
  // moved neither the camera nor the view angles, so each test starts at the origin with both
  // angles at 0.
  void SetUp() override {
    dir.Write("World.obj", MakeWorld({0, 0, -10, 1, 0, -10, 0, 1, -10}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}));
    CaptureOutput([&] { app.reset(new TestApp()); });
    gl = app->pCpGl;
    ASSERT_EQ(gl->iLightCount, 1);
    Frame();
    ASSERT_EQ(gl->ax, 0.0f);
    ASSERT_EQ(gl->ay, 0.0f);
    ASSERT_EQ(gl->sPos.x, 0.0f);
    ASSERT_EQ(gl->sPos.z, 0.0f);
    ASSERT_TRUE(app->running);
  }

  // SDL_PushEvent returns 0 on success; on failure, SDL_GetError's text is attached to the
  // assertion message.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError(); }

  // One input pass; returns what it wrote.
  std::string Frame() {
    // Returning the captured output lets a test check that a pass printed nothing, or printed
    // exactly the expected error lines.
    return CaptureOutput([&] { app->CheckInput(); });
  }

  // A null slot in events.events is a free slot. A key that was tapped or released must leave no
  // slot behind.
  bool NoKeyHeld() const {
    for (SDL_Event* e : app->events.events)
      if (e) return false;
    return true;
  }

  // Members are built in order and destroyed in reverse. The folder therefore exists before the
  // application reads from it, and the application is gone before the folder is.
  ScratchDir dir;
  KeptPtr<TestApp> app;
  // The renderer is reached through the application and is not owned here.
  CCpGl* gl = nullptr;
};

// Up moves the camera -5 along z on each pass while it is held: -5, -10, then -15. The pass that
// reads the release moves nothing, and neither does the pass after it.
TEST_F(ShellInputTest, HeldKeyActsOncePerFrameUntilReleased) {
  Push(Down(SDLK_UP));
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(Frame(), "");
    EXPECT_FLOAT_EQ(gl->sPos.z, -5.0f * frame) << "frame " << frame;
  }
  EXPECT_EQ(gl->sPos.x, 0.0f);
  EXPECT_EQ(gl->sPos.y, 0.0f);

  Push(Up(SDLK_UP));
  EXPECT_EQ(Frame(), "");
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -15.0f);
  EXPECT_TRUE(NoKeyHeld());
}

// A press and release read in the same frame: the key acts once, after the
// keys held, as if it had been held for that one frame.
TEST_F(ShellInputTest, KeyTappedWithinOneFrameActsOnceThatFrame) {
  Push(Down(SDLK_UP));
  Push(Up(SDLK_UP));
  EXPECT_EQ(Frame(), "");
  EXPECT_FLOAT_EQ(gl->sPos.z, -5.0f);
  EXPECT_TRUE(NoKeyHeld());
  // Three more passes leave z at -5, because the tap left no held slot that could act again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), "");
  EXPECT_FLOAT_EQ(gl->sPos.z, -5.0f) << "a tap acts in its own frame only";
  EXPECT_TRUE(app->running);
}

// Each of the two taps acts once (-5, then -10), and the third press, still down, acts once in the
// same pass (-15). The pass that reads its release adds nothing.
TEST_F(ShellInputTest, EachPressWithinOneFrameActsOnce) {
  for (int i = 0; i < 2; ++i) {
    Push(Down(SDLK_UP));
    Push(Up(SDLK_UP));
  }
  // Pressed a third time and still down: that press acts as a held key.
  Push(Down(SDLK_UP));
  EXPECT_EQ(Frame(), "");
  EXPECT_FLOAT_EQ(gl->sPos.z, -15.0f);
  Push(Up(SDLK_UP));
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -15.0f);
  EXPECT_TRUE(NoKeyHeld());
}

// In the second pass, the held Up moves the camera to -10 and the W tap moves the light +5 along x
// once. In the third pass only Up acts, so the light stays at +5.
TEST_F(ShellInputTest, TapBesideAHeldKeyActsOnceAndTheHeldKeyStillOncePerFrame) {
  Push(Down(SDLK_UP));
  Frame();
  ASSERT_FLOAT_EQ(gl->sPos.z, -5.0f);
  Push(Down(SDLK_w));
  Push(Up(SDLK_w));
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -10.0f);
  EXPECT_FLOAT_EQ(gl->pLightObjectArray[0].x, kLightX + 5);
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -15.0f);
  EXPECT_FLOAT_EQ(gl->pLightObjectArray[0].x, kLightX + 5);
}

// A release followed by a re-press leaves one held key that acts once per pass: -5, then -10,
// never -15. Its final release adds nothing.
TEST_F(ShellInputTest, HeldKeyReleasedAndPressedAgainWithinOneFrameActsOnce) {
  Push(Down(SDLK_UP));
  Frame();
  Push(Up(SDLK_UP));
  Push(Down(SDLK_UP));
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -10.0f);
  Push(Up(SDLK_UP));
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -10.0f);
}

// Every held-key slot is filled with number keys counting up from SDLK_0, which have no binding.
// The escape press then finds no free slot and prints "too many events". Its release finds nothing
// to delete and prints the second line. Escape never acts, so running stays true.
TEST_F(ShellInputTest, TapOfAnEleventhKeyIsReportedAndDoesNotAct) {
  for (int i = 0; i < kHeldKeySlots; ++i) Push(Down((SDLKey)(SDLK_0 + i)));  // unbound
  Frame();
  Push(Down(SDLK_ESCAPE));
  Push(Up(SDLK_ESCAPE));
  EXPECT_EQ(Frame(), "Error: too many events\nError: deleting an unexisting element\n");
  EXPECT_TRUE(app->running) << "a key that was never held does not act";
}

// L acts on the press event itself, not once per held pass. A press flips lmap from 0 to 1;
// holding it and releasing it change nothing; a tap later in the test flips lmap back to 0.
TEST_F(ShellInputTest, LightMapSwitchFlipsOncePerPress) {
  Push(Down(SDLK_l));
  Frame();
  EXPECT_EQ(gl->lmap, 1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(gl->lmap, 1) << "holding L flips nothing more";
  Push(Up(SDLK_l));
  Frame();
  EXPECT_EQ(gl->lmap, 1) << "the release flips nothing";

  // A tap inside one frame still counts: the switch acts in the event loop.
  Push(Down(SDLK_l));
  Push(Up(SDLK_l));
  Frame();
  EXPECT_EQ(gl->lmap, 0);
  EXPECT_TRUE(NoKeyHeld());
}

// Each field is the change expected after one pass, measured from the scene's default light and
// from a camera at the origin.
struct BindingCase {
  const char* name;
  SDLKey key;
  float lx, ly, lz;  // light position change
  float lax, lay;    // light angle change
  float cx, cy, cz;  // camera position change
  bool stops;
};

// ShellBindingTest inherits ShellInputTest's SetUp, so every parameter starts from the same
// drained scene.
class ShellBindingTest : public ShellInputTest, public testing::WithParamInterface<BindingCase> {};

// The binding's change, applied once, and nothing else.
void ExpectAppliedOnce(const BindingCase& c, const TestApp& app, const CCpGl* gl) {
  const SLightObject& light = gl->pLightObjectArray[0];
  EXPECT_FLOAT_EQ(light.x, kLightX + c.lx);
  EXPECT_FLOAT_EQ(light.y, kLightY + c.ly);
  EXPECT_FLOAT_EQ(light.z, kLightZ + c.lz);
  EXPECT_FLOAT_EQ(light.ax, kLightAx + c.lax);
  EXPECT_FLOAT_EQ(light.ay, kLightAy + c.lay);
  EXPECT_NEAR(gl->sPos.x, c.cx, 1e-5);
  EXPECT_NEAR(gl->sPos.y, c.cy, 1e-5);
  EXPECT_NEAR(gl->sPos.z, c.cz, 1e-5);
  EXPECT_EQ(app.running, !c.stops);
  EXPECT_EQ(gl->lmap, 0);
  EXPECT_EQ(gl->ax, 0.0f);
  EXPECT_EQ(gl->ay, 0.0f);
}

TEST_P(ShellBindingTest, HeldKeyAppliesItsBindingToTheFirstLightOrCamera) {
  Push(Down(GetParam().key));
  EXPECT_EQ(Frame(), "");
  ExpectAppliedOnce(GetParam(), *app, gl);
}

// The second pass shows that a tap applies its binding in its own pass only, not again in the
// next.
TEST_P(ShellBindingTest, KeyTappedWithinOneFrameAppliesItsBindingOnce) {
  Push(Down(GetParam().key));
  Push(Up(GetParam().key));
  EXPECT_EQ(Frame(), "");
  ExpectAppliedOnce(GetParam(), *app, gl);
  EXPECT_TRUE(NoKeyHeld());
  EXPECT_EQ(Frame(), "");
  ExpectAppliedOnce(GetParam(), *app, gl);
}

// Forward and back move 5 units, but Left and Right move only this far.
const float kStrafe = 2.2360680f;  // sqrt(5): Rescale(5) sets the squared length

INSTANTIATE_TEST_SUITE_P(
    Keys, ShellBindingTest,
    testing::Values(BindingCase{"Q", SDLK_q, -5, 0, 0, 0, 0, 0, 0, 0, false},
                    BindingCase{"W", SDLK_w, 5, 0, 0, 0, 0, 0, 0, 0, false},
                    BindingCase{"E", SDLK_e, 0, 0, -5, 0, 0, 0, 0, 0, false},
                    BindingCase{"D", SDLK_d, 0, 0, 5, 0, 0, 0, 0, 0, false},
                    BindingCase{"F", SDLK_f, 0, -5, 0, 0, 0, 0, 0, 0, false},
                    BindingCase{"R", SDLK_r, 0, 5, 0, 0, 0, 0, 0, 0, false},
                    BindingCase{"Escape", SDLK_ESCAPE, 0, 0, 0, 0, 0, 0, 0, 0, true},
                    BindingCase{"Left", SDLK_LEFT, 0, 0, 0, 0, 0, -kStrafe, 0, 0, false},
                    BindingCase{"Right", SDLK_RIGHT, 0, 0, 0, 0, 0, kStrafe, 0, 0, false},
                    BindingCase{"Up", SDLK_UP, 0, 0, 0, 0, 0, 0, 0, -5, false},
                    BindingCase{"Down", SDLK_DOWN, 0, 0, 0, 0, 0, 0, 0, 5, false},
                    BindingCase{"Z", SDLK_z, 0, 0, 0, 0.3f, 0, 0, 0, 0, false},
                    BindingCase{"X", SDLK_x, 0, 0, 0, -0.3f, 0, 0, 0, 0, false},
                    BindingCase{"A", SDLK_a, 0, 0, 0, 0, 0.3f, 0, 0, 0, false},
                    BindingCase{"S", SDLK_s, 0, 0, 0, 0, -0.3f, 0, 0, 0, false},
                    // Keys without a binding are held and do nothing.
                    BindingCase{"Unbound", SDLK_k, 0, 0, 0, 0, 0, 0, 0, 0, false}),
    [](const testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

// With Q alone, x drops by 5. Once Q and W are both held, their -5 and +5 cancel in every pass, so
// two more passes leave x at kLightX - 5 exactly.
TEST_F(ShellInputTest, OppositeLightKeysHeldTogetherCancel) {
  Push(Down(SDLK_q));
  Frame();
  EXPECT_EQ(gl->pLightObjectArray[0].x, kLightX - 5);
  Push(Down(SDLK_w));
  Frame();
  Frame();
  EXPECT_EQ(gl->pLightObjectArray[0].x, kLightX - 5);
}

// Both held keys act in the same pass and their steps add: x goes to -2.236, z to -5, and y stays
// 0.
TEST_F(ShellInputTest, UpAndLeftBothApplyInOneFrame) {
  Push(Down(SDLK_UP));
  Push(Down(SDLK_LEFT));
  Frame();
  EXPECT_NEAR(gl->sPos.x, -kStrafe, 1e-5);
  EXPECT_EQ(gl->sPos.y, 0.0f);
  EXPECT_NEAR(gl->sPos.z, -5.0f, 1e-5);
}

// At 0.3 degrees per pixel, 300 pixels is 90 degrees of pitch, and ax stops at 89. The strafe step
// stays in the xz plane with length sqrt(5). The forward step follows the pitch and keeps length
// 5; its y below -4.99 means it points almost straight down.
TEST_F(ShellInputTest, AtFullPitchStrafeStaysHorizontalAndForwardStaysFiveUnits) {
  Push(Motion(0, 300));  // 90 degrees down, held back to 89
  Frame();
  ASSERT_EQ(gl->ax, 89.0f);

  Push(Down(SDLK_LEFT));
  Frame();
  Vector3f step = gl->sPos;
  EXPECT_EQ(step.y, 0.0f);
  EXPECT_NEAR(std::sqrt(step.x * step.x + step.z * step.z), kStrafe, 1e-5);
  // Left of a camera looking along -z is -x.
  EXPECT_NEAR(step.x, -kStrafe, 1e-4);

  Push(Up(SDLK_LEFT));
  Push(Down(SDLK_UP));
  Frame();
  Vector3f forward = gl->sPos - step;
  EXPECT_NEAR(std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z), 5.0f, 1e-4);
  EXPECT_NEAR(forward.y, 5.0f * gl->dy, 1e-5);
  EXPECT_LT(forward.y, -4.99f) << "looking almost straight down";
}

struct StopCase {
  const char* name;
  std::vector<SDL_Event> events;
};

class ShellStopTest : public ShellInputTest, public testing::WithParamInterface<StopCase> {};

// A single pass is enough to stop the loop in every case, including three taps of escape read in
// one pass.
TEST_P(ShellStopTest, EndsTheFrameLoop) {
  for (const SDL_Event& e : GetParam().events) Push(e);
  Frame();
  EXPECT_FALSE(app->running);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellStopTest,
                         testing::Values(StopCase{"escape_held", {Down(SDLK_ESCAPE)}},
                                         StopCase{"escape_tapped", {Down(SDLK_ESCAPE), Up(SDLK_ESCAPE)}},
                                         StopCase{"escape_tapped_three_times",
                                                  {Down(SDLK_ESCAPE), Up(SDLK_ESCAPE), Down(SDLK_ESCAPE),
                                                   Up(SDLK_ESCAPE), Down(SDLK_ESCAPE), Up(SDLK_ESCAPE)}},
                                         StopCase{"quit_event", {Quit()}}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

struct MotionCase {
  const char* name;
  Sint16 xrel, yrel;
  float ax, ay;
};

class ShellMouseTest : public ShellInputTest, public testing::WithParamInterface<MotionCase> {};

// yrel turns ax and xrel turns ay, at 0.3 degrees per pixel. For the diagonal case, xrel 7 gives
// ay 2.1 and yrel -4 gives ax -1.2.
TEST_P(ShellMouseTest, TurnsPointThreeDegreesPerPixel) {
  const MotionCase& c = GetParam();
  Push(Motion(c.xrel, c.yrel));
  Frame();
  EXPECT_FLOAT_EQ(gl->ax, c.ax);
  EXPECT_FLOAT_EQ(gl->ay, c.ay);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellMouseTest,
                         testing::Values(MotionCase{"right", 10, 0, 0, 3}, MotionCase{"left", -10, 0, 0, -3},
                                         MotionCase{"down", 0, 10, 3, 0}, MotionCase{"up", 0, -10, -3, 0},
                                         MotionCase{"diagonal", 7, -4, -1.2f, 2.1f}),
                         [](const testing::TestParamInfo<MotionCase>& info) {
                           return std::string(info.param.name);
                         });

// Unlike pitch, which stops at 89, yaw keeps adding up: five moves of 30 degrees make 150 per
// pass, and after 50 passes it reaches 7500. The ASSERT stops the test at the first pass that
// drifts.
TEST_F(ShellInputTest, MouseLookTurnsWithoutLimit) {
  // 50 frames of five 100-pixel moves: 30 degrees each, 7500 in all.
  for (int frame = 1; frame <= 50; ++frame) {
    for (int i = 0; i < 5; ++i) Push(Motion(100, 0));
    Frame();
    ASSERT_FLOAT_EQ(gl->ay, 150.0f * frame) << "frame " << frame;
  }
}

// A release with no held slot prints one line and is otherwise ignored. The press that follows
// acts normally, moving the camera to -5.
TEST_F(ShellInputTest, ReleaseOfAKeyNotHeldIsReportedAndInputGoesOn) {
  Push(Up(SDLK_UP));  // pressed before the program started
  EXPECT_EQ(Frame(), "Error: deleting an unexisting element\n");
  EXPECT_TRUE(app->running);
  Push(Down(SDLK_UP));
  Frame();
  EXPECT_FLOAT_EQ(gl->sPos.z, -5.0f);
}

}  // namespace
