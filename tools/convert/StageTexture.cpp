// tex2.bmp for a staged model: one stone slab per ground tile, with a joint
// round its edge, and the model's flat colour at the texture's corners,
// which is where every corner of the flat-laid model samples it.
#include <algorithm>
#include <cmath>

#include "Convert.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kJoint = 20;  // texels of joint on each side of the slab
// Texels of the model's colour on each side of a corner: the model samples
// the exact corner, where linear filtering mixes the four texels round it.
const int kSwatch = 2;
const double kStone[3] = {178, 172, 160};
const double kJointColour[3] = {112, 108, 102};

// Slow, tiling variation of the stone's brightness: whole periods across the
// texture, so neighbouring tiles meet without a seam, and broad enough not to
// shimmer when the viewer shrinks a tile to a few pixels.
double Mottle(int x, int y) {
  const double u = 2 * kPi * x / kTextureSize, v = 2 * kPi * y / kTextureSize;
  return 7 * std::sin(u + 2 * v + 0.5) + 5 * std::sin(3 * u - v + 1.3) + 3 * std::sin(2 * u + 3 * v + 2.1);
}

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

int WriteStageTexture(const SOutputFile& out, const float colour[3], std::string& error) {
  std::vector<unsigned char> rgb((size_t)kTextureSize * kTextureSize * 3);
  for (int y = 0; y < kTextureSize; ++y)
    for (int x = 0; x < kTextureSize; ++x) {
      unsigned char* p = &rgb[((size_t)y * kTextureSize + x) * 3];
      const double m = Mottle(x, y);
      for (int k = 0; k < 3; ++k) {
        if (InSwatch(x, y))
          p[k] = Byte(255.0 * colour[k]);
        else
          p[k] = Byte((InJoint(x, y) ? kJointColour[k] : kStone[k]) + m);
      }
    }
  return WriteTextureBmp(out, rgb, error);
}
