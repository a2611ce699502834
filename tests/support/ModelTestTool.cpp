// vantrel-model-test: model mode's fixtures and picture measures for the
// test scripts, the same code the C++ tests use.
//   vantrel-model-test model KIND OUT.obj   writes a fixture (sphere, tall,
//                                           car, strip) and its material
//   vantrel-model-test box PICTURE.png      prints WIDTH HEIGHT LEFT TOP
//                                           RIGHT BOTTOM: the picture's size
//                                           and the box of its pixels that
//                                           are not sky (status 1: none)
//   vantrel-model-test animation FILE [PREFIX]
//                                           prints FORMAT WIDTH HEIGHT FRAMES
//                                           TOTAL_MS LOOPS, then a line a
//                                           frame: MS and its non-sky box
//                                           (LEFT TOP RIGHT BOTTOM); with
//                                           PREFIX each frame as PREFIX-N.png
//   vantrel-model-test same A.png B.png     status 0 when the two pictures
//                                           have the same size and pixels
//   vantrel-model-test shadow WITH.png ALONE.png
//                                           the model drawn with its ground
//                                           and without: prints WIDTH HEIGHT
//                                           MODEL SHOWN SHADOW: the model's
//                                           pixels (ALONE's that are not
//                                           sky), how many of them WITH shows
//                                           as ALONE does, and WITH's shadowed
//                                           ground pixels beside the model
//   vantrel-model-test atlas N SIDE DIR     writes DIR/atlas.png, SIDE pixels
//                                           square, and N triangles of N
//                                           materials that all name it, as
//                                           DIR/model.obj (with model.mtl)
//                                           and DIR/model.gltf; the glTF's
//                                           materials sample it each another
//                                           way (wrap and filter)
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "AnimationReader.h"
#include "ModelFixtures.h"
#include "PngFile.h"
#include <fstream>
#include "Picture.h"
#include "PngFile.h"

