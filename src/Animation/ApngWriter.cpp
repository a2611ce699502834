// Animated PNG: a PNG whose image is the first frame, with an acTL chunk
// (frames, loops) and each frame's fcTL (size, place, duration) before its
// data, the first in IDAT, the others in fdAT. Written with zlib, as the
// screenshots are: the stock libpng has no animation chunks.
#include "PngFile.h"
#include "Writers.h"

namespace {

class CApngWriter : public CAnimationWriter {
 public:
  CApngWriter(const SAnimationShape& shape, int fd) : sShape(shape), iFd(fd) {
    vBytes = PngStart(shape.iWidth, shape.iHeight, 3);
    std::vector<unsigned char> control;
    AppendBigEndianU32(control, (unsigned)shape.iFrames);
    AppendBigEndianU32(control, 0);  // loops: forever
    AppendPngChunk(vBytes, "acTL", control.data(), control.size());
  }

  int AddFrame(const std::vector<unsigned char>& rgb, std::string& error) override {
    const std::vector<unsigned char> deflated = DeflatePngRows(rgb.data(), sShape.iWidth, sShape.iHeight, 3);
    if (deflated.empty()) {
      error = "out of memory for a frame";
      return 0;
    }
    const std::vector<unsigned char> control = FrameControl();
    AppendPngChunk(vBytes, "fcTL", control.data(), control.size());
    if (iFrame == 0) {
      AppendPngChunk(vBytes, "IDAT", deflated.data(), deflated.size());
    } else {
      std::vector<unsigned char> data;
      AppendBigEndianU32(data, iSequence++);
      data.insert(data.end(), deflated.begin(), deflated.end());
      AppendPngChunk(vBytes, "fdAT", data.data(), data.size());
    }
    ++iFrame;
    return 1;
  }

  int Finish(std::string& error) override {
    AppendPngChunk(vBytes, "IEND", nullptr, 0);
    return WriteAndSync(iFd, vBytes, error);
  }

 private:
  // The whole picture, replaced by each frame, for its duration in ms.
  std::vector<unsigned char> FrameControl() {
    std::vector<unsigned char> c;
    AppendBigEndianU32(c, iSequence++);
    AppendBigEndianU32(c, (unsigned)sShape.iWidth);
    AppendBigEndianU32(c, (unsigned)sShape.iHeight);
    AppendBigEndianU32(c, 0);  // x
    AppendBigEndianU32(c, 0);  // y
    const long ms = FrameDuration(sShape, iFrame, 1000);
    c.insert(c.end(), {(unsigned char)(ms >> 8), (unsigned char)ms, 1000 >> 8, 1000 & 255});
    c.insert(c.end(), {0, 0});  // dispose: none; blend: source
    return c;
  }

  SAnimationShape sShape;
  int iFd;
  int iFrame = 0;
  unsigned iSequence = 0;
  std::vector<unsigned char> vBytes;
};

}  // namespace

std::unique_ptr<CAnimationWriter> OpenApngWriter(const SAnimationShape& shape, int fd, std::string& error) {
  if (FrameDuration(shape, 0, 1000) > 65535) {
    error = "an APNG frame lasts at most 65 s";
    return nullptr;
  }
  return std::make_unique<CApngWriter>(shape, fd);
}
