/*
 * Reads an animation file back into an `SReadAnimation` so tests can check what a player would
 * show. `ReadAnimation` loads the whole file, resets the result and chooses a reader from the
 * first bytes: RIFF…WEBP goes to libwebp's animation decoder, GIF8 to giflib, and the PNG
 * signature to a chunk walker written here. Each reader sets the format, canvas size and loop
 * count. On success it has appended one full-canvas RGB `SPicture` and one duration in
 * milliseconds per frame, so `vFrames` and `vDurationsMs` line up. Failures go through `Fail`, and
 * `ReadAnimation` prefixes the path to the message.
 */
#include "AnimationReader.h"

#include <gif_lib.h>
#include <webp/demux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A missing or unreadable file yields an empty vector, which `ReadAnimation` then reports as none
// of the three formats.
std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Lets a reader set `error` and return false in one statement.
bool Fail(const std::string& why, std::string& error) {
  error = why;
  return false;
}

bool ReadWebp(const std::vector<unsigned char>& bytes, SReadAnimation& a, std::string& error) {
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return Fail("not an animated WebP libwebp can decode", error);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  a.sFormat = "webp";
  a.iWidth = (int)info.canvas_width;
  a.iHeight = (int)info.canvas_height;
  // A loop count of 0 means forever, the same convention as the struct's `iLoops`.
  a.iLoops = (int)info.loop_count;
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    // The decoder gives each frame's end time, so a duration is the difference from the previous
    // end: frames ending at 100 and 250 last 100 and 150 ms.
    int timestamp = 0;  // when the frame ends
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
      WebPAnimDecoderDelete(decoder);
      return Fail("a WebP frame does not decode", error);
    }
    // The decoder returns the composited canvas, not the frame's own rectangle. Copying the first
    // three of each four RGBA bytes drops alpha.
    SPicture frame{a.iWidth, a.iHeight, std::vector<unsigned char>((size_t)a.iWidth * a.iHeight * 3)};
    for (size_t i = 0; i < (size_t)a.iWidth * a.iHeight; ++i)
      std::memcpy(&frame.vRgb[3 * i], &rgba[4 * i], 3);
    a.vFrames.push_back(std::move(frame));
    a.vDurationsMs.push_back(timestamp - previous);
    previous = timestamp;
  }
  WebPAnimDecoderDelete(decoder);
  return true;
}

// The read position over the in-memory file for giflib's input callback; `DGifOpen` keeps a
// pointer to it as `UserData`.
struct SByteSource {
  const std::vector<unsigned char>* pBytes;
  size_t qwAt;
};

// Copies at most what remains: with 10 bytes left and 16 asked, it copies 10 and returns 10, then
// returns 0 at the end.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<SByteSource*>(gif->UserData);
  const size_t n = std::min((size_t)size, source->pBytes->size() - source->qwAt);
  std::memcpy(out, source->pBytes->data() + source->qwAt, n);
  source->qwAt += n;
  return (int)n;
}

// Each frame drawn over the one before (the writer replaces the whole picture).
bool ReadGif(const std::vector<unsigned char>& bytes, SReadAnimation& a, std::string& error) {
  SByteSource source{&bytes, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&source, ReadGifBytes, &code);
  if (!gif) return Fail(std::string("not a GIF: ") + GifErrorString(code), error);
  if (DGifSlurp(gif) == GIF_ERROR) {
    DGifCloseFile(gif, &code);
    return Fail("a damaged GIF", error);
  }
  a.sFormat = "gif";
  a.iWidth = gif->SWidth;
  a.iHeight = gif->SHeight;
  // One canvas, starting black, persists across frames. Each frame paints over it, and transparent
  // pixels keep the earlier colour.
  std::vector<unsigned char> canvas((size_t)a.iWidth * a.iHeight * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The frame's local colour map wins over the global one; with neither, every pixel is skipped.
    const ColorMapObject* palette = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    for (int k = 0; k < image.ExtensionBlockCount; ++k) {
      const ExtensionBlock& e = image.ExtensionBlocks[k];
      // The NETSCAPE2.0 application block is followed by a sub-block whose bytes 1–2 hold the loop
      // count, low byte first: 01 05 00 gives 5, and 01 00 00 gives 0 (forever).
      if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
          std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0 && k + 1 < image.ExtensionBlockCount) {
        const ExtensionBlock& loop = image.ExtensionBlocks[k + 1];
        if (loop.ByteCount >= 3) a.iLoops = loop.Bytes[1] | loop.Bytes[2] << 8;
      }
    }
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[(size_t)y * d.Width + x];
        if (index == control.TransparentColor || !palette || index >= palette->ColorCount) continue;
        // The frame's pixel is placed at its `Left`/`Top` offset inside the canvas.
        unsigned char* p = &canvas[3 * ((size_t)(d.Top + y) * a.iWidth + d.Left + x)];
        p[0] = palette->Colors[index].Red;
        p[1] = palette->Colors[index].Green;
        p[2] = palette->Colors[index].Blue;
      }
    // A copy of the canvas as it stands after this frame.
    a.vFrames.push_back(SPicture{a.iWidth, a.iHeight, canvas});
    // GIF delays are in hundredths of a second: 7 becomes 70 ms.
    a.vDurationsMs.push_back(control.DelayTime * 10L);
  }
  DGifCloseFile(gif, &code);
  return true;
}

