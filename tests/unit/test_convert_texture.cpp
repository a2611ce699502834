// --texture: images of each format become a 1024 x 1024 24-bit BMP with the
// picture upright and every colour in its own channel.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>

#include "Convert.h"
#include "ConvertFixtures.h"

namespace {

using namespace convert_test;

struct SColour {
  int r, g, b;
};

// Quadrants: red top left, green top right, blue bottom left, white bottom right.
SColour QuadrantColour(bool right, bool bottom) {
  // Top rows (bottom false) are red then green from left to right, and bottom rows are blue then
  // white. The test also calls this to know which colour to expect at each sampled point.
  if (!bottom) return right ? SColour{0, 255, 0} : SColour{255, 0, 0};
  return right ? SColour{255, 255, 255} : SColour{0, 0, 255};
}

// Builds the picture with row 0 at the top, row after row, with `components` bytes per pixel: 3
// gives RGB and 4 adds an alpha byte. The stb writers take pixels in this top-down order.
std::vector<unsigned char> QuadrantPicture(int width, int height, int components) {
  std::vector<unsigned char> pixels((size_t)width * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer halving decides the quadrant. With width 8, columns 4 to 7 are on the right.
      SColour c = QuadrantColour(x >= width / 2, y >= height / 2);
      unsigned char* p = &pixels[((size_t)y * width + x) * components];
      p[0] = (unsigned char)c.r;
      p[1] = (unsigned char)c.g;
      p[2] = (unsigned char)c.b;
      if (components == 4) p[3] = 128;  // alpha is dropped, not blended
    }
  return pixels;
}

struct SImageCase {
  const char* name;
  const char* file;
  int width, height, components;
  int tolerance;  // JPEG is lossy
};

// Picks the stb writer from the text after the last dot in the name, and any other extension gets
// a BMP. The name must contain a dot, because `substr` from npos throws `std::out_of_range`. A
// nonzero return means the write succeeded.
int WriteImage(const SImageCase& c, const std::vector<unsigned char>& pixels) {
  std::string ext = std::string(c.file).substr(std::string(c.file).rfind('.'));
  if (ext == ".png") return stbi_write_png(c.file, c.width, c.height, c.components, pixels.data(), 0);
  // Quality 100 keeps the JPEG close to the source, but the colours still drift within the case's
  // tolerance.
  if (ext == ".jpg") return stbi_write_jpg(c.file, c.width, c.height, c.components, pixels.data(), 100);
  if (ext == ".tga") return stbi_write_tga(c.file, c.width, c.height, c.components, pixels.data());
  return stbi_write_bmp(c.file, c.width, c.height, c.components, pixels.data());
}

// Reads a little-endian value, and `b` must hold four bytes from `at`. For example, the bytes 36
// 00 00 00 read as 54.
uint32_t U32(const std::string& b, size_t at) {
  return (uint32_t)(unsigned char)b[at] | (uint32_t)(unsigned char)b[at + 1] << 8 |
         (uint32_t)(unsigned char)b[at + 2] << 16 | (uint32_t)(unsigned char)b[at + 3] << 24;
}

uint16_t U16(const std::string& b, size_t at) {
  return (uint16_t)((unsigned char)b[at] | (unsigned char)b[at + 1] << 8);
}

class ConvertTextureTest : public testing::TestWithParam<SImageCase> {};

TEST_P(ConvertTextureTest, Makes1024Square24BitBmpWithColoursInPlace) {
  ScratchDir dir;
  const SImageCase& c = GetParam();
  ASSERT_TRUE(WriteImage(c, QuadrantPicture(c.width, c.height, c.components)));
  std::string error;
  // A return of 1 means success. On failure `error` holds the reason, which is printed with the
  // assertion.
  ASSERT_EQ(ConvertTexture(c.file, "tex2.bmp", error), 1) << error;

  const std::string bmp = dir.Read("tex2.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The file header's size field, at offset 2, must equal the real length of the file.
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  const uint32_t offset = U32(bmp, 10);
  EXPECT_EQ(U32(bmp, 14), 40u);            // BITMAPINFOHEADER
  EXPECT_EQ((int32_t)U32(bmp, 18), 1024);  // width
  EXPECT_EQ((int32_t)U32(bmp, 22), 1024);  // height, positive: bottom row first
  EXPECT_EQ(U16(bmp, 26), 1);              // planes
  EXPECT_EQ(U16(bmp, 28), 24);             // bits per pixel
  EXPECT_EQ(U32(bmp, 30), 0u);             // no compression
  // Each row is 1024 × 3 = 3072 bytes, a multiple of 4, so BMP rows need no padding and the pixel
  // data is exactly this long.
  ASSERT_EQ(bmp.size(), offset + 1024u * 1024u * 3u);

  // The middle of each quadrant, far from the edges the scaling blends.
  for (int bottom = 0; bottom < 2; ++bottom)
    for (int right = 0; right < 2; ++right) {
      const int x = right ? 768 : 256, row = bottom ? 768 : 256;
      // A positive height stores the bottom row first, so row 256 counted from the top lies 1023 −
      // 256 = 767 rows into the data. For x = 768 that is offset + 767 × 3072 + 2304.
      const size_t at = offset + (size_t)(1023 - row) * 3072 + (size_t)x * 3;
      SColour want = QuadrantColour(right, bottom);
      // BMP pixels are stored blue, green, red, so red is the third byte.
      EXPECT_NEAR((unsigned char)bmp[at + 2], want.r, c.tolerance) << "red at " << x << "," << row;
      EXPECT_NEAR((unsigned char)bmp[at + 1], want.g, c.tolerance) << "green at " << x << "," << row;
      EXPECT_NEAR((unsigned char)bmp[at + 0], want.b, c.tolerance) << "blue at " << x << "," << row;
    }
}

// Each case's `name` becomes its test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertTextureTest,
    testing::Values(SImageCase{"Png", "in.png", 8, 8, 3, 0},
                    SImageCase{"PngWithAlpha", "in.png", 16, 8, 4, 0},
                    SImageCase{"PngFullSize", "in.png", 1024, 1024, 3, 0},
                    SImageCase{"Jpeg", "in.jpg", 16, 16, 3, 12}, SImageCase{"TgaRle", "in.tga", 8, 16, 3, 0},
                    SImageCase{"Bmp", "in.bmp", 8, 8, 3, 0}, SImageCase{"Bmp32", "in.bmp", 8, 8, 4, 0}),
    [](const testing::TestParamInfo<SImageCase>& i) { return std::string(i.param.name); });

// An image whose header promises more than the file holds is refused before
// any decoding: cut-off files of each format, and headers claiming huge
// sizes in a few bytes.
TEST(ConvertTextureRefuses, ImagesCutShortOrClaimingTooMuch) {
  struct SCut {
    const char* name;
    const char* file;
    bool rle;
    double keep;  // the fraction of the file left
    const char* message;
  };
  const SCut cuts[] = {
      {"bmp", "in.bmp", false, 0.5, "the image is cut short: its header claims 64 x 64 pixels"},
      {"tga", "in.tga", false, 0.5, "the image is cut short: its header claims 64 x 64 pixels"},
      {"tga run-length", "in.tga", true, 0.5, "the image is cut short"},
      {"png", "in.png", false, 0.6, "cannot read the image"},
      {"jpeg", "in.jpg", false, 0.8, "the image is cut short"},
  };
  for (const SCut& c : cuts) {
    ScratchDir dir;
    SImageCase image = {c.name, c.file, 64, 64, 3, 0};
    // `stbi_write_tga_with_rle` is a global switch of the stb writer. It is reset to 1 afterwards
    // so the cases that follow write run-length TGA.
    stbi_write_tga_with_rle = c.rle;
    ASSERT_TRUE(WriteImage(image, QuadrantPicture(64, 64, 3))) << c.name;
    stbi_write_tga_with_rle = 1;
    std::string whole = dir.Read(c.file);
    std::string error;
    // The whole file converts first, so a later refusal can only come from the cut.
    ASSERT_TRUE(ConvertTexture(c.file, "whole.bmp", error)) << c.name << ": " << error;
    // A 64 × 64 RGB image holds 12288 pixel bytes, and keeping half of the file leaves far fewer
    // than the header claims.
    dir.Write(c.file, whole.substr(0, (size_t)(whole.size() * c.keep)));
    EXPECT_FALSE(ConvertTexture(c.file, "tex2.bmp", error)) << c.name;
    // Errors start with the input path and ": ", followed by the message.
    EXPECT_NE(error.find(std::string(c.file) + ": " + c.message), std::string::npos)
        << c.name << ": " << error;
    // On refusal no output is expected, so the read gives an empty string.
    EXPECT_EQ(dir.Read("tex2.bmp"), "") << c.name;
  }

  // TGA headers alone (18 bytes): true colour, the given size.
  auto tgaHeader = [](int w, int h) {
    // Byte 2 = 2 marks uncompressed true colour, bytes 12 to 15 hold width and height
    // little-endian, and byte 16 holds the bits per pixel. For example, 26000 = 0x6590 is written
    // as 0x90, 0x65.
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = (char)(w & 255), b[13] = (char)(w >> 8), b[14] = (char)(h & 255), b[15] = (char)(h >> 8);
    b[16] = 24;
    return b;
  };
  const struct {
    int w, h;
    const char* message;
  } headers[] = {{26000, 26000, "the image claims 26000 x 26000 pixels; at most 16384 a side are read"},
                 {16000, 16000,
                  "the image is cut short: its header claims 16000 x 16000 pixels, but the file "
                  "has only 18 bytes"}};
  for (const auto& h : headers) {
    ScratchDir dir;
    dir.Write("huge.tga", tgaHeader(h.w, h.h));
    std::string error;
    EXPECT_FALSE(ConvertTexture("huge.tga", "tex2.bmp", error));
    EXPECT_EQ(error, "huge.tga: " + std::string(h.message));
    EXPECT_EQ(dir.Read("tex2.bmp"), "");
  }
}

TEST(ConvertTextureCli, ConvertsThroughTheCommandLine) {
  ScratchDir dir;
  ASSERT_TRUE(stbi_write_png("photo.png", 8, 8, 3, QuadrantPicture(8, 8, 3).data(), 0));
  // Runs the tool as a separate process with these arguments, where the status must be 0 and
  // nothing is written to stderr.
  SRun run = RunConvertTool({"--texture", "photo.png", "tex2.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // 54 bytes is the 14-byte file header plus the 40-byte info header, with no palette before the
  // pixels.
  EXPECT_EQ(dir.Read("tex2.bmp").size(), 54u + 1024u * 1024u * 3u);
}

}  // namespace
