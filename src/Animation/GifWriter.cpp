// Animated GIF: each frame with a palette of its own from libimagequant,
// dithered, so that a soft shadow's hundred greys on the ground do not fall
// into bands; written by giflib, looping forever (the NETSCAPE2.0 block).
#include <gif_lib.h>
#include <libimagequant.h>

#include <cstring>

#include "Config.h"
#include "Writers.h"

namespace {

// giflib's output callback: it appends each piece to the vector that Open gave as UserData, so the
// whole GIF is built in memory for Finish to write, and it reports every byte as taken.
int CollectBytes(GifFileType* gif, const GifByteType* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + size);
  return size;
}

// One frame quantized: its palette and a palette index a pixel.
struct SIndexed {
  std::vector<GifColorType> vPalette;
  std::vector<unsigned char> vPixels;
};

// libimagequant takes RGBA, so each RGB pixel is copied with an opaque alpha of 255 into a buffer
// a third larger than the frame.
int Quantize(const std::vector<unsigned char>& rgb, int width, int height, SIndexed& out,
             std::string& error) {
  std::vector<unsigned char> rgba((size_t)width * height * 4);
  for (size_t i = 0, n = (size_t)width * height; i < n; ++i) {
    std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
    rgba[4 * i + 3] = 255;
  }
  liq_attr* attr = liq_attr_create();
  liq_set_speed(attr, kTurntableGifQuantizerSpeed);
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), width, height, 0);
  liq_result* result = nullptr;
  // `done` carries the first failure through the steps that follow, so the clean-up below runs
  // once, on every path.
  bool done = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
  if (done) {
    // Dithering is set on the result before the remap, which is the step that applies it.
    liq_set_dithering_level(result, kTurntableGifDithering);
    out.vPixels.resize((size_t)width * height);
    done = liq_write_remapped_image(result, image, out.vPixels.data(), out.vPixels.size()) == LIQ_OK;
  }
  if (done) {
    // The palette belongs to `result`, so its entries are copied out before liq_result_destroy.
    const liq_palette* palette = liq_get_palette(result);
    for (unsigned i = 0; i < palette->count; ++i)
      out.vPalette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  }
  if (result) liq_result_destroy(result);
  if (image) liq_image_destroy(image);
  liq_attr_destroy(attr);
  if (!done) error = "GIF: a frame could not be given a palette";
  return done ? 1 : 0;
}

// A GIF's palette holds a power of two colours.
ColorMapObject* PaletteFor(std::vector<GifColorType> colours) {
  // Rounds the colour count up to a power of two of at least 2 and pads with black: 5 colours make
  // a map of 8, and 1 colour makes a map of 2.
  int size = 2;
  while (size < (int)colours.size()) size *= 2;
  colours.resize((size_t)size, GifColorType{0, 0, 0});
  return GifMakeMapObject(size, colours.data());
}

// Open must succeed before AddFrame is called. Every frame goes through giflib into vBytes, and
// Finish closes the handle, which ends the GIF, then writes it all to iFd.
class CGifWriter : public CAnimationWriter {
 public:
  CGifWriter(const SAnimationShape& shape, int fd) : sShape(shape), iFd(fd) {}
  // Closes the handle only when Finish has not; the close's error is ignored here.
  ~CGifWriter() override {
    int ignored;
    if (pGif) EGifCloseFile(pGif, &ignored);
  }

  int Open(std::string& error) {
    int code = 0;
    pGif = EGifOpen(&vBytes, CollectBytes, &code);
    if (!pGif) return Failed(code, error);
    // Asks for GIF89, the version that carries the graphics control and application extensions
    // written below.
    EGifSetGifVersion(pGif, true);
    // Colour resolution 8 with no global colour map: each frame brings its own local palette.
    if (EGifPutScreenDesc(pGif, sShape.iWidth, sShape.iHeight, 8, 0, nullptr) == GIF_ERROR)
      return Failed(error);
    // After the 11-byte identifier comes a 3-byte sub-block: 1, then a little-endian loop count of
    // 0.
    static const unsigned char kLoop[] = {1, 0, 0};  // sub-block 1: loop count 0, forever
    if (EGifPutExtensionLeader(pGif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(pGif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(pGif, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(pGif) == GIF_ERROR)
      return Failed(error);
    return 1;
  }

  int AddFrame(const std::vector<unsigned char>& rgb, std::string& error) override {
    SIndexed frame;
    if (!Quantize(rgb, sShape.iWidth, sShape.iHeight, frame, error)) return 0;
    GraphicsControlBlock control{};
    // The screen is not cleared between frames; each frame covers the whole screen anyway.
    control.DisposalMode = DISPOSE_DO_NOT;
    // GIF delays are in hundredths of a second: 30 frames over 2 s give 7 for frame 0 and 6 for
    // frame 1.
    control.DelayTime = (int)FrameDuration(sShape, iFrame, 100);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    ColorMapObject* palette = PaletteFor(frame.vPalette);
    // A full-size image at 0, 0, not interlaced, with the frame's own palette; a null palette
    // skips the writes.
    bool ok = palette && EGifPutExtension(pGif, GRAPHICS_EXT_FUNC_CODE, 4, block) != GIF_ERROR &&
              EGifPutImageDesc(pGif, 0, 0, sShape.iWidth, sShape.iHeight, false, palette) != GIF_ERROR;
    for (int y = 0; ok && y < sShape.iHeight; ++y)
      ok = EGifPutLine(pGif, &frame.vPixels[(size_t)y * sShape.iWidth], sShape.iWidth) != GIF_ERROR;
    // Freed whether or not the frame was written.
    GifFreeMapObject(palette);
    if (!ok) return Failed(error);
    ++iFrame;
    return 1;
  }

  int Finish(std::string& error) override {
    int code = 0;
    // pGif is cleared at once, so that the destructor never closes it a second time.
    const int closed = EGifCloseFile(pGif, &code);
    pGif = nullptr;
    if (closed == GIF_ERROR) return Failed(code, error);
    return WriteAndSync(iFd, vBytes, error);
  }

 private:
  // Takes the handle's own error code when there is a handle, otherwise 0.
  int Failed(std::string& error) { return Failed(pGif ? pGif->Error : 0, error); }
  static int Failed(int code, std::string& error) {
    // A code that giflib has no text for gives the general message.
    const char* why = GifErrorString(code);
    error = std::string("GIF: ") + (why ? why : "giflib failed");
    return 0;
  }

  SAnimationShape sShape;
  int iFd;
  GifFileType* pGif = nullptr;
  std::vector<unsigned char> vBytes;
  int iFrame = 0;
};

}  // namespace

std::unique_ptr<CAnimationWriter> OpenGifWriter(const SAnimationShape& shape, int fd, std::string& error) {
  // A GIF stores each side in 16 bits, so this is checked before anything is made.
  if (shape.iWidth > 65535 || shape.iHeight > 65535) {
    error = "GIF: at most 65535 pixels a side";
    return nullptr;
  }
  auto writer = std::make_unique<CGifWriter>(shape, fd);
  // When Open fails, the writer is destroyed here, and its destructor closes any half-made handle.
  if (!writer->Open(error)) return nullptr;
  return writer;
}