namespace {

const char* const kProgram = "vantrel-model-test";

const char kUsage[] =
    "usage: vantrel-model-test model KIND OUT.obj | box PICTURE.png | same A.png B.png | shadow WITH.png "
    "ALONE.png | atlas N SIDE DIR\n";

// A model pixel drawn with the ground is "the same" as without it within
// this much brightness: the light is placed alike, the edges blend with
// another background.
const double kSameModelPixel = 24;

int WriteModel(const std::string& kind, const std::string& path) {
  SMesh mesh;
  std::string error;
  if (!FixtureMesh(kind, mesh)) return Fail(kProgram, "no fixture '" + kind + "'");
  if (!WriteFixtureObj(mesh, path, error)) return Fail(kProgram, error);
  return 0;
}

int PrintBox(const std::string& path) {
  SPicture picture;
  std::string error;
  if (!ReadPng(path, picture, error)) return Fail(kProgram, error);
  const SPixelBox box = NonSkyBox(picture);
  if (box.iPixels == 0) return Fail(kProgram, path + ": every pixel is sky");
  std::printf("%d %d %d %d %d %d\n", picture.iWidth, picture.iHeight, box.iMinX, box.iMinY, box.iMaxX,
              box.iMaxY);
  return 0;
}

int CompareSame(const std::string& a, const std::string& b) {
  SPicture first, second;
  std::string error;
  if (!ReadPng(a, first, error) || !ReadPng(b, second, error)) return Fail(kProgram, error);
  const long differing = DifferingPixels(first, second);
  if (differing < 0)
    return Fail(kProgram, a + " is " + std::to_string(first.iWidth) + "x" + std::to_string(first.iHeight) +
                              ", " + b + " " + std::to_string(second.iWidth) + "x" +
                              std::to_string(second.iHeight));
  if (differing > 0)
    return Fail(kProgram, std::to_string(differing) + " pixels differ between " + a + " and " + b);
  return 0;
}

int MeasureShadow(const std::string& withPath, const std::string& alonePath) {
  SPicture with, alone;
  std::string error;
  if (!ReadPng(withPath, with, error) || !ReadPng(alonePath, alone, error)) return Fail(kProgram, error);
  if (with.iWidth != alone.iWidth || with.iHeight != alone.iHeight)
    return Fail(kProgram, withPath + " and " + alonePath + " differ in size");
  const SPixelBox box = NonSkyBox(alone);
  long shown = 0;
  for (int y = 0; y < alone.iHeight; ++y)
    for (int x = 0; x < alone.iWidth; ++x)
      shown += !IsSky(alone.Pixel(x, y)) &&
               std::fabs(Luminance(alone.Pixel(x, y)) - Luminance(with.Pixel(x, y))) < kSameModelPixel;
  const long shadow = ShadowBeside(with, ModelMask(alone, 3), box);
  std::printf("%d %d %ld %ld %ld\n", with.iWidth, with.iHeight, box.iPixels, shown, shadow);
  return 0;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t)bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    for (int k = 0; k < 4; ++k) out += i + k <= bytes.size() ? kDigits[(n >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

void PutFloats(std::vector<unsigned char>& out, std::initializer_list<float> values) {
  for (float v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return f && std::fclose(f) == 0 && ok;
}

// Four flat quadrants: small as a PNG however large the image.
bool WriteAtlasPng(const std::string& path, int side) {
  std::vector<unsigned char> rgb((size_t)side * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      unsigned char* p = &rgb[3 * ((size_t)y * side + x)];
      p[0] = x < side / 2 ? 220 : 40;
      p[1] = y < side / 2 ? 200 : 60;
      p[2] = 90;
    }
  const std::vector<unsigned char> png = EncodePng(rgb.data(), side, side, 3);
  return WriteText(path, std::string((const char*)png.data(), png.size()));
}

int WriteAtlasModels(int count, int side, const std::string& dir) {
  if (count < 1 || side < 1 || !WriteAtlasPng(dir + "/atlas.png", side))
    return Fail(kProgram, dir + ": cannot write");
  std::string obj = "mtllib model.mtl\nvt 0 0\nvt 1 0\nvt 0 1\n", mtl, views, accessors, primitives,
              materials, textures;
  std::vector<unsigned char> positions, uvs;
  for (int k = 0; k < count; ++k) {
    const float x = (float)(k % 8), y = (float)(k / 8);
    const std::string n = std::to_string(k);
    obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nv " + std::to_string(x + 1) + " " +
           std::to_string(y) + " 0\nv " + std::to_string(x) + " " + std::to_string(y + 1) + " 0\nusemtl m" +
           n + "\nf " + std::to_string(3 * k + 1) + "/1 " + std::to_string(3 * k + 2) + "/2 " +
           std::to_string(3 * k + 3) + "/3\n";
    mtl += "newmtl m" + n + "\nKd 1 1 " + std::to_string(1 - k / 1000.0) + "\nmap_Kd " +
           (k % 2 ? "-clamp on " : "") + "atlas.png\n";
    PutFloats(positions, {x, y, 0, x + 1, y, 0, x, y + 1, 0});
    PutFloats(uvs, {0, 1, 1, 1, 0, 0});
    const std::string sep = k ? "," : "";
    accessors += sep + "{\"bufferView\":0,\"byteOffset\":" + std::to_string(36 * k) +
                 ",\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[" + std::to_string(x) + "," +
                 std::to_string(y) + ",0],\"max\":[" + std::to_string(x + 1) + "," + std::to_string(y + 1) +
                 ",0]},{\"bufferView\":1,\"byteOffset\":" + std::to_string(24 * k) +
                 ",\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}";
    primitives += sep + "{\"attributes\":{\"POSITION\":" + std::to_string(2 * k) +
                  ",\"TEXCOORD_0\":" + std::to_string(2 * k + 1) + "},\"material\":" + n + "}";
    materials += sep + "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + n + "}}}";
    textures += sep + "{\"source\":0,\"sampler\":" + std::to_string(k % 18) + "}";
  }
  std::string samplers;
  const int wraps[3] = {10497, 33071, 33648}, filters[2] = {9729, 9728};
  for (int k = 0; k < 18; ++k)
    samplers += std::string(k ? "," : "") + "{\"wrapS\":" + std::to_string(wraps[k % 3]) +
                ",\"wrapT\":" + std::to_string(wraps[k / 3 % 3]) +
                ",\"magFilter\":" + std::to_string(filters[k / 9]) + "}";
  std::vector<unsigned char> buffer = positions;
  buffer.insert(buffer.end(), uvs.begin(), uvs.end());
  const std::string gltf =
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"buffers\":[{\"byteLength\":" +
      std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer) +
      "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + std::to_string(positions.size()) +
      "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions.size()) +
      ",\"byteLength\":" + std::to_string(uvs.size()) + "}],\"accessors\":[" + accessors +
      "],\"meshes\":[{\"primitives\":[" + primitives + "]}],\"materials\":[" + materials +
      "],\"textures\":[" + textures + "],\"samplers\":[" + samplers +
      "],\"images\":[{\"uri\":\"atlas.png\"}]}";
  if (!WriteText(dir + "/model.obj", obj) || !WriteText(dir + "/model.mtl", mtl) ||
      !WriteText(dir + "/model.gltf", gltf))
    return Fail(kProgram, dir + ": cannot write");
  return 0;
}

int PrintAnimation(const std::string& path, const std::string& prefix) {
  SReadAnimation a;
  std::string error;
  if (!ReadAnimation(path, a, error)) return Fail(kProgram, error);
  std::printf("%s %d %d %zu %ld %d\n", a.sFormat.c_str(), a.iWidth, a.iHeight, a.vFrames.size(), a.TotalMs(),
              a.iLoops);
  for (size_t i = 0; i < a.vFrames.size(); ++i) {
    const SPixelBox box = NonSkyBox(a.vFrames[i]);
    std::printf("%ld %d %d %d %d\n", a.vDurationsMs[i], box.iMinX, box.iMinY, box.iMaxX, box.iMaxY);
    if (prefix.empty()) continue;
    const std::vector<unsigned char> png = EncodePng(a.vFrames[i].vRgb.data(), a.iWidth, a.iHeight, 3);
    std::ofstream(prefix + "-" + std::to_string(i) + ".png", std::ios::binary)
        .write((const char*)png.data(), (std::streamsize)png.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "model") == 0) return WriteModel(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "box") == 0) return PrintBox(argv[2]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "animation") == 0)
    return PrintAnimation(argv[2], argc == 4 ? std::string(argv[3]) : std::string());
  if (argc == 4 && std::strcmp(argv[1], "same") == 0) return CompareSame(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "shadow") == 0) return MeasureShadow(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "atlas") == 0)
    return WriteAtlasModels(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  std::fputs(kUsage, stderr);
  return 2;
}