uint32_t BigEndian(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The PNG Paeth predictor picks whichever of a, b, c is nearest to a + b − c, preferring a, then
// b, on ties. For a=10, b=20, c=15: p=15, distances 5, 5, 0, so it returns c.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB frame's deflated rows, unfiltered.
bool Unfilter(const std::vector<unsigned char>& deflated, int width, int height, SPicture& frame) {
  const size_t stride = (size_t)width * 3;
  std::vector<unsigned char> rows((stride + 1) * height);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, deflated.data(), deflated.size()) != Z_OK || size != rows.size())
    return false;
  frame = SPicture{width, height, std::vector<unsigned char>(stride * height)};
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = &rows[(stride + 1) * y + 1];
    unsigned char* out = &frame.vRgb[stride * y];
    const unsigned char* up = y > 0 ? &frame.vRgb[stride * (y - 1)] : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      const int a = x >= 3 ? out[x - 3] : 0, b = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
      int predicted = 0;
      switch (rows[(stride + 1) * y]) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: return false;
      }
      out[x] = (unsigned char)(in[x] + predicted);
    }
  }
  return true;
}

// Frames that each cover the whole picture (what our writer makes).
bool ReadApng(const std::vector<unsigned char>& bytes, SReadAnimation& a, std::string& error) {
  a.sFormat = "apng";
  std::vector<unsigned char> data;
  bool inFrame = false, animated = false;
  // Inflates the collected data as one frame when a frame is open. It runs at the next `fcTL` and
  // at `IEND`; otherwise it does nothing.
  auto finishFrame = [&]() {
    if (!inFrame) return true;
    SPicture frame;
    if (!Unfilter(data, a.iWidth, a.iHeight, frame)) return false;
    a.vFrames.push_back(std::move(frame));
    data.clear();
    inFrame = false;
    return true;
  };
  // Chunks start after the 8-byte signature that `ReadAnimation` already checked. Each chunk is a
  // length, a type, the body and a CRC, so a chunk needs at least 12 bytes.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = BigEndian(&bytes[at]);
    if (at + 12 + length > bytes.size()) return Fail("a PNG chunk runs past the end", error);
    const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    const unsigned char* body = &bytes[at + 8];
    // The CRC covers the type and the body, not the length.
    if (crc32(0, &bytes[at + 4], length + 4) != BigEndian(body + length))
      return Fail("the " + type + " chunk's CRC is wrong", error);
    if (type == "IHDR") {
      a.iWidth = (int)BigEndian(body);
      a.iHeight = (int)BigEndian(body + 4);
      // Byte 8 is the bit depth and byte 9 the colour type; 2 is truecolour RGB, the only layout
      // `Unfilter` handles.
      if (body[8] != 8 || body[9] != 2) return Fail("not 8-bit RGB", error);
    } else if (type == "acTL") {
      animated = true;
      // Bytes 4–7 of `acTL` are the play count, with 0 meaning forever.
      a.iLoops = (int)BigEndian(body + 4);
    } else if (type == "fcTL") {
      if (!finishFrame()) return Fail("a frame does not inflate", error);
      // `fcTL`'s width and height sit at bytes 4 and 8. The frame offsets are not read, so only
      // full-canvas frames are accepted.
      if (BigEndian(body + 4) != (uint32_t)a.iWidth || BigEndian(body + 8) != (uint32_t)a.iHeight)
        return Fail("a frame smaller than the picture", error);
      // The delay is a numerator and denominator at bytes 20–23, with a denominator of 0 treated
      // as 100: 1/10 gives 100 ms, and 7/0 gives 70 ms.
      const int num = body[20] << 8 | body[21],
                den = (body[22] << 8 | body[23]) ? body[22] << 8 | body[23] : 100;
      a.vDurationsMs.push_back(std::lround(1000.0 * num / den));
      inFrame = true;
    } else if (type == "IDAT" && inFrame) {
      data.insert(data.end(), body, body + length);
    } else if (type == "fdAT") {
      // `fdAT` begins with a 4-byte sequence number, which is skipped.
      data.insert(data.end(), body + 4, body + length);
    } else if (type == "IEND") {
      if (!finishFrame()) return Fail("a frame does not inflate", error);
      if (!animated) return Fail("a PNG without acTL: not animated", error);
      return true;
    }
    at += 12 + length;
  }
  return Fail("no IEND: the PNG is cut short", error);
}

}  // namespace

bool ReadAnimation(const std::string& path, SReadAnimation& animation, std::string& error) {
  const std::vector<unsigned char> bytes = FileBytes(path);
  // Reset first, so nothing from an earlier read survives, even on failure.
  animation = SReadAnimation();
  bool read = false;
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(&bytes[8], "WEBP", 4) == 0)
    read = ReadWebp(bytes, animation, error);
  else if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0)
    read = ReadGif(bytes, animation, error);
  else if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    read = ReadApng(bytes, animation, error);
  else
    error = "neither WebP, GIF nor PNG";
  // Prefixing the path names the file in a test's failure message.
  if (!read) error = path + ": " + error;
  return read;
}
