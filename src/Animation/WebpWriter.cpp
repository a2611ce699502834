// Animated WebP through libwebp's animation encoder, lossy: a model's
// smooth shading and soft shadow need no palette, and the file is a
// fraction of a GIF's.
#include <webp/encode.h>
#include <webp/mux.h>

#include "Config.h"
#include "Writers.h"

namespace {

// Owns the encoder made by OpenWebpWriter and deletes it in the destructor. Frames are given start
// times in ms instead of durations, and Finish adds a closing timestamp so that the last frame
// gets its length.
class CWebpWriter : public CAnimationWriter {
 public:
  CWebpWriter(const SAnimationShape& shape, int fd, WebPAnimEncoder* encoder, const WebPConfig& config)
      : sShape(shape), iFd(fd), pEncoder(encoder), sConfig(config) {}
  ~CWebpWriter() override { WebPAnimEncoderDelete(pEncoder); }

  int AddFrame(const std::vector<unsigned char>& rgb, std::string& error) override {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Failed("libwebp's version does not match", error);
    picture.width = sShape.iWidth;
    picture.height = sShape.iHeight;
    // ImportRGB fills the picture's ARGB buffer, the form the animation encoder works on.
    picture.use_argb = 1;
    // The stride is width * 3 bytes: the frame's rows are packed with no padding.
    const bool imported = WebPPictureImportRGB(&picture, rgb.data(), sShape.iWidth * 3) != 0;
    const bool added =
        imported && WebPAnimEncoderAdd(pEncoder, &picture, (int)FrameStart(sShape, iFrame, 1000), &sConfig);
    // The picture is freed whether or not it was added.
    WebPPictureFree(&picture);
    if (!added)
      return Failed(imported ? WebPAnimEncoderGetError(pEncoder) : "out of memory for a frame", error);
    ++iFrame;
    return 1;
  }

  int Finish(std::string& error) override {
    WebPData data;
    WebPDataInit(&data);
    // The null frame's timestamp ends the last frame: with 30 frames over 2 s it is 2000, so frame
    // 29, which starts at 1933, lasts 67 ms.
    if (!WebPAnimEncoderAdd(pEncoder, nullptr, (int)FrameStart(sShape, iFrame, 1000), nullptr) ||
        !WebPAnimEncoderAssemble(pEncoder, &data))
      return Failed(WebPAnimEncoderGetError(pEncoder), error);
    // The bytes are copied out before WebPDataClear releases the library's buffer.
    const std::vector<unsigned char> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return WriteAndSync(iFd, bytes, error);
  }

 private:
  static int Failed(const std::string& why, std::string& error) {
    error = "WebP: " + why;
    return 0;
  }

  SAnimationShape sShape;
  int iFd;
  WebPAnimEncoder* pEncoder;
  WebPConfig sConfig;
  int iFrame = 0;
};

}  // namespace

std::unique_ptr<CAnimationWriter> OpenWebpWriter(const SAnimationShape& shape, int fd, std::string& error) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    error = "WebP: libwebp's version does not match";
    return nullptr;
  }
  options.anim_params.loop_count = 0;  // forever
  config.quality = kTurntableWebpQuality;
  config.method = kTurntableWebpMethod;
  // A null encoder is reported as a size the encoder cannot take; the message quotes WebP's limit
  // of 16383 pixels a side.
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(shape.iWidth, shape.iHeight, &options);
  if (!encoder) {
    error = "WebP: cannot encode a " + std::to_string(shape.iWidth) + "x" + std::to_string(shape.iHeight) +
            " animation (at most 16383 a side)";
    return nullptr;
  }
  return std::make_unique<CWebpWriter>(shape, fd, encoder, config);
}
