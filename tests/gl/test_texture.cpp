// Texture creation: the empty render target, images uploaded as they lie,
// images converted to the caller's size, and images that fail to load.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "BmpFile.h"
#include "CpGl.h"
#include "GlWindow.h"
#include "KeepAlive.h"
#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEST_UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_UNDER_ADDRESS_SANITIZER
#endif
#endif

namespace {

// STextureState holds a texture's level-0 size and internal format, together with its filters and
// wrap modes, all read back from GL.
struct STextureState {
  GLint width, height, internalFormat, minFilter, magFilter, wrapS, wrapT;
};

// QueryTexture binds the texture in order to read it, which changes GL_TEXTURE_BINDING_2D. The
// tests therefore read the binding before calling it.
STextureState QueryTexture(GLuint name) {
  STextureState s{};
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrapT);
  return s;
}

// v starts at -1, so a query that GL does not fill shows up as -1.
GLint Integer(GLenum what) {
  GLint v = -1;
  glGetIntegerv(what, &v);
  return v;
}

// The failure test calls this twice: once for a name it binds before loading, and once afterwards.
// Expecting bound + 1 on the second call shows that LoadTexture generated no name in between.
GLuint NextTextureName() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

// Texture row t holds picture row t, every texel in its own channels.
void ExpectTexels(GLuint name, const SPicture& expected) {
  // ReadTexture returns 4 bytes per texel; only red, green and blue are compared, and the fourth
  // byte is ignored. The size is asserted first so that the indexing below stays inside the
  // buffer.
  int w = 0, h = 0;
  std::vector<unsigned char> texels = ReadTexture(name, &w, &h);
  ASSERT_EQ(w, expected.width);
  ASSERT_EQ(h, expected.height);
  for (int t = 0; t < h; ++t)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &texels[((size_t)t * w + x) * 4];
      Rgb want = expected.At(x, t);
      EXPECT_EQ((int)p[0], (int)want.r) << "red at " << x << "," << t;
      EXPECT_EQ((int)p[1], (int)want.g) << "green at " << x << "," << t;
      EXPECT_EQ((int)p[2], (int)want.b) << "blue at " << x << "," << t;
    }
}

// A renderer made in an empty folder: no scene, no image; LoadTexture needs
// nothing more.
class AssetsTexture : public testing::Test {
 protected:
  // Both alignments are set to 4 explicitly, so each test can see what LoadTexture leaves behind:
  // image uploads expect unpack alignment 1 afterwards, while the render target and failed loads
  // expect 4.
  void SetUp() override {
    OpenGlWindow();
    CaptureOutput([&] { renderer.reset(new CCpGl); });
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }

  // x and y are the size the caller asks for. All of LoadTexture's printing is captured into
  // output.
  GLuint Load(GLuint x, GLuint y, const char* name, std::string* output) {
    GLuint result = 0;
    *output = CaptureOutput([&] { result = renderer->LoadTexture(x, y, name); });
    return result;
  }

  ScratchDir dir;
  KeptPtr<CCpGl> renderer;
};

// An empty name makes a render target. For both a square and a non-square size it is RGBA with
// nearest filtering and repeat wrap, it stays bound, it leaves unpack alignment at 4, and it
// prints nothing.
TEST_F(AssetsTexture, RenderTargetHasTheCallersSizeNearestFiltersRepeatWrapAndPrintsNothing) {
  const GLuint sizes[][2] = {{1024, 1024}, {64, 32}};
  for (const auto& size : sizes) {
    std::string output;
    GLuint name = Load(size[0], size[1], "", &output);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(output, "");
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), (GLint)name);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
    STextureState s = QueryTexture(name);
    EXPECT_EQ(s.width, (GLint)size[0]);
    EXPECT_EQ(s.height, (GLint)size[1]);
    EXPECT_EQ(s.internalFormat, GL_RGBA);
    EXPECT_EQ(s.minFilter, GL_NEAREST);
    EXPECT_EQ(s.magFilter, GL_NEAREST);
    EXPECT_EQ(s.wrapS, GL_REPEAT);
    EXPECT_EQ(s.wrapT, GL_REPEAT);
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// picture is written as a BMP at bitsPerPixel, loaded at size x by y, and the resulting texels
// must equal expected.
struct ImageCase {
  const char* name;
  int bitsPerPixel;
  SPicture picture;
  GLuint x, y;
  SPicture expected;
};

