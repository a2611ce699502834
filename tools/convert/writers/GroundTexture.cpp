// tex2.bmp, the ground's texture: one stone slab per ground tile, with a joint
// round its edge, and the model's flat colour at the texture's corners,
// which is where every corner of the flat-laid model samples it.
#include <algorithm>
#include <cmath>

#include "Config.h"
#include "Writers.h"

namespace {

const int kJoint = 20;  // texels of joint on each side of the slab
// Texels of the model's colour on each side of a corner: the model samples
// the exact corner, where linear filtering mixes the four texels round it.
const int kSwatch = 2;
const double kStone[3] = {178, 172, 160};
const double kJointColour[3] = {112, 108, 102};

// Slow, tiling variation of the stone's brightness: whole periods across the
// texture, so neighbouring tiles meet without a seam, and broad enough not to
// shimmer when the viewer shrinks a tile to a few pixels. Each wave's phase
// is a whole multiple of a texel's step, so the three waves come from tables
// of one period (a million sines would take 45 ms; the bytes are the same).
class CMottle {
 public:
  CMottle() {
    for (int i = 0; i < kTextureSize; ++i) {
      const double a = 2 * kPi * i / kTextureSize;
      dWave[0][i] = 7 * std::sin(a + 0.5);
      dWave[1][i] = 5 * std::sin(a + 1.3);
      dWave[2][i] = 3 * std::sin(a + 2.1);
    }
  }

  // The waves u + 2v, 3u - v and 2u + 3v, u and v a turn across the texture.
  double At(int x, int y) const {
    const int n = kTextureSize;
    return dWave[0][(x + 2 * y) % n] + dWave[1][(3 * x - y + n) % n] + dWave[2][(2 * x + 3 * y) % n];
  }

 private:
  double dWave[3][kTextureSize];
};

bool InJoint(int x, int y) {
  const int last = kTextureSize - 1;
  return x < kJoint || y < kJoint || x > last - kJoint || y > last - kJoint;
}

bool InSwatch(int x, int y) {
  const int last = kTextureSize - 1;
  return (x < kSwatch || x > last - kSwatch) && (y < kSwatch || y > last - kSwatch);
}

unsigned char Byte(double v) { return (unsigned char)std::lround(std::min(255.0, std::max(0.0, v))); }

}  // namespace

int WriteGroundTexture(const SOutputFile& out, const float colour[3], std::string& error) {
  return WriteTextureBmp(out, GroundTexturePixels(colour), error);
}

std::vector<unsigned char> GroundTexturePixels(const float colour[3]) {
  std::vector<unsigned char> rgb((size_t)kTextureSize * kTextureSize * 3);
  const CMottle mottle;
  for (int y = 0; y < kTextureSize; ++y)
    for (int x = 0; x < kTextureSize; ++x) {
      unsigned char* p = &rgb[((size_t)y * kTextureSize + x) * 3];
      const double m = mottle.At(x, y);
      for (int k = 0; k < 3; ++k) {
        if (InSwatch(x, y))
          p[k] = Byte(255.0 * colour[k]);
        else
          p[k] = Byte((InJoint(x, y) ? kJointColour[k] : kStone[k]) + m);
      }
    }
  return rgb;
}
