// The animation writers, read back by other decoders (libwebp's, giflib's,
// a chunk reader): frames, size, timing, loop, and what the frames show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "Animation.h"
#include "AnimationReader.h"
#include "TestSupport.h"

namespace {

// A frame of `width` x `height`: a field of every hue at every lightness
// over seven eighths of it, which a palette must cover; under it a grey
// ramp from 80 to 200 across the width (a shadow's soft edge); and a dark
// square stepping right with `index`.
std::vector<unsigned char> TestFrame(int width, int height, int index) {
  std::vector<unsigned char> rgb((size_t)width * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[3 * ((size_t)y * width + x)];
      if (y < height * 7 / 8) {
        const double hue = 6.0 * x / width, light = 0.2 + 0.8 * y / (height * 7 / 8.0);
        for (int c = 0; c < 3; ++c) {
          const double d = std::fabs(std::fmod(hue + 2 * c, 6.0) - 3) - 1;
          p[c] = (unsigned char)(255 * light * std::min(1.0, std::max(0.0, d)));
        }
      } else {
        const unsigned char grey = (unsigned char)(80 + 120 * x / (width - 1));
        p[0] = p[1] = p[2] = grey;
      }
      if (std::abs(x - (10 + 12 * index)) < 8 && std::abs(y - height / 2) < 8) p[0] = p[1] = p[2] = 20;
    }
  return rgb;
}

// Writes `frames` test frames into `path`; false with the writer's error.
bool WriteTestAnimation(const std::string& path, const SAnimationShape& shape, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  auto writer = OpenAnimationWriter(AnimationFormatOf(path), shape, fd, error);
  bool ok = writer != nullptr;
  for (int i = 0; ok && i < shape.iFrames; ++i)
    ok = writer->AddFrame(TestFrame(shape.iWidth, shape.iHeight, i), error);
  ok = ok && writer->Finish(error);
  close(fd);
  return ok;
}

double MeanDifference(const SPicture& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < b.size(); ++i) sum += std::abs((int)a.vRgb[i] - (int)b[i]);
  return sum / b.size();
}

struct SFormatCase {
  const char* sName;
  const char* sFormat;
  double fMeanError;  // how far a decoded pixel may be from the frame written, on average
};

class AnimationFormats : public ::testing::TestWithParam<SFormatCase> {};

// 7 frames over 1 s: 142.857 ms a frame, which no format holds exactly; the
// durations still add up to the second (a GIF counts hundredths).
TEST_P(AnimationFormats, ReadBackHasTheFramesSizeTimingAndLoop) {
  ScratchDir scratch;
  const SAnimationShape shape{160, 120, 7, 1.0};
  std::string error;
  ASSERT_TRUE(WriteTestAnimation(GetParam().sName, shape, error)) << error;
  SReadAnimation read;
  ASSERT_TRUE(ReadAnimation(GetParam().sName, read, error)) << error;
  EXPECT_EQ(read.sFormat, GetParam().sFormat);
  EXPECT_EQ(read.iWidth, 160);
  EXPECT_EQ(read.iHeight, 120);
  EXPECT_EQ(read.iLoops, 0) << "plays forever";
  ASSERT_EQ(read.vFrames.size(), 7u);
  EXPECT_EQ(read.TotalMs(), 1000);
  for (long ms : read.vDurationsMs) EXPECT_NEAR(ms, 143, 8);  // a GIF counts hundredths
  for (int i = 0; i < 7; ++i) {
    EXPECT_LT(MeanDifference(read.vFrames[i], TestFrame(160, 120, i)), GetParam().fMeanError)
        << "frame " << i;
    if (i > 0) {
      EXPECT_GT(DifferingPixels(read.vFrames[i], read.vFrames[i - 1]), 100) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, AnimationFormats,
                         ::testing::Values(SFormatCase{"spin.webp", "webp", 4.0},
                                           SFormatCase{"spin.GIF", "gif", 6.0},
                                           SFormatCase{"spin.png", "apng", 0.001}),
                         [](const auto& info) { return std::string(info.param.sFormat); });

// The GIF's soft shadow: the ramp's 121 greys along a strip under a field
// of every hue that claims most of the palette keep, each column's mean as
// the eye blends the dither, at least 60 distinct levels (94 are kept).
TEST(GifWriter, ShadowRampKeepsItsLevels) {
  ScratchDir scratch;
  const SAnimationShape shape{240, 160, 2, 0.2};
  std::string error;
  ASSERT_TRUE(WriteTestAnimation("ramp.gif", shape, error)) << error;
  SReadAnimation read;
  ASSERT_TRUE(ReadAnimation("ramp.gif", read, error)) << error;
  ASSERT_EQ(read.vFrames.size(), 2u);
  const SPicture& frame = read.vFrames[1];
  std::set<int> levels;
  for (int x = 0; x < frame.iWidth; ++x) {
    double sum = 0;
    int n = 0;
    for (int y = frame.iHeight * 7 / 8 + 1; y < frame.iHeight; ++y, ++n) sum += Luminance(frame.Pixel(x, y));
    levels.insert((int)std::lround(sum / n));
  }
  EXPECT_GE(levels.size(), 60u);
}

TEST(AnimationFormat, FromTheExtension) {
  const std::pair<const char*, EAnimationFormat> cases[] = {
      {"a.webp", kAnimationWebp}, {"dir.gif/a.GIF", kAnimationGif}, {"a.png", kAnimationApng},
      {"a.mp4", kAnimationMp4},   {"a.WebM", kAnimationWebm},       {"a.jpg", kAnimationNone},
      {"webp", kAnimationNone},   {"a.gif/b", kAnimationNone},      {".png", kAnimationNone}};
  for (const auto& c : cases) EXPECT_EQ(AnimationFormatOf(c.first), c.second) << c.first;
}

// Durations add up to the whole exactly, however the frames divide it.
TEST(AnimationFormat, FrameTimesAddUp) {
  for (int frames : {1, 7, 72, 100})
    for (double seconds : {0.5, 1.0, 6.0, 7.3}) {
      const SAnimationShape shape{8, 8, frames, seconds};
      long total = 0;
      for (int i = 0; i < frames; ++i) total += FrameDuration(shape, i, 100);
      EXPECT_EQ(total, std::lround(seconds * 100)) << frames << " frames, " << seconds << " s";
    }
}

// Without ffmpeg a video is refused up front, in one line that names it.
TEST(AnimationWriter, VideoWithoutFfmpegSaysSo) {
  ScratchDir scratch;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", scratch.Path().c_str(), 1);
  std::string error;
  const int fd = open("spin.mp4", O_WRONLY | O_CREAT, 0644);
  auto writer = OpenAnimationWriter(kAnimationMp4, SAnimationShape{16, 16, 2, 1.0}, fd, error);
  close(fd);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(writer, nullptr);
  EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
