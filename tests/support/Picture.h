// Pictures the viewer saved, read back and measured as a user sees them:
// which pixels are the model (those that differ clearly from the sky), the
// box they fill, and brightness.
#ifndef VANTREL_TESTS_PICTURE_H
#define VANTREL_TESTS_PICTURE_H

#include <string>
#include <vector>

// RGB rows from the top.
struct SPicture {
  int iWidth = 0;
  int iHeight = 0;
  std::vector<unsigned char> vRgb;

  const unsigned char* Pixel(int x, int y) const { return &vRgb[3 * ((size_t)y * iWidth + x)]; }
};

// Reads a PNG; false, with `error`, when it cannot be read or decoded.
bool ReadPng(const std::string& path, SPicture& picture, std::string& error);

// How far a pixel may stray from model mode's sky colour and still be sky:
// well above rounding, well below any lit or shaded model pixel.
const int kSkyTolerance = 32;

// Whether a pixel is the sky's colour (kModelSky within kSkyTolerance).
bool IsSky(const unsigned char* rgb);

// Brightness of a pixel, 0 to 255 (Rec. 601 weights).
double Luminance(const unsigned char* rgb);

// The smallest box, in pixels (inclusive), holding every pixel that is not
// sky; iPixels 0 when there is none.
struct SPixelBox {
  int iMinX = 0, iMaxX = -1, iMinY = 0, iMaxY = -1;
  long iPixels = 0;

  int Width() const { return iMaxX - iMinX + 1; }
  int Height() const { return iMaxY - iMinY + 1; }
  double CentreX() const { return (iMinX + iMaxX + 1) / 2.0; }
  double CentreY() const { return (iMinY + iMaxY + 1) / 2.0; }
};
SPixelBox NonSkyBox(const SPicture& picture);

// How many pixels of two pictures of the same size differ; -1 when their
// sizes differ.
long DifferingPixels(const SPicture& a, const SPicture& b);

// A mask of `width` x `height` pixels with every set pixel grown into a
// square `grow` pixels further each way.
std::vector<bool> Grown(const std::vector<bool>& mask, int width, int height, int grow);

// The model's pixels, from its picture without the ground, grown by `grow`
// pixels so that its smoothed edge does not count as ground.
std::vector<bool> ModelMask(const SPicture& withoutGround, int grow);

// Ground pixels in shadow, in the picture with the ground: pixels outside
// `model` much darker than their row's typical ground.
std::vector<bool> ShadowMask(const SPicture& picture, const std::vector<bool>& model);

// Ground pixels in shadow to the left or right of the model's box (not
// merely behind the model: a shadow the user can see).
long ShadowBeside(const SPicture& picture, const std::vector<bool>& model, const SPixelBox& box);

// Pixels of a thin dark line: pixels neither sky nor `excluded` that are
// darker by more than `dip` than both pixels two away from them, above and
// below or left and right, those being neither sky nor excluded either. On
// a ground of one colour, where the light and the haze change gently, only
// a line a pixel or two wide is.
long ThinDarkPixels(const SPicture& picture, const std::vector<bool>& excluded, double dip);

#endif
