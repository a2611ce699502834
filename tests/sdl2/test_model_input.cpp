// Model mode's input map on SDL 2, one row per key, button and wheel turn:
// which control each gives, and the keys that must give none (Escape, F12
// and P are the window's own; any other key is no control).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Config.h"
#include "ModelInput.h"

namespace {

// One row of the key table: its name becomes the test's name, and `eControl` is what `ModelKeyOf`
// must return for `iKey`.
struct SKeyRow {
  const char* pName;
  SDL_Keycode iKey;
  EModelKey eControl;
};

// Several keys share one control: plus, equals, keypad plus and page up all give `kKeyZoomIn`. The
// `kKeyNone` rows at the end check that the window's own keys and an arbitrary spare key give no
// control.
const std::vector<SKeyRow> kKeyRows = {
    {"home", SDLK_HOME, kKeyFrame},
    {"l", SDLK_l, kKeyLightView},
    {"k", SDLK_k, kKeyLightBack},
    {"t", SDLK_t, kKeySpin},
    {"left", SDLK_LEFT, kKeyOrbitLeft},
    {"right", SDLK_RIGHT, kKeyOrbitRight},
    {"up", SDLK_UP, kKeyOrbitUp},
    {"down", SDLK_DOWN, kKeyOrbitDown},
    {"plus", SDLK_PLUS, kKeyZoomIn},
    {"equals", SDLK_EQUALS, kKeyZoomIn},
    {"keypad_plus", SDLK_KP_PLUS, kKeyZoomIn},
    {"page_up", SDLK_PAGEUP, kKeyZoomIn},
    {"minus", SDLK_MINUS, kKeyZoomOut},
    {"keypad_minus", SDLK_KP_MINUS, kKeyZoomOut},
    {"page_down", SDLK_PAGEDOWN, kKeyZoomOut},
    {"q", SDLK_q, kKeyLightMinusX},
    {"w", SDLK_w, kKeyLightPlusX},
    {"f", SDLK_f, kKeyLightMinusY},
    {"r", SDLK_r, kKeyLightPlusY},
    {"e", SDLK_e, kKeyLightMinusZ},
    {"d", SDLK_d, kKeyLightPlusZ},
    {"z", SDLK_z, kKeyLightTurnUp},
    {"x", SDLK_x, kKeyLightTurnDown},
    {"a", SDLK_a, kKeyLightTurnLeft},
    {"s", SDLK_s, kKeyLightTurnRight},
    {"escape", SDLK_ESCAPE, kKeyNone},
    {"f12", SDLK_F12, kKeyNone},
    {"p", SDLK_p, kKeyNone},
    {"b", SDLK_b, kKeyNone},
    {"space", SDLK_SPACE, kKeyNone},
    {"end", SDLK_END, kKeyNone},
};

// Google Test calls `PrintTo` when it prints a parameter, so a failing row shows its name instead
// of the struct's raw bytes.
void PrintTo(const SKeyRow& row, std::ostream* out) { *out << row.pName; }

class ModelInputKeys : public testing::TestWithParam<SKeyRow> {};

TEST_P(ModelInputKeys, GivesItsControl) { EXPECT_EQ(ModelKeyOf(GetParam().iKey), GetParam().eControl); }

// Each instance is named after `pName`, so names must stay unique and use only letters, digits and
// underscores, as Google Test requires of generated names.
INSTANTIATE_TEST_SUITE_P(Keys, ModelInputKeys, testing::ValuesIn(kKeyRows),
                         [](const testing::TestParamInfo<SKeyRow>& info) {
                           return std::string(info.param.pName);
                         });

// The extra buttons X1 and X2 must both fall into `kButtonOther`, not into one of the three named
// buttons.
TEST(ModelInputButtons, LeftMiddleRightAndNoOther) {
  EXPECT_EQ(ModelButtonOf(SDL_BUTTON_LEFT), kButtonLeft);
  EXPECT_EQ(ModelButtonOf(SDL_BUTTON_MIDDLE), kButtonMiddle);
  EXPECT_EQ(ModelButtonOf(SDL_BUTTON_RIGHT), kButtonRight);
  EXPECT_EQ(ModelButtonOf(SDL_BUTTON_X1), kButtonOther);
  EXPECT_EQ(ModelButtonOf(SDL_BUTTON_X2), kButtonOther);
}

// A mouse's notches whole, a touchpad's two-finger scroll in fractions of
// one (its whole-number y would drop them), towards the model positive, as
// the desktop delivers them whichever way its scrolling goes.
struct SWheelRow {
  // The whole-number y that SDL reports; the touchpad rows leave it 0.
  const char* pName;
  int iY;
  // The fractional y; the touchpad rows expect their result from this alone (0.25 with `iY` 0
  // gives 0.25).
  float fPreciseY;
  // SDL's direction flag. The flipped row still expects -1 from y = -1, so the flag must not
  // invert the value.
  Uint32 dwDirection;
  // The notches `WheelNotches` must return.
  double fNotches;
};

const std::vector<SWheelRow> kWheelRows = {
    {"mouse_notch_towards", 1, 1.0f, SDL_MOUSEWHEEL_NORMAL, 1.0},
    {"mouse_notch_away", -1, -1.0f, SDL_MOUSEWHEEL_NORMAL, -1.0},
    {"mouse_three_notches", 3, 3.0f, SDL_MOUSEWHEEL_NORMAL, 3.0},
    {"touchpad_small_scroll", 0, 0.25f, SDL_MOUSEWHEEL_NORMAL, 0.25},
    {"touchpad_small_scroll_away", 0, -0.125f, SDL_MOUSEWHEEL_NORMAL, -0.125},
    {"natural_scrolling_as_delivered", -1, -1.0f, SDL_MOUSEWHEEL_FLIPPED, -1.0},
    {"sideways_only", 0, 0.0f, SDL_MOUSEWHEEL_NORMAL, 0.0},
};

void PrintTo(const SWheelRow& row, std::ostream* out) { *out << row.pName; }

class ModelInputWheel : public testing::TestWithParam<SWheelRow> {};

TEST_P(ModelInputWheel, NotchesTowardsTheModel) {
  const SWheelRow& row = GetParam();
  SDL_MouseWheelEvent wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Only `sideways_only` has both y values 0, and only that row gets x = 2. That gives a purely
  // horizontal scroll, which must yield 0 notches; every other row has no sideways part.
  wheel.x = row.iY == 0 && row.fPreciseY == 0 ? 2 : 0;
  // Kept equal to `x`, so the whole and fractional readings of the event agree.
  wheel.preciseX = (float)wheel.x;
  wheel.y = row.iY;
  wheel.preciseY = row.fPreciseY;
  wheel.direction = row.dwDirection;
  // The fractions 0.25 and 0.125 are exact in float, so widening them to double loses nothing and
  // a near-exact comparison holds.
  EXPECT_DOUBLE_EQ(WheelNotches(wheel), row.fNotches);
}

INSTANTIATE_TEST_SUITE_P(Wheel, ModelInputWheel, testing::ValuesIn(kWheelRows),
                         [](const testing::TestParamInfo<SWheelRow>& info) {
                           return std::string(info.param.pName);
                         });

// One pinch row: the finger count and the spread change (`dDist`) fed to `PinchNotches`, with its
// expected result.
struct SPinchRow {
  const char* pName;
  Uint16 uFingers;
  float fDistance;  // the fingers' spread, as a share of the touch surface
  double fNotches;
};

// Two fingers give the spread times `kModelPinchNotchesPerSpan` (0.05 gives 0.05 × that constant;
// a negative spread zooms out). Three fingers give 0 whatever their spread.
const std::vector<SPinchRow> kPinchRows = {
    {"spread_zooms_in", 2, 0.05f, 0.05 * kModelPinchNotchesPerSpan},
    {"pinch_zooms_out", 2, -0.1f, -0.1 * kModelPinchNotchesPerSpan},
    {"two_fingers_turning_only", 2, 0.0f, 0.0},
    {"three_fingers_are_no_pinch", 3, 0.05f, 0.0},
};

void PrintTo(const SPinchRow& row, std::ostream* out) { *out << row.pName; }

class ModelInputPinch : public testing::TestWithParam<SPinchRow> {};

TEST_P(ModelInputPinch, NotchesTowardsTheModel) {
  const SPinchRow& row = GetParam();
  SDL_MultiGestureEvent gesture{};
  gesture.type = SDL_MULTIGESTURE;
  gesture.numFingers = row.uFingers;
  gesture.dDist = row.fDistance;
  // Every row carries the same rotation. The `two_fingers_turning_only` row has rotation and no
  // spread and must give 0, so turning alone never zooms.
  gesture.dTheta = 0.2f;
  // A tolerance, not exact equality, because the row's float spread (0.05f) is not exactly the
  // double 0.05 used in the expected value.
  EXPECT_NEAR(PinchNotches(gesture), row.fNotches, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Pinch, ModelInputPinch, testing::ValuesIn(kPinchRows),
                         [](const testing::TestParamInfo<SPinchRow>& info) {
                           return std::string(info.param.pName);
                         });

}  // namespace
