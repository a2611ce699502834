// The scene's files read on a thread of their own while the window opens:
// the start-up prints the same bytes and draws the same picture as reading
// them on the OpenGL thread, for good scenes and for every kind of bad file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "PassTestSupport.h"
#include "ScenePreload.h"

using namespace passtest;

namespace {

struct SStart {
  std::string sOutput;
  std::vector<unsigned char> sWindow;
  int iObjects;
};

// Builds a renderer from the files in the working folder, read by the
// preload or by the loader itself, and draws its first frame.
SStart Start(bool preload) {
  if (preload) StartScenePreload();
  SStart start;
  KeptPtr<TestGl> gl = MakeRenderer(&start.sOutput);
  start.iObjects = gl->iGraphicObjectCount;
  start.sOutput += CaptureOutput([&] { gl->Draw(); });
  start.sWindow = ReadWindowPixels();
  return start;
}

struct SSceneCase {
  const char* name;
  std::function<void(const ScratchDir&)> spoil;  // what is wrong with the sample scene
  bool loads;
  const char* text;  // a piece of the output, in its place
};

class StartOverlap : public testing::TestWithParam<SSceneCase> {};

TEST_P(StartOverlap, PrintsAndDrawsWhatTheSequentialStartDoes) {
  ScratchDir dir;
  for (const char* name : {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"})
    dir.CopyData(name);
  GetParam().spoil(dir);

  SStart sequential = Start(false);
  SStart overlapped = Start(true);
  EXPECT_EQ(overlapped.sOutput, sequential.sOutput);
  EXPECT_EQ(overlapped.iObjects, sequential.iObjects);
  EXPECT_EQ(overlapped.iObjects, GetParam().loads ? 1 : 0);
  EXPECT_TRUE(overlapped.sWindow == sequential.sWindow) << "the first frames differ";
  // The output holds the load's lines at all: a start that printed nothing
  // would pass the comparison.
  EXPECT_NE(overlapped.sOutput.find("loading objects\n"), std::string::npos);
  EXPECT_NE(overlapped.sOutput.find(GetParam().text), std::string::npos) << overlapped.sOutput;
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

const SSceneCase kCases[] = {
    {"good", [](const ScratchDir&) {}, true, "Compiling Objects\nno error\n"},
    {"world_missing", [](const ScratchDir&) { Shell("rm World.obj"); }, false,
     "Failed to open file\nno error\n"},
    {"world_cut_short", [](const ScratchDir&) { Shell("truncate -s 1000 World.obj"); }, false,
     "loading objects\nimage loaded\nError: World.obj"},
    {"world_empty", [](const ScratchDir&) { Shell(": > World.obj"); }, false,
     "loading objects\nimage loaded\nError: World.obj"},
    {"world_fifo", [](const ScratchDir&) { Shell("rm World.obj && mkfifo World.obj"); }, false,
     "image loaded\nError: World.obj: cannot be read: it is not a regular file (a FIFO)\n"},
    {"world_folder", [](const ScratchDir&) { Shell("rm World.obj && mkdir World.obj"); }, false,
     "image loaded\nError: World.obj: cannot be read: it is not a regular file (a folder)\n"},
    {"world_unreadable", [](const ScratchDir&) { Shell("chmod 000 World.obj"); }, geteuid() == 0,
     "image loaded\n"},
    {"texture_missing", [](const ScratchDir&) { Shell("rm tex2.bmp"); }, true,
     "loading objects\nFailed to load image\nVertex Count: "},
    {"texture_fifo", [](const ScratchDir&) { Shell("rm tex2.bmp && mkfifo tex2.bmp"); }, true,
     "loading objects\nError: tex2.bmp: cannot be read: it is not a regular file (a FIFO)\nFailed to load "
     "image\nVertex Count: "},
    {"texture_not_bmp", [](const ScratchDir&) { Shell("head -c 5000 World.obj > tex2.bmp"); }, true,
     "loading objects\nFailed to load image\nVertex Count: "},
    {"texture_cut_short", [](const ScratchDir&) { Shell("truncate -s 3000 tex2.bmp"); }, true,
     "loading objects\nFailed to load image\nVertex Count: "},
    // Triangles with no area: Rescale's message for each, in its place.
    {"degenerate_triangles",
     [](const ScratchDir& dir) {
       dir.Write("World.obj",
                 MakeWorld({0, 0, -5, 1, 0, -5, 2, 0, -5, 0, 1, -5}, {0, 1, 2, 0, 1, 3, 2, 1, 0}));
     },
     true,
     "Compiling Objects\nError: div 0 in Vector3d::Rescale()\nError: div 0 in Vector3d::Rescale()\nno "
     "error\n"},
    {"nothing", [](const ScratchDir&) { Shell("rm World.obj tex2.bmp"); }, false,
     "loading objects\nFailed to load image\nFailed to open file\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartOverlap, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SSceneCase>& info) { return info.param.name; });

TEST(StartOverlapDiscard, LeavesTheNextStartToReadForItself) {
  ScratchDir dir;
  for (const char* name : {"World.obj", "tex2.bmp", "vshader.sh", "emptyshader.sh", "shader.sh"})
    dir.CopyData(name);
  StartScenePreload();
  DiscardScenePreload();
  // A scene changed after the discard is the one that loads.
  Shell("rm World.obj");
  SStart start = Start(false);
  EXPECT_EQ(start.iObjects, 0);
  EXPECT_NE(start.sOutput.find("Failed to open file\n"), std::string::npos);
}

}  // namespace
