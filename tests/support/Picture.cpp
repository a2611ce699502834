/*
 * Loads PNGs as 8-bit RGB and measures them against model mode's sky colour. IsSky underlies most
 * measures. NonSkyBox bounds the non-sky pixels, and ModelMask turns a picture drawn without
 * ground into a grown mask of the model. ShadowMask and ShadowBeside apply that mask to the
 * picture drawn with ground to find darkened ground. Masks are row-major vectors of width times
 * height flags, so they must come from pictures the same size as the one they are applied to.
 */
#include "Picture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Config.h"

bool ReadPng(const std::string& path, SPicture& picture, std::string& error) {
  int width = 0, height = 0, channels = 0;
  // Asking stbi_load for 3 channels makes every PNG RGB: alpha is dropped and grey is spread to
  // all three channels, so vRgb holds 3 bytes a pixel.
  unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  // On failure `picture` is left as it was.
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    error = path + ": " + (reason ? reason : "cannot be read");
    return false;
  }
  picture.iWidth = width;
  picture.iHeight = height;
  // The pixels are copied before stb's buffer is freed.
  picture.vRgb.assign(pixels, pixels + (size_t)width * height * 3);
  stbi_image_free(pixels);
  return true;
}

bool IsSky(const unsigned char* rgb) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(rgb[k] - (int)(kModelSky[k] * 255 + 0.5f)) > kSkyTolerance) return false;
  return true;
}

// The weights add up to 1, so the result stays within 0 to 255.
double Luminance(const unsigned char* rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }

SPixelBox NonSkyBox(const SPicture& picture) {
  SPixelBox box;
  for (int y = 0; y < picture.iHeight; ++y)
    for (int x = 0; x < picture.iWidth; ++x) {
      if (IsSky(picture.Pixel(x, y))) continue;
      // The first non-sky pixel seeds all four edges; otherwise iMinX and iMinY would stay at
      // their default 0 wherever the model is.
      if (box.iPixels == 0) {
        box.iMinX = box.iMaxX = x;
        box.iMinY = box.iMaxY = y;
      }
      box.iMinX = std::min(box.iMinX, x);
      box.iMaxX = std::max(box.iMaxX, x);
      box.iMinY = std::min(box.iMinY, y);
      box.iMaxY = std::max(box.iMaxY, y);
      ++box.iPixels;
    }
  return box;
}

long DifferingPixels(const SPicture& a, const SPicture& b) {
  if (a.iWidth != b.iWidth || a.iHeight != b.iHeight) return -1;
  long differing = 0;
  // Pixels are compared a whole RGB triple at a time; for pictures filled by ReadPng, equal sizes
  // mean equal vRgb lengths.
  for (size_t i = 0; i < a.vRgb.size(); i += 3) differing += std::memcmp(&a.vRgb[i], &b.vRgb[i], 3) != 0;
  return differing;
}

std::vector<bool> Grown(const std::vector<bool>& mask, int width, int height, int grow) {
  std::vector<bool> grown((size_t)width * height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!mask[(size_t)y * width + x]) continue;
      // The square is clipped at the picture's edges; grow 3 marks up to 7 x 7 pixels around each
      // set pixel, and grow 0 copies the mask.
      for (int j = std::max(0, y - grow); j <= std::min(height - 1, y + grow); ++j)
        for (int i = std::max(0, x - grow); i <= std::min(width - 1, x + grow); ++i)
          grown[(size_t)j * width + i] = true;
    }
  return grown;
}

std::vector<bool> ModelMask(const SPicture& withoutGround, int grow) {
  const int w = withoutGround.iWidth, h = withoutGround.iHeight;
  std::vector<bool> model((size_t)w * h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) model[(size_t)y * w + x] = !IsSky(withoutGround.Pixel(x, y));
  return Grown(model, w, h, grow);
}

namespace {

// A ground pixel this much darker than its row's typical ground is in
// shadow: the tiles' joints are far lighter than that, a shadow far darker.
const double kShadowRatio = 0.55;

double Median(std::vector<double> values) {
  // The vector is taken by value, so reordering it leaves the caller's row untouched. With an even
  // count the upper middle is picked, for example the third smallest of four. It must not be
  // empty.
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

std::vector<bool> ShadowMask(const SPicture& picture, const std::vector<bool>& model) {
  std::vector<bool> shadow((size_t)picture.iWidth * picture.iHeight, false);
  for (int y = 0; y < picture.iHeight; ++y) {
    std::vector<double> row;
    for (int x = 0; x < picture.iWidth; ++x)
      if (!model[(size_t)y * picture.iWidth + x] && !IsSky(picture.Pixel(x, y)))
        row.push_back(Luminance(picture.Pixel(x, y)));
    // A row with no ground outside the model has no typical brightness, so none of its pixels is
    // marked.
    if (row.empty()) continue;
    const double typical = Median(row);
    for (int x = 0; x < picture.iWidth; ++x) {
      const size_t i = (size_t)y * picture.iWidth + x;
      // Every non-model pixel is tested here, not only ground. For example, a typical 200 gives a
      // threshold of 110, so 100 counts as shadow and 120 does not.
      shadow[i] = !model[i] && Luminance(picture.Pixel(x, y)) < kShadowRatio * typical;
    }
  }
  return shadow;
}

long ShadowBeside(const SPicture& picture, const std::vector<bool>& model, const SPixelBox& box) {
  const std::vector<bool> shadow = ShadowMask(picture, model);
  long beside = 0;
  for (int y = 0; y < picture.iHeight; ++y)
    for (int x = 0; x < picture.iWidth; ++x)
      beside += (x < box.iMinX || x > box.iMaxX) && shadow[(size_t)y * picture.iWidth + x];
  return beside;
}

long ThinDarkPixels(const SPicture& picture, const std::vector<bool>& excluded, double dip) {
  const int w = picture.iWidth, h = picture.iHeight;
  auto plain = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && !excluded[(size_t)y * w + x] && !IsSky(picture.Pixel(x, y));
  };
  auto darker = [&](int x, int y, int dx, int dy) {
    if (!plain(x - dx, y - dy) || !plain(x + dx, y + dy)) return false;
    const double own = Luminance(picture.Pixel(x, y));
    // The lighter neighbour must exceed the pixel by more than dip, so the pixel is darker than
    // both. For example, neighbours 180 and 170 around 150 with dip 15 give 170 - 150 = 20, which
    // counts.
    return std::min(Luminance(picture.Pixel(x - dx, y - dy)), Luminance(picture.Pixel(x + dx, y + dy))) -
               own >
           dip;
  };
  long thin = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) thin += plain(x, y) && (darker(x, y, 0, 2) || darker(x, y, 2, 0));
  return thin;
}
