// vantrel-model-test: model mode's fixtures and picture measures for the
// test scripts, the same code the C++ tests use.
//   vantrel-model-test model KIND OUT.obj   writes a fixture (sphere, tall,
//                                           car, strip) and its material
//   vantrel-model-test box PICTURE.png      prints WIDTH HEIGHT LEFT TOP
//                                           RIGHT BOTTOM: the picture's size
//                                           and the box of its pixels that
//                                           are not sky (status 1: none)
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"
#include "ModelFixtures.h"
#include "Picture.h"

namespace {

const char* const kProgram = "vantrel-model-test";

const char kUsage[] =
    "usage: vantrel-model-test model KIND OUT.obj | box PICTURE.png | same A.png B.png | shadow WITH.png "
    "ALONE.png\n";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "model") == 0) return WriteModel(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "box") == 0) return PrintBox(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "same") == 0) return CompareSame(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "shadow") == 0) return MeasureShadow(argv[2], argv[3]);
  std::fputs(kUsage, stderr);
  return 2;
}