// With this overload, gtest names the case on failure instead of dumping the bytes of both
// pictures.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// TopRows keeps the first width * rows pixels; for a 4 x 6 picture cut to 3 rows, that is 12
// pixels.
SPicture TopRows(const SPicture& p, int rows) {
  return SPicture{p.width, rows,
                  std::vector<Rgb>(p.pixels.begin(), p.pixels.begin() + (size_t)p.width * rows)};
}

// Left half one colour, right half another.
SPicture Halves(int width, int height, Rgb left, Rgb right) {
  SPicture p{width, height, {}};
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) p.pixels.push_back(x < width / 2 ? left : right);
  return p;
}

// Each channel differs between the two colours, so swapped channels or halves that bleed into each
// other show up as wrong texels.
const Rgb kOrange{250, 120, 10};
const Rgb kTeal{5, 140, 160};

class AssetsTextureImage : public AssetsTexture, public testing::WithParamInterface<ImageCase> {};

// Every decoded image is uploaded as RGB with linear filters and repeat wrap, prints one line, and
// leaves unpack alignment at 1 and pack alignment at 4.
TEST_P(AssetsTextureImage, ComesOutAtTheCallersSizeTopRowFirstInItsOwnChannels) {
  const ImageCase& c = GetParam();
  dir.Write("image.bmp", MakeBmp(c.picture, c.bitsPerPixel));
  std::string output;
  GLuint name = Load(c.x, c.y, "image.bmp", &output);
  ASSERT_NE(name, 0u);
  EXPECT_EQ(output, "image loaded\n");
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), (GLint)name);
  EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1);
  EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 4);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  STextureState s = QueryTexture(name);
  EXPECT_EQ(s.internalFormat, GL_RGB);
  EXPECT_EQ(s.minFilter, GL_LINEAR);
  EXPECT_EQ(s.magFilter, GL_LINEAR);
  EXPECT_EQ(s.wrapS, GL_REPEAT);
  EXPECT_EQ(s.wrapT, GL_REPEAT);
  ExpectTexels(name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsTextureImage,
    testing::Values(
        // Uploaded as it lies: 24 bits, exactly x wide, rows without padding.
        ImageCase{"exact_24_bit", 24, DistinctPicture(4, 3), 4, 3, DistinctPicture(4, 3)},
        ImageCase{"taller_24_bit_gives_its_top_rows", 24, DistinctPicture(4, 6), 4, 3,
                  TopRows(DistinctPicture(4, 6), 3)},
        // Converted at their own size: every texel is one pixel.
        ImageCase{"palette_8_bit", 8, DistinctPicture(4, 2), 4, 2, DistinctPicture(4, 2)},
        ImageCase{"odd_width_24_bit_padded_rows", 24, DistinctPicture(5, 3), 5, 3, DistinctPicture(5, 3)},
        ImageCase{"odd_width_palette_8_bit", 8, DistinctPicture(3, 5), 3, 5, DistinctPicture(3, 5)},
        ImageCase{"32_bit", 32, DistinctPicture(4, 2), 4, 2, DistinctPicture(4, 2)},
        ImageCase{"32_bit_odd_size", 32, DistinctPicture(3, 3), 3, 3, DistinctPicture(3, 3)},
        ImageCase{"16_bit", 16, Halves(4, 2, Rgb{255, 0, 255}, Rgb{0, 255, 0}), 4, 2,
                  Halves(4, 2, Rgb{255, 0, 255}, Rgb{0, 255, 0})},
        // Converted and scaled to the caller's size.
        ImageCase{"24_bit_shorter_than_y", 24, SolidPicture(4, 2, kOrange), 4, 8,
                  SolidPicture(4, 8, kOrange)},
        ImageCase{"24_bit_wider_than_x", 24, Halves(8, 2, kOrange, kTeal), 2, 1,
                  Halves(2, 1, kOrange, kTeal)},
        ImageCase{"24_bit_narrower_than_x", 24, SolidPicture(4, 4, kTeal), 16, 4, SolidPicture(16, 4, kTeal)},
        ImageCase{"palette_8_bit_scaled_down", 8, Halves(8, 4, kTeal, kOrange), 2, 2,
                  Halves(2, 2, kTeal, kOrange)},
        ImageCase{"palette_8_bit_scaled_up", 8, SolidPicture(3, 3, kOrange), 12, 12,
                  SolidPicture(12, 12, kOrange)},
        ImageCase{"32_bit_scaled_down", 32, Halves(8, 2, kOrange, kTeal), 2, 1,
                  Halves(2, 1, kOrange, kTeal)}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// When present is false, no file is written, which exercises the missing-file path.
struct FailureCase {
  const char* name;
  bool present;
  std::vector<unsigned char> bytes;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The most resident memory the process has had, in kB.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::vector<unsigned char> Text(const std::string& s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}

class AssetsTextureFailure : public AssetsTexture, public testing::WithParamInterface<FailureCase> {};

// The 64 * 1024 kB bound on peak growth catches a loader that allocates the size a forged header
// claims before it notices the file is too short.
TEST_P(AssetsTextureFailure, PrintsTheMessageReturnsZeroAndTouchesNoState) {
  const FailureCase& c = GetParam();
  if (c.present) dir.Write("image.bmp", c.bytes);
  GLuint bound = NextTextureName();
  glBindTexture(GL_TEXTURE_2D, bound);
  std::string output;
  const long peakBefore = PeakResidentKb();
  GLuint name = Load(4, 3, "image.bmp", &output);
  // Nothing of the size a header claims was allocated and filled.
  EXPECT_LT(PeakResidentKb() - peakBefore, 64 * 1024);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(output, "Failed to load image\n");
  EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
  EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 4);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), (GLint)bound);
  // No name was taken in between.
  EXPECT_EQ(NextTextureName(), bound + 1);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// In the BMP info header, offset 18 holds the width, 22 the height and 30 the compression. The 54
// in the cut offsets is the size of the file header plus the info header, so a cut at 54 + 20
// leaves just 20 pixel bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetsTextureFailure,
    testing::Values(FailureCase{"missing", false, {}}, FailureCase{"empty", true, {}},
                    FailureCase{"not_a_bmp", true, Text("P6\n4 3\n255\nthis is no bitmap at all")},
                    FailureCase{"header_cut_short", true, Cut(MakeBmp(DistinctPicture(4, 3), 24), 30)},
                    FailureCase{"pixels_cut_short", true, Cut(MakeBmp(DistinctPicture(4, 3), 24), 54 + 20)},
                    FailureCase{"palette_pixels_cut_short", true,
                                Cut(MakeBmp(DistinctPicture(5, 3), 8), 54 + 4 * 15 + 10)},
                    // Refused before SDL allocates what the header claims.
                    FailureCase{"height_of_855_million_rows_in_a_small_file", true,
                                SetU32(MakeBmp(DistinctPicture(3, 5), 8), 22, 0x33000005u)},
                    FailureCase{"top_down_height_of_minus_2_to_the_31", true,
                                SetU32(MakeBmp(DistinctPicture(4, 3), 24), 22, 0x80000000u)},
                    FailureCase{"width_beyond_the_side_limit_run_length_coded", true,
                                SetU32(SetU32(MakeBmp(DistinctPicture(4, 1), 8), 18, 16385), 30, 1)}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The process's address space now, in kB.
long AddressSpaceKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Running out of memory while converting an image is one line and a failed
// load, never an abort. A 4096 x 4096 palette image is read (16 MiB) and
// converted by SDL (48 MiB more) within the limit; the 48 MiB of tight rows
// after that are not.
TEST_F(AssetsTexture, ConversionOutOfMemoryIsOneLineAndAFailedLoad) {
#ifdef TEST_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory does not live within an address-space limit";
#endif
  dir.Write("image.bmp", MakeBmp(SolidPicture(4096, 4096, kOrange), 8));
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  rlimit limited = before;
  // The limit is measured from the current address space, so whatever the process has already
  // mapped does not use up the 90 MiB budget. rlim_cur is in bytes, hence the second factor of
  // 1024.
  limited.rlim_cur = (rlim_t)(AddressSpaceKb() + 90 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  std::string output;
  GLuint name = Load(1024, 1024, "image.bmp", &output);
  // The limit is restored before any expectation runs, so the failure messages can still be
  // allocated and printed.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(output,
            "Error: image.bmp: not enough memory to convert the image (needs 51 MiB)\n"
            "Failed to load image\n");
  EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
}

}  // namespace
