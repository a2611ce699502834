// --texture: any image the stb reader reads becomes the viewer's 1024 x 1024
// 24-bit BMP.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <climits>

#include "FileAccess.h"
#include "Writers.h"

namespace {

// A file's bytes, read-only, as the checks below look at them.
struct SBytes {
  const unsigned char* pData;
  size_t qwSize;
  size_t size() const { return qwSize; }
  bool empty() const { return qwSize == 0; }
  const unsigned char* data() const { return pData; }
  unsigned char operator[](size_t i) const { return pData[i]; }
};

// Compression packs at most this many pixels into a byte (deflate of a
// one-bit image); a header claiming more for its file is not believed.
const uint64_t kMaxPixelsPerByte = 8 * 1032;

uint32_t Le16(const SBytes& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }

uint32_t Le32(const SBytes& b, size_t at) {
  return at + 4 <= b.size() ? Le16(b, at) | Le16(b, at + 2) << 16 : 0;
}

// The bytes the run-length packets of a TGA take for all its pixels, walked
// packet by packet: each is a count byte, then one pixel (a run) or `count`
// pixels. A file that ends first gets the length it would need.
uint64_t TgaRunLengthBytes(const SBytes& b, uint64_t start, uint64_t pixels, uint64_t pixelBytes) {
  uint64_t at = start, done = 0;
  while (done < pixels) {
    if (at >= b.size()) return at - start + (pixels - done);  // at least a byte per pixel missing
    const uint64_t count = (b[at] & 127) + 1;
    at += 1 + ((b[at] & 128) ? pixelBytes : count * pixelBytes);
    done += count;
  }
  return at - start;
}

// The fewest bytes a file of this kind holding w x h pixels can have, for
// the kinds whose pixels are stored plainly or nearly so; 0 when unknown.
uint64_t LeastBytes(const SBytes& b, uint64_t w, uint64_t h) {
  if (b.size() >= 30 && b[0] == 'B' && b[1] == 'M') {
    const uint32_t headerSize = Le32(b, 14);
    const uint32_t bits = headerSize == 12 ? Le16(b, 24) : Le16(b, 28);
    const uint32_t compression = headerSize == 12 ? 0 : Le32(b, 30);
    if (compression != 0 && compression != 3 && compression != 6) return 0;  // run-length coded
    const uint64_t stride = (w * bits + 31) / 32 * 4;
    return Le32(b, 10) + stride * (h - 1) + (w * bits + 7) / 8;
  }
  if (b.size() >= 18 && (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11)) {
    const uint64_t pixelBytes = (b[16] + 7) / 8;
    const uint64_t header = 18 + b[0] + (b[1] ? Le16(b, 5) * (uint64_t)((b[7] + 7) / 8) : 0);
    if (b[2] >= 9) return header + TgaRunLengthBytes(b, header, w * h, pixelBytes);
    return header + w * h * pixelBytes;
  }
  return 0;
}

// A JPEG cut short still decodes, grey where the data ends: its last scan
// must be followed by the end-of-image marker.
bool JpegIsWhole(const SBytes& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return true;
  size_t lastScan = 0, lastEnd = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != 0xFF) continue;
    if (b[i + 1] == 0xDA) lastScan = i;
    if (b[i + 1] == 0xD9) lastEnd = i;
  }
  return lastScan != 0 && lastEnd > lastScan;
}

// The header is checked against the limits and the file's size before any
// pixel is decoded, so a few bytes cannot ask for gigabytes.
int CheckImageHeader(const std::string& path, const SBytes& bytes, std::string& error) {
  int w = 0, h = 0, channels = 0;
  if (bytes.size() > (size_t)INT_MAX ||
      !stbi_info_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &channels)) {
    error = path + ": cannot read the image (" +
            (bytes.empty() ? "the file is empty" : stbi_failure_reason()) +
            "); PNG, JPEG, TGA and BMP images are read";
    return 0;
  }
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    error = path + ": the image claims " + size + " pixels; at most " + std::to_string(kMaxImageSide) +
            " a side are read";
    return 0;
  }
  const uint64_t least = LeastBytes(bytes, w, h);
  if (bytes.size() < least || bytes.size() * kMaxPixelsPerByte < (uint64_t)w * h || !JpegIsWhole(bytes)) {
    error = path + ": the image is cut short: its header claims " + size + " pixels, but the file has only " +
            std::to_string(bytes.size()) + " bytes";
    return 0;
  }
  return 1;
}

// Scales with sRGB-aware filtering, so averaged colours keep their brightness.
std::vector<unsigned char> ResizeToTexture(const unsigned char* rgb, int width, int height) {
  const size_t bytes = (size_t)kTextureSize * kTextureSize * 3;
  if (width == kTextureSize && height == kTextureSize) return std::vector<unsigned char>(rgb, rgb + bytes);
  std::vector<unsigned char> out(bytes);
  if (!stbir_resize_uint8_srgb(rgb, width, height, 0, out.data(), kTextureSize, kTextureSize, 0, 3,
                               STBIR_ALPHA_CHANNEL_NONE, 0))
    out.clear();
  return out;
}

void AppendBytes(void* context, void* data, int size) {
  std::vector<unsigned char>* out = (std::vector<unsigned char>*)context;
  const unsigned char* p = (const unsigned char*)data;
  out->insert(out->end(), p, p + size);
}

}  // namespace

namespace {

int ConvertImage(const std::string& input, const std::string& output, std::string& error) {
  SWholeFile file;
  if (!ReadRegularFile(input, file, error)) return 0;
  const SBytes bytes = {file.pBytes.get(), file.qwSize};
  if (!CheckImageHeader(input, bytes, error)) return 0;
  int width = 0, height = 0, channels = 0;
  unsigned char* rgb = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &width, &height, &channels, 3);
  if (!rgb) {
    error = input + ": cannot read the image (" + stbi_failure_reason() +
            "); PNG, JPEG, TGA and BMP images are read";
    return 0;
  }
  std::vector<unsigned char> pixels = ResizeToTexture(rgb, width, height);
  stbi_image_free(rgb);
  if (pixels.empty()) {
    error = input + ": cannot scale the image to 1024 x 1024";
    return 0;
  }

  SOutputFile out;
  return PrepareOutput(output, out, error) && WriteTextureBmp(out, pixels, error);
}

}  // namespace

int CheckImage(const std::string& name, const unsigned char* data, size_t size, std::string& error) {
  return CheckImageHeader(name, SBytes{data, size}, error);
}

int WriteTextureBmp(const SOutputFile& out, const std::vector<unsigned char>& rgb, std::string& error) {
  // Three components give a 24-bit BMP, rows bottom-up and blue first.
  std::vector<unsigned char> bmp;
  if (rgb.size() != (size_t)kTextureSize * kTextureSize * 3 ||
      !stbi_write_bmp_to_func(AppendBytes, &bmp, kTextureSize, kTextureSize, 3, rgb.data())) {
    error = out.sShownPath + ": cannot encode the BMP";
    return 0;
  }
  return WriteOutput(out, bmp, error);
}

int ConvertTexture(const std::string& input, const std::string& output, std::string& error) {
  try {
    return ConvertImage(input, output, error);
  } catch (const std::bad_alloc&) {
    error = input + ": not enough memory to convert the image";
    return 0;
  }
}
